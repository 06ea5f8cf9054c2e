// The 25 keyboard shortcut actions: the code format (modifiers x 100000 + Windows virtual key; modifiers
// 1 Shift, 2 Ctrl, 4 Alt), the action names, the display names of codes, the lookup of a key press and
// the key-down effects.
#pragma once

#include "display/base/SettingsRecord.h"

#include <array>
#include <cstdint>
#include <string>

using ShortcutCodeArray = std::array<std::int32_t, ShortcutCount>;

// The three push-to-talk actions (UHF, VHF, GUARD); they run only from the keyboard hook.
inline constexpr int TransmitUhfAction = 22;
inline constexpr int TransmitVhfAction = 23;
inline constexpr int TransmitGuardAction = 24;

// The caption of an action ("Zoom In" ... "Transm GUARD"); empty for any other number.
std::string ShortcutActionName(int action);

// The display name of a code: the modifier prefix ("SHIFT+", "CTRL+ALT+", ...) and the key's name;
// unknown keys have an empty name and modifiers outside 0..7 no prefix.
std::string ShortcutKeyName(std::int32_t code);

// The first action (0..24) bound to the key with the modifier mask, or -1. Key code 0 never matches.
int FindShortcut(const ShortcutCodeArray& codes, int keyCode, int modifiers);

// What the key-down effects act on; the map view and the tool windows provide it.
class ShortcutTarget {
public:
    virtual ~ShortcutTarget() = default;
    virtual void IncreaseResolution() = 0;
    virtual void DecreaseResolution() = 0;
    // 1 up, 2 down, 3 left, 4 right, 5 the theater's centre.
    virtual void MoveScreen(int direction) = 0;
    // Toggles the check box of a toggle action (7..14, 21) as a click would.
    virtual void ToggleOption(int action) = 0;
    // Recalls (save false) or stores (save true) view preset 1..3.
    virtual void ViewPreset(int preset, bool save) = 0;
    // Starts transmitting for a push-to-talk action (22..24).
    virtual void TransmitDown(int action) = 0;
};

// The key-down effect of an action; -1 and numbers outside 0..24 do nothing.
void RunShortcut(ShortcutTarget& target, int action);

// The map form's key-down: actions 0..21 run, the push-to-talk actions belong to the hook. Shift, Ctrl and
// Alt alone do nothing. The key is taken in every case.
void MapFormKeyDown(ShortcutTarget& target, const ShortcutCodeArray& codes, int keyCode, int modifiers);
