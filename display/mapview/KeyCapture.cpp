/*
 * Runs the capture of one key at a time and keeps the shared code table and the host's key boxes
 * in step. Start takes the keyboard hook away and clears the row's code; a usable key, Escape or
 * the loss of focus ends the capture and puts the hook back.
 */
#include "display/mapview/KeyCapture.h"

#include "platform/VirtualKeys.h"

namespace {

constexpr int VkEscape = 27;

bool ValidRow(int row)
{
    return row >= 0 && row < ShortcutCount;
}

} // namespace

KeyCapture::KeyCapture(ShortcutCodeArray& codes, KeyCaptureHost& host) : codes_(codes), host_(host) {}

void KeyCapture::ShowRow(int row)
{
    if (!ValidRow(row)) {
        return;
    }
    const std::int32_t code = codes_[static_cast<std::size_t>(row)];
    host_.ShowKeyRow(row, ShortcutKeyName(code), code != 0 ? KeyBoundColour : KeyUnboundColour);
}

void KeyCapture::Reset()
{
    for (int i = 0; i < ShortcutCount; ++i) {
        ShowRow(i);
    }
    active_ = false;
    index_ = 0;
}

void KeyCapture::Start(int row)
{
    if (!ValidRow(row)) {
        return;
    }
    // A capture still running ends first, as its box loses the focus to the new one.
    if (active_) {
        // This installs the hook again, so it has to come before the removal below.
        FocusLost(index_);
    }
    host_.RemoveKeyboardHook();
    active_ = true;
    // Set before the focus moves, so a late FocusLost from the previous row no longer matches and
    // is ignored.
    index_ = row;
    codes_[static_cast<std::size_t>(row)] = 0;
    host_.ShowKeyRow(row, KeyCapturePrompt, KeyCapturingColour);
    host_.FocusKeyRow(row);
}

void KeyCapture::EndWithoutKey(int row)
{
    // Start has already zeroed the code, so the earlier key does not come back.
    host_.ShowKeyRow(row, ShortcutKeyName(codes_[static_cast<std::size_t>(row)]), KeyUnboundColour);
    active_ = false;
    host_.InstallKeyboardHook();
}

void KeyCapture::KeyDown(int row, int virtualKey, int modifiers)
{
    if (!active_ || row != index_) {
        return;
    }
    // A modifier pressed alone leaves the capture waiting for the key it goes with.
    if (virtualKey == VkShift || virtualKey == VkControl || virtualKey == VkMenu || virtualKey <= 0) {
        return;
    }
    if (virtualKey == VkEscape) {
        EndWithoutKey(row);
        return;
    }
    // The modifier mask sits above the key: Shift and Ctrl (3) with key 65 give 300065.
    const std::int32_t code = (modifiers & 7) * 100000 + virtualKey;
    codes_[static_cast<std::size_t>(row)] = code;
    host_.ShowKeyRow(row, ShortcutKeyName(code), KeyBoundColour);
    active_ = false;
    // A combination belongs to one row, so others holding it are unbound. This precedes the hook's
    // return, so a hook that reads the table on installing finds it settled.
    for (int k = 0; k < ShortcutCount; ++k) {
        if (k != row && codes_[static_cast<std::size_t>(k)] == code) {
            codes_[static_cast<std::size_t>(k)] = 0;
            ShowRow(k);
        }
    }
    host_.InstallKeyboardHook();
}

void KeyCapture::FocusLost(int row)
{
    if (active_ && row == index_) {
        EndWithoutKey(row);
    }
}

void KeyCapture::LoadDefaults(int first, int last)
{
    for (int i = first; i <= last; ++i) {
        if (ValidRow(i)) {
            codes_[static_cast<std::size_t>(i)] = DefaultShortcutKey(i);
            ShowRow(i);
        }
    }
}
