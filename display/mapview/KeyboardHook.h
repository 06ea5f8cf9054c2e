// The program-wide push-to-talk keys: the keys bound to the three transmit actions are taken from the
// whole desktop through the platform's keyboard grab (whichever program is in front) and run their
// actions; every other key goes on untouched.
//
// A transmitter is released on the key alone: the release of a key that started transmitting ends it
// even when a modifier was let go first. Removing the hook, and the hook going away, release every
// transmitter still keyed.
#pragma once

#include "display/mapview/ShortcutKeys.h"
#include "platform/KeyboardGrab.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class KeyboardHook {
public:
    // The key-down and key-up of a push-to-talk action.
    struct Actions {
        std::function<void(int action)> RunShortcut;
        std::function<void(int action)> ReleaseShortcut;
    };

    // codes is read at every key press; the grab and the codes outlive the hook.
    KeyboardHook(KeyboardGrab& grab, const ShortcutCodeArray& codes, Actions actions);
    ~KeyboardHook();
    KeyboardHook(const KeyboardHook&) = delete;
    KeyboardHook& operator=(const KeyboardHook&) = delete;

    // Takes the keys now bound to the push-to-talk actions. Installing while installed does nothing. A
    // failure of the grab leaves the hook installed and is kept in LastError.
    void InstallKeyboardHook();
    // Releases every keyed transmitter, then gives the keys back.
    void RemoveKeyboardHook();
    // The bindings changed without a capture (restoring the defaults): the grab follows them.
    void BindingsChanged();

    bool KeyboardHookInstalled() const { return installed_; }
    const std::string& LastError() const { return lastError_; }

    // The keys the grab is given for the current bindings: push-to-talk codes other than 0, without the
    // combinations the hook passes on (Alt held, the keys of the separate editing and arrow block, Shift,
    // Ctrl and Alt alone).
    static std::vector<GrabbedKey> TransmitKeys(const ShortcutCodeArray& codes);

private:
    void OnKey(const GrabbedKey& key, bool down);
    void ReleaseHeld();

    KeyboardGrab& grab_;
    const ShortcutCodeArray& codes_;
    Actions actions_;
    bool installed_ = false;
    std::string lastError_;
    // The action started by each key that is held, by virtual key.
    std::map<int, int> held_;
};
