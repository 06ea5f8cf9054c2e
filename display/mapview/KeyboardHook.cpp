/*
 * Turns grabbed key presses into shortcut actions and pairs each release with the action its press
 * started. Key events arrive through the handler set on the grab, and held_ remembers the running
 * action by virtual key. The grab and the code table are held by reference and must outlive this
 * object.
 */
#include "display/mapview/KeyboardHook.h"

#include "platform/VirtualKeys.h"

namespace {

// Keys of the separate editing and arrow block: Page Up/Down, End, Home, the arrows, Insert, Delete.
bool IsExtendedKey(int vk)
{
    return (vk >= 33 && vk <= 40) || vk == 45 || vk == 46;
}

} // namespace

KeyboardHook::KeyboardHook(KeyboardGrab& grab, const ShortcutCodeArray& codes, Actions actions)
    : grab_(grab), codes_(codes), actions_(std::move(actions))
{
    grab_.SetHandler([this](const GrabbedKey& key, bool down) { OnKey(key, down); });
}

KeyboardHook::~KeyboardHook()
{
    // Held actions are released while the object is still whole; the empty handler then keeps the
    // grab from calling into a destroyed object.
    RemoveKeyboardHook();
    grab_.SetHandler({});
}

std::vector<GrabbedKey> KeyboardHook::TransmitKeys(const ShortcutCodeArray& codes)
{
    std::vector<GrabbedKey> keys;
    for (int action = TransmitUhfAction; action <= TransmitGuardAction; ++action) {
        const std::int32_t code = codes[static_cast<std::size_t>(action)];
        const int modifiers = code / 100000;
        const int vk = code % 100000;
        // Takes the code apart, so 200065 is modifier mask 2 with key 65, and leaves out unbound
        // or out-of-range codes, combinations with Alt, bare modifiers and the extended keys.
        if (code <= 0 || modifiers > 7 || (modifiers & GrabAlt) != 0 || vk <= 0 || vk > 254 || vk == VkShift ||
            vk == VkControl || vk == VkMenu || IsExtendedKey(vk)) {
            continue;
        }
        const GrabbedKey key{vk, modifiers};
        bool known = false;
        for (const GrabbedKey& k : keys) {
            known = known || k == key;
        }
        // Two actions may share a combination, which is grabbed just once.
        if (!known) {
            keys.push_back(key);
        }
    }
    return keys;
}

void KeyboardHook::InstallKeyboardHook()
{
    if (installed_) {
        return;
    }
    installed_ = true;
    // The codes are read afresh on each installation, so changes made while the hook was away take
    // effect here.
    grab_.SetKeys(TransmitKeys(codes_));
    const Status s = grab_.Install();
    lastError_ = s ? std::string() : s.Error();
}

void KeyboardHook::RemoveKeyboardHook()
{
    // Must come first: once installed_ is false OnKey drops key releases, and a held action would
    // never be ended.
    ReleaseHeld();
    installed_ = false;
    grab_.Remove();
}

void KeyboardHook::BindingsChanged()
{
    if (installed_) {
        grab_.SetKeys(TransmitKeys(codes_));
    }
}

void KeyboardHook::ReleaseHeld()
{
    // A copy: the release may run code that changes the hook.
    const std::map<int, int> held = std::move(held_);
    // A moved-from map has no guaranteed content, so it is emptied explicitly.
    held_.clear();
    for (const auto& [vk, action] : held) {
        if (actions_.ReleaseShortcut) {
            actions_.ReleaseShortcut(action);
        }
    }
}

void KeyboardHook::OnKey(const GrabbedKey& key, bool down)
{
    if (!installed_) {
        return;
    }
    if (down) {
        const int action = FindShortcut(codes_, key.VirtualKey, key.Modifiers);
        // Actions numbered below the transmit ones, and a negative result, are not run from here.
        if (action < TransmitUhfAction) {
            return;
        }
        // Recorded before the action runs, so a hook removal from within it still finds the key to
        // release.
        held_[key.VirtualKey] = action;
        if (actions_.RunShortcut) {
            actions_.RunShortcut(action);
        }
        return;
    }
    // The release ends what the press of the same key started, whatever modifiers are held now.
    const auto it = held_.find(key.VirtualKey);
    if (it == held_.end()) {
        return;
    }
    const int action = it->second;
    // Erased before the callback, so removing the hook from there cannot release the same action
    // twice.
    held_.erase(it);
    if (actions_.ReleaseShortcut) {
        actions_.ReleaseShortcut(action);
    }
}
