// Windows virtual-key codes (the codes key bindings are stored with) and the keys of X11 and Qt.
// Covered: letters, digits, F1-F24, the numeric key pad, arrows and the editing block, Space, Enter, Tab,
// Backspace, Escape, Pause, the lock keys, modifiers, and the US punctuation keys.
#pragma once

#include <cstdint>

// Virtual keys used by name in the code.
enum VirtualKeyCode : int {
    VkShift = 16,
    VkControl = 17,
    VkMenu = 18,
    VkF1 = 112,
    VkF2 = 113,
    VkF3 = 114,
};

// The X keysym of a virtual key; 0 when the key has none. Number-pad digits map to the KP_ keysyms.
std::uint32_t VirtualKeyToKeysym(int virtualKey);
// The virtual key of an X keysym (either case of a letter); 0 when none.
int KeysymToVirtualKey(std::uint32_t keysym);
// The virtual key of a Qt key (Qt::Key); keypad tells a number-pad key (Qt::KeypadModifier). 0 when none.
int VirtualKeyFromQtKey(int qtKey, bool keypad);
