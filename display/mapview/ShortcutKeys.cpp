/*
 * Maps key presses to numbered map actions and names both for display. A shortcut code is the
 * modifier number times 100000 plus the virtual key code, and the place of a code in the array is
 * its action number. MapFormKeyDown finds that number with FindShortcut and passes it to
 * RunShortcut, which calls the target.
 */
#include "display/mapview/ShortcutKeys.h"

#include "platform/VirtualKeys.h"

#include <map>

namespace {

// The position is the action number used by the code array and by RunShortcut, so a name can't be
// moved on its own. Each of the ShortcutCount places needs a name, as a null one would break
// ShortcutActionName.
constexpr const char* ActionNames[ShortcutCount] = {
    "Zoom In",       "Zoom Out",     "Move Left",    "Move Right",   "Move Up",     "Move Down",    "Center View",
    "AI Plots",      "Real Plots",   "AI Labels",    "Real Labels",  "Bullseye",    "Plot History", "Area Names",
    "Coord Grid",    "Apply View 1", "Apply View 2", "Apply View 3", "Save View 1", "Save View 2",  "Save View 3",
    "Static Cursor", "Transm UHF",   "Transm VHF",   "Transm GUARD",
};

// Indexed by the modifier number, a sum of 1 for SHIFT, 2 for CTRL and 4 for ALT: 5 is SHIFT+ALT+.
constexpr const char* Prefixes[8] = {"",     "SHIFT+",     "CTRL+",     "SHIFT+CTRL+",
                                     "ALT+", "SHIFT+ALT+", "CTRL+ALT+", "SHIFT+CTRL+ALT+"};

// Built at the first call and shared afterwards. The loops fill the regular ranges: 48 to 57 and
// 65 to 90 are their own characters, 96 becomes KeyPad_0 and 112 becomes F1.
const std::map<int, std::string>& KeyNames()
{
    static const std::map<int, std::string> names = [] {
        std::map<int, std::string> m = {
            {0, "NO KEY"},
            {1, "Leftmousebutton"},
            {2, "Rightmousebutton"},
            {3, "CANCEL"},
            {4, "Middlemousebutton"},
            {8, "BACKSPACE"},
            {9, "TAB"},
            {12, "CLEAR"},
            {13, "ENTER"},
            {16, "SHIFT"},
            {17, "CTRL"},
            {18, "MENU"},
            {19, "PAUSE"},
            {20, "CAPSLOCK"},
            {27, "ESC"},
            {32, "SPACEBAR"},
            {33, "PAGEUP"},
            {34, "PAGEDOWN"},
            {35, "END"},
            {36, "HOME"},
            {37, "LEFTARROW"},
            {38, "UPARROW"},
            {39, "RIGHTARROW"},
            {40, "DOWNARROW"},
            {41, "SELECT"},
            {42, "PRINTSCREEN"},
            {43, "EXECUTE"},
            {44, "SNAPSHOT"},
            {45, "INS"},
            {46, "DEL"},
            {47, "HELP"},
            {106, "KeyPad_*"},
            {107, "KeyPad_+"},
            {108, "KeyPad_ENTER"},
            {109, "KeyPad_-"},
            {110, "KeyPad_."},
            {111, "KeyPad_/"},
            {144, "NUMLOCK"},
            {186, ";"},
            {188, ","},
            {190, "."},
            {191, "/"},
            {192, "~"},
            {219, "["},
            {220, "\\"},
            {221, "]"},
            {222, "'"},
        };
        for (int k = 48; k <= 57; ++k) {
            m[k] = std::string(1, static_cast<char>(k));
        }
        for (int k = 65; k <= 90; ++k) {
            m[k] = std::string(1, static_cast<char>(k));
        }
        for (int k = 96; k <= 105; ++k) {
            m[k] = "KeyPad_" + std::to_string(k - 96);
        }
        for (int k = 112; k <= 127; ++k) {
            // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
            // falsely (-Wrestrict) about a one-character literal copied into a string.
            m[k] = 'F' + std::to_string(k - 111);
        }
        return m;
    }();
    return names;
}

} // namespace

// A number outside the table gives an empty string.
std::string ShortcutActionName(int action)
{
    if (action < 0 || action >= ShortcutCount) {
        return {};
    }
    return ActionNames[action];
}

// Splits the code again: 300065 is modifiers 3 and key 65, so SHIFT+CTRL+A. A key without a name
// leaves just the prefix.
std::string ShortcutKeyName(std::int32_t code)
{
    const std::int32_t modifiers = code / 100000;
    const std::int32_t key = code % 100000;
    std::string name = modifiers >= 0 && modifiers <= 7 ? Prefixes[modifiers] : "";
    const auto& names = KeyNames();
    if (const auto it = names.find(key); it != names.end()) {
        name += it->second;
    }
    return name;
}

// Returns the first action with this code, so of two actions sharing one only the lower is found,
// or -1 if there is none. Key 0 is refused because it would match the entries set to no key.
int FindShortcut(const ShortcutCodeArray& codes, int keyCode, int modifiers)
{
    if (keyCode == 0) {
        return -1;
    }
    // Widened to 64 bits before multiplying, so a large modifier value can't overflow.
    const std::int64_t code = static_cast<std::int64_t>(modifiers) * 100000 + keyCode;
    for (int i = 0; i < ShortcutCount; ++i) {
        if (codes[static_cast<std::size_t>(i)] == code) {
            return i;
        }
    }
    return -1;
}

// Numbers without a case, among them the -1 of a failed search, do nothing.
void RunShortcut(ShortcutTarget& target, int action)
{
    switch (action) {
    case 0:
        target.IncreaseResolution();
        break;
    case 1:
        target.DecreaseResolution();
        break;
    case 2:
        target.MoveScreen(3);
        break;
    case 3:
        target.MoveScreen(4);
        break;
    case 4:
        target.MoveScreen(1);
        break;
    case 5:
        target.MoveScreen(2);
        break;
    case 6:
        target.MoveScreen(5);
        break;
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 21:
        target.ToggleOption(action);
        break;
    case 15:
    case 16:
    case 17:
        // Actions 15 to 17 become presets 1 to 3; below, 18 to 20 become the same presets with the
        // flag set, so 16 and 19 both mean preset 2.
        target.ViewPreset(action - 14, false);
        break;
    case 18:
    case 19:
    case 20:
        target.ViewPreset(action - 17, true);
        break;
    case TransmitUhfAction:
    case TransmitVhfAction:
    case TransmitGuardAction:
        target.TransmitDown(action);
        break;
    default:
        break;
    }
}

void MapFormKeyDown(ShortcutTarget& target, const ShortcutCodeArray& codes, int keyCode, int modifiers)
{
    // A modifier key pressed alone is no shortcut; it counts through modifiers when another key
    // follows.
    if (keyCode == VkShift || keyCode == VkControl || keyCode == VkMenu) {
        return;
    }
    const int action = FindShortcut(codes, keyCode, modifiers);
    // The transmit actions are held back here, though RunShortcut can run them. A -1 passes this
    // test and ends in RunShortcut's default case.
    if (action < TransmitUhfAction) {
        RunShortcut(target, action);
    }
}
