/*
 * Checks the translation between virtual key codes, X keysyms and Qt keys with fixed tables and
 * one sweep over the codes 1 to 255. A key without a counterpart gives 0.
 */
#include "platform/VirtualKeys.h"

#include <Qt>

#include <gtest/gtest.h>

namespace {

TEST(VirtualKeysTest, KeysymsOfBindableKeys)
{
    struct Case {
        int VirtualKey;
        std::uint32_t Keysym;
    };
    // Each row is checked in both directions, so a keysym that several virtual keys share does not
    // belong here.
    const Case cases[] = {
        {VkF1, 0xffbe}, {VkF3, 0xffc0}, {0x87, 0xffd5},                                 // F24
        {'A', 'a'},     {'Z', 'z'},     {'0', '0'},     {0x60, 0xffb0}, {0x69, 0xffb9}, // number pad 0 and 9
        {0x26, 0xff52}, {0x2E, 0xffff}, {0x20, 0x20},   {0x6B, 0xffab}, {0xBA, ';'},    {0xDE, '\''},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VirtualKeyToKeysym(c.VirtualKey), c.Keysym) << c.VirtualKey;
        EXPECT_EQ(KeysymToVirtualKey(c.Keysym), c.VirtualKey) << c.VirtualKey;
    }
    EXPECT_EQ(VirtualKeyToKeysym(0), 0u);
    EXPECT_EQ(VirtualKeyToKeysym(0xFF), 0u);
    EXPECT_EQ(KeysymToVirtualKey('q'), 'Q');
    EXPECT_EQ(KeysymToVirtualKey(0xffe2), VkShift) << "right Shift is Shift";
}

TEST(VirtualKeysTest, EveryMappedKeyComesBack)
{
    // The sweep catches two codes sharing one keysym, since the way back can return only one of
    // them.
    for (int vk = 1; vk < 256; ++vk) {
        const auto sym = VirtualKeyToKeysym(vk);
        if (sym == 0 || (vk >= 0xA0 && vk <= 0xA5)) {
            continue; // the left and right modifiers come back as the generic ones
        }
        EXPECT_EQ(KeysymToVirtualKey(sym), vk) << vk;
    }
}

TEST(VirtualKeysTest, QtKeys)
{
    struct Case {
        int QtKey;
        bool Keypad;
        int VirtualKey;
    };
    // The keypad flag separates keys that share a Qt code: Key_5 is 0x65 on the pad and '5'
    // elsewhere, Key_Plus is 0x6B or 0xBB. A shifted character gives the key that types it, so
    // Key_Exclam gives '1'.
    const Case cases[] = {
        {Qt::Key_F1, false, VkF1},   {Qt::Key_F24, false, 0x87},      {Qt::Key_A, false, 'A'},
        {Qt::Key_5, false, '5'},     {Qt::Key_5, true, 0x65},         {Qt::Key_Plus, true, 0x6B},
        {Qt::Key_Plus, false, 0xBB}, {Qt::Key_Minus, false, 0xBD},    {Qt::Key_Minus, true, 0x6D},
        {Qt::Key_Enter, true, 0x0D}, {Qt::Key_Return, false, 0x0D},   {Qt::Key_Exclam, false, '1'},
        {Qt::Key_Home, false, 0x24}, {Qt::Key_Shift, false, VkShift}, {Qt::Key_unknown, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VirtualKeyFromQtKey(c.QtKey, c.Keypad), c.VirtualKey) << std::hex << c.QtKey;
    }
}

} // namespace
