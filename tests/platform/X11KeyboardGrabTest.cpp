#include "platform/KeyboardGrab.h"
#include "platform/VirtualKeys.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Client.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace {

constexpr std::uint32_t KeysymShiftL = 0xffe1;
constexpr std::uint32_t KeysymCapsLock = 0xffe5;
constexpr std::uint32_t KeysymNumLock = 0xff7f;
constexpr std::uint32_t KeysymF5 = 0xffc2;

struct Delivered {
    GrabbedKey Key;
    bool Down;
    bool operator==(const Delivered&) const = default;
};

void PrintTo(const Delivered& d, std::ostream* os)
{
    *os << "{vk " << d.Key.VirtualKey << " mods " << d.Key.Modifiers << (d.Down ? " down}" : " up}");
}

class X11KeyboardGrabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
        // The program in front: another X client with the keyboard focus.
        ASSERT_TRUE(other.ShowFocusedWindow());
        grab = CreateKeyboardGrab();
        EXPECT_NE(grab->Scope().find("X display"), std::string::npos) << grab->Scope();
        grab->SetHandler([this](const GrabbedKey& k, bool down) { delivered.push_back({k, down}); });
        grab->SetKeys({{VkF1, 0}, {VkF2, GrabShift}});
        ASSERT_TRUE(grab->Install());
        ASSERT_TRUE(grab->Install()); // installing twice grabs once
    }

    // A grabbed key tapped now is delivered, and nothing came before it.
    void ExpectOnlyAMarker()
    {
        other.Tap(VirtualKeyToKeysym(VkF1));
        EXPECT_TRUE(QTest::qWaitFor([&] { return delivered.size() >= 2; }, HangMs()));
        EXPECT_EQ(delivered, (std::vector<Delivered>{{{VkF1, 0}, true}, {{VkF1, 0}, false}}));
    }

    X11Client other;
    std::unique_ptr<KeyboardGrab> grab;
    std::vector<Delivered> delivered;
};

TEST_F(X11KeyboardGrabTest, GrabbedKeysReachTheGrabberAndNotTheFocusedWindow)
{
    struct Case {
        const char* Name;
        int VirtualKey;
        bool Shift;
        std::vector<std::uint32_t> Locks; // lock keys toggled on around the press
        bool Grabbed;
    };
    const Case cases[] = {
        {"F1", VkF1, false, {}, true},
        {"F1 with CapsLock on", VkF1, false, {KeysymCapsLock}, true},
        {"F1 with NumLock on", VkF1, false, {KeysymNumLock}, true},
        {"Shift+F2", VkF2, true, {}, true},
        {"Shift+F2 with both locks on", VkF2, true, {KeysymCapsLock, KeysymNumLock}, true},
        {"F2 without Shift", VkF2, false, {}, false},
        {"Shift+F1", VkF1, true, {}, false},
        {"F5", 0x74, false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::uint32_t sym = VirtualKeyToKeysym(c.VirtualKey);
        const xcb_keycode_t code = other.Code(sym);
        ASSERT_NE(code, 0);
        for (auto lock : c.Locks) {
            other.Tap(lock);
        }
        if (c.Shift) {
            other.Press(KeysymShiftL);
        }
        other.Press(sym);
        other.Release(sym);
        if (c.Shift) {
            other.Release(KeysymShiftL);
        }
        for (auto lock : c.Locks) {
            other.Tap(lock);
        }

        if (c.Grabbed) {
            const GrabbedKey key{c.VirtualKey, c.Shift ? GrabShift : 0};
            EXPECT_TRUE(QTest::qWaitFor([&] { return delivered.size() >= 2; }, HangMs()));
            EXPECT_EQ(delivered, (std::vector<Delivered>{{key, true}, {key, false}}));
            EXPECT_EQ(other.Received(code), std::make_pair(0, 0));
        } else {
            EXPECT_EQ(other.Received(code), std::make_pair(1, 1));
            // A grabbed key tapped after it comes alone: the grab's events come in the order the X server sent
            // them, so a wrongly grabbed key would have come before it.
            ExpectOnlyAMarker();
        }
        delivered.clear();
    }
}

TEST_F(X11KeyboardGrabTest, AHeldKeyGivesOnePressAndOneRelease)
{
    // The X server's auto-repeat sends release and press pairs while a key is held.
    const xcb_keycode_t f5 = other.Code(KeysymF5);
    const xcb_keycode_t f1 = other.Code(VirtualKeyToKeysym(VkF1));
    if (!other.Repeats(f5) || !other.Repeats(f1)) {
        GTEST_SKIP() << "this X server does not repeat held keys";
    }
    // A key not grabbed is held until the server has repeated it twice, on its own clock.
    QElapsedTimer held;
    held.start();
    other.Press(KeysymF5);
    int presses = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            presses += other.Received(f5).first;
            return presses >= 3;
        },
        HangMs()));
    const qint64 twoRepeatsMs = held.elapsed();
    other.Release(KeysymF5);
    (void)other.Received(f5);

    // The grabbed key is held twice as long as that took (its repeats go to the grab alone, unseen here).
    other.Press(VirtualKeyToKeysym(VkF1));
    QTest::qWait(static_cast<int>(2 * twoRepeatsMs));
    other.Release(VirtualKeyToKeysym(VkF1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return delivered.size() >= 2; }, HangMs()));
    EXPECT_EQ(delivered, (std::vector<Delivered>{{{VkF1, 0}, true}, {{VkF1, 0}, false}}));
    // A late repeat's press or release would come before a key tapped now.
    delivered.clear();
    ExpectOnlyAMarker();
}

TEST_F(X11KeyboardGrabTest, RemovedGrabGivesTheKeysBack)
{
    grab->Remove();
    EXPECT_FALSE(grab->Installed());
    other.Tap(VirtualKeyToKeysym(VkF1));
    EXPECT_EQ(other.Received(other.Code(VirtualKeyToKeysym(VkF1))), std::make_pair(1, 1));
    // Keys changed while installed are followed at once.
    ASSERT_TRUE(grab->Install());
    grab->SetKeys({{VkF3, 0}});
    other.Tap(VirtualKeyToKeysym(VkF1));
    other.Tap(VirtualKeyToKeysym(VkF3));
    EXPECT_EQ(other.Received(other.Code(VirtualKeyToKeysym(VkF1))), std::make_pair(1, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return delivered.size() >= 2; }, HangMs()));
    EXPECT_EQ(delivered, (std::vector<Delivered>{{{VkF3, 0}, true}, {{VkF3, 0}, false}}));
}

TEST_F(X11KeyboardGrabTest, AKeyPressedWhileTheKeysChangeIsDelivered)
{
    // The press reaches the grab's connection while the program is busy; changing the keys then waits for
    // the X server's replies, which reads the press off the socket before the event loop has seen it.
    // Without auto-repeat, nothing else comes on the socket that would wake the grab while the key is held.
    other.SetAutoRepeat(false);
    other.Press(VirtualKeyToKeysym(VkF1));
    grab->SetKeys({{VkF1, 0}, {VkF3, 0}});
    const bool delivered1 = QTest::qWaitFor([&] { return !delivered.empty(); }, HangMs());
    other.Release(VirtualKeyToKeysym(VkF1));
    other.SetAutoRepeat(true);
    EXPECT_TRUE(delivered1) << "the press waited in the connection's queue";
    EXPECT_TRUE(QTest::qWaitFor([&] { return delivered.size() >= 2; }, HangMs()));
    EXPECT_EQ(delivered, (std::vector<Delivered>{{{VkF1, 0}, true}, {{VkF1, 0}, false}}));
}

} // namespace
