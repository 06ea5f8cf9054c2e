/*
 * Translates key codes between the Windows, X11 and Qt numberings, with the virtual key as the
 * common form. Each of the three functions tries runs of consecutive codes first, by arithmetic,
 * then walks the shared constant table from the top, so the first matching row wins. The two
 * directions that end in a virtual key fall back to the shifted characters of the US layout last.
 * Nothing here changes state, and 0 means no match throughout.
 */
#include "platform/VirtualKeys.h"

#include <Qt>

#include <array>

namespace {

// One key in all three numberings. A QtKey of 0 marks a row that the Qt lookup must skip, and
// Keypad separates keys that share a Qt code: Qt::Key_Minus is 0x6D on the number pad and 0xBD
// elsewhere. Where a code occurs in several rows, their order decides: 0x0D gives keysym 0xff0d,
// because that row stands before the one with 0xff8d.
struct KeyRow {
    int VirtualKey;
    std::uint32_t Keysym;
    int QtKey;
    bool Keypad;
};

// Keys with a name of their own. Letters, digits, F-keys and the number pad's digits follow below by range.
constexpr std::array<KeyRow, 52> NamedKeys{{
    {0x08, 0xff08, Qt::Key_Backspace, false},
    {0x09, 0xff09, Qt::Key_Tab, false},
    {0x0D, 0xff0d, Qt::Key_Return, false},
    {0x0D, 0xff8d, Qt::Key_Enter, false},
    {0x10, 0xffe1, Qt::Key_Shift, false},
    {0x11, 0xffe3, Qt::Key_Control, false},
    {0x12, 0xffe9, Qt::Key_Alt, false},
    {0x13, 0xff13, Qt::Key_Pause, false},
    {0x14, 0xffe5, Qt::Key_CapsLock, false},
    {0x1B, 0xff1b, Qt::Key_Escape, false},
    {0x20, 0x0020, Qt::Key_Space, false},
    {0x21, 0xff55, Qt::Key_PageUp, false},
    {0x22, 0xff56, Qt::Key_PageDown, false},
    {0x23, 0xff57, Qt::Key_End, false},
    {0x24, 0xff50, Qt::Key_Home, false},
    {0x25, 0xff51, Qt::Key_Left, false},
    {0x26, 0xff52, Qt::Key_Up, false},
    {0x27, 0xff53, Qt::Key_Right, false},
    {0x28, 0xff54, Qt::Key_Down, false},
    {0x2C, 0xff61, Qt::Key_Print, false},
    {0x2D, 0xff63, Qt::Key_Insert, false},
    {0x2E, 0xffff, Qt::Key_Delete, false},
    {0x5B, 0xffeb, Qt::Key_Super_L, false},
    {0x5C, 0xffec, Qt::Key_Super_R, false},
    {0x5D, 0xff67, Qt::Key_Menu, false},
    {0x6A, 0xffaa, Qt::Key_Asterisk, true},
    {0x6B, 0xffab, Qt::Key_Plus, true},
    {0x6C, 0xffac, Qt::Key_Comma, true},
    {0x6D, 0xffad, Qt::Key_Minus, true},
    {0x6E, 0xffae, Qt::Key_Period, true},
    {0x6F, 0xffaf, Qt::Key_Slash, true},
    {0x90, 0xff7f, Qt::Key_NumLock, false},
    {0x91, 0xff14, Qt::Key_ScrollLock, false},
    {0xA0, 0xffe1, 0, false},
    {0xA1, 0xffe2, 0, false},
    {0xA2, 0xffe3, 0, false},
    {0xA3, 0xffe4, 0, false},
    {0xA4, 0xffe9, 0, false},
    {0xA5, 0xffea, 0, false},
    {0xBA, 0x003b, Qt::Key_Semicolon, false},
    {0xBB, 0x003d, Qt::Key_Equal, false},
    {0xBC, 0x002c, Qt::Key_Comma, false},
    {0xBD, 0x002d, Qt::Key_Minus, false},
    {0xBE, 0x002e, Qt::Key_Period, false},
    {0xBF, 0x002f, Qt::Key_Slash, false},
    {0xC0, 0x0060, Qt::Key_QuoteLeft, false},
    {0xDB, 0x005b, Qt::Key_BracketLeft, false},
    {0xDC, 0x005c, Qt::Key_Backslash, false},
    {0xDD, 0x005d, Qt::Key_BracketRight, false},
    {0xDE, 0x0027, Qt::Key_Apostrophe, false},
    {0x10, 0xffe2, 0, false},
    {0x11, 0xffe4, 0, false},
}};

// The key a shifted character of the US layout lies on (for keysyms and Qt keys, which agree on ASCII).
int ShiftedAsciiToVirtualKey(std::uint32_t c)
{
    // Digit keys have their ASCII character as virtual key, so '1' is itself the code returned.
    // The other codes are those of the unshifted character's row in the table: '<' gives 0xBC, as
    // ',' does.
    switch (c) {
    case '!':
        return '1';
    case '@':
        return '2';
    case '#':
        return '3';
    case '$':
        return '4';
    case '%':
        return '5';
    case '^':
        return '6';
    case '&':
        return '7';
    case '*':
        return '8';
    case '(':
        return '9';
    case ')':
        return '0';
    case ':':
        return 0xBA;
    case '+':
        return 0xBB;
    case '<':
        return 0xBC;
    case '_':
        return 0xBD;
    case '>':
        return 0xBE;
    case '?':
        return 0xBF;
    case '~':
        return 0xC0;
    case '{':
        return 0xDB;
    case '|':
        return 0xDC;
    case '}':
        return 0xDD;
    case '"':
        return 0xDE;
    default:
        return 0;
    }
}

} // namespace

std::uint32_t VirtualKeyToKeysym(int vk)
{
    // Only capitals count as letters here: 0x61 is 'a' in ASCII, but as a virtual key it is number
    // pad 1 and must reach the range below. The keysym returned is the lower-case one.
    if (vk >= 'A' && vk <= 'Z') {
        return static_cast<std::uint32_t>(vk - 'A' + 'a');
    }
    if (vk >= '0' && vk <= '9') {
        return static_cast<std::uint32_t>(vk);
    }
    if (vk >= 0x60 && vk <= 0x69) {
        return 0xffb0u + static_cast<std::uint32_t>(vk - 0x60); // KP_0 .. KP_9
    }
    // Both runs hold 24 codes in the same order: 0x73 is 3 past the start and gives 0xffc1, F4.
    if (vk >= 0x70 && vk <= 0x87) {
        return 0xffbeu + static_cast<std::uint32_t>(vk - 0x70); // F1 .. F24
    }
    for (const auto& row : NamedKeys) {
        if (row.VirtualKey == vk) {
            return row.Keysym;
        }
    }
    return 0;
}

int KeysymToVirtualKey(std::uint32_t keysym)
{
    // Both cases of a letter end at the capital's code, so 0x61 and 0x41 both give 0x41.
    if (keysym >= 'a' && keysym <= 'z') {
        return static_cast<int>(keysym - 'a' + 'A');
    }
    if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9')) {
        return static_cast<int>(keysym);
    }
    if (keysym >= 0xffb0 && keysym <= 0xffb9) {
        return 0x60 + static_cast<int>(keysym - 0xffb0);
    }
    if (keysym >= 0xffbe && keysym <= 0xffd5) {
        return 0x70 + static_cast<int>(keysym - 0xffbe);
    }
    // Left and right modifiers give the generic code, as bindings keep them.
    if (keysym == 0xffe1 || keysym == 0xffe2) {
        return 0x10;
    }
    if (keysym == 0xffe3 || keysym == 0xffe4) {
        return 0x11;
    }
    if (keysym == 0xffe9 || keysym == 0xffea) {
        return 0x12;
    }
    // Comes after the modifier tests, since the table would give 0xffe2 the side-specific code
    // 0xA1 instead of 0x10.
    for (const auto& row : NamedKeys) {
        if (row.Keysym == keysym) {
            return row.VirtualKey;
        }
    }
    // Reached by characters without a row of their own: ':' finds none and gives 0xBA, the key of
    // ';'.
    return ShiftedAsciiToVirtualKey(keysym);
}

int VirtualKeyFromQtKey(int qtKey, bool keypad)
{
    // Must precede the plain digit test, which would return the main row's code: Key_5 is 0x65
    // with keypad set and 0x35 without.
    if (keypad && qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        return 0x60 + (qtKey - Qt::Key_0);
    }
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
        return qtKey;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        return 0x70 + (qtKey - Qt::Key_F1);
    }
    // A keypad row first, so that the number pad's "+" is not taken for the main "=" key.
    for (int pass = 0; pass < 2; ++pass) {
        // With keypad set, the first pass takes keypad rows only and the second the others, so
        // Key_Enter from the number pad still finds 0x0D. Without it, one pass over the other rows
        // is enough.
        for (const auto& row : NamedKeys) {
            if (row.QtKey != 0 && row.QtKey == qtKey && row.Keypad == (pass == 0 && keypad)) {
                return row.VirtualKey;
            }
        }
        if (!keypad) {
            break;
        }
    }
    // Qt's codes for printable ASCII are the characters themselves, while its special keys lie far
    // above 0x80. A main-block Key_Plus has no row that fits and gets 0xBB here.
    if (qtKey > 0 && qtKey < 0x80) {
        return ShiftedAsciiToVirtualKey(static_cast<std::uint32_t>(qtKey));
    }
    return 0;
}
