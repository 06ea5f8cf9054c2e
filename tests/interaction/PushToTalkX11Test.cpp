// Push-to-talk under its own X server: another X client has the keyboard focus, the keys are injected
// with XTest, and the display program's keyboard hook takes them from the whole desktop and keys the
// fake voice client running as a separate process.
#include "platform/VirtualKeys.h"
#include "tests/interaction/VoiceClientProgram.h"
#include "tests/support/Waits.h"
#include "tests/support/X11Client.h"

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t KeysymControlL = 0xffe3;

struct Program : VoiceClientProgram {
    explicit Program(std::int32_t uhfCode) : VoiceClientProgram(nullptr, uhfCode, CreateX11KeyboardGrab()) {}
    // What the client logged, once it has logged the key-up of F1.
    std::vector<std::string> ReceivedUntilKeyUp()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto lines = FileLines(Log);
                return !lines.empty() && lines.back() == "keyup 0 112";
            },
            HangMs()));
        return FileLines(Log);
    }
};

TEST(PushToTalkX11, KeysTheClientWhileAnotherProgramIsInFront)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under scripts/with-xvfb";
    struct Case {
        const char* Name;
        std::int32_t Code;
        bool CtrlFirst;
    };
    const Case cases[] = {{"F1 held", 112, false}, {"Ctrl+F1, Ctrl let go first", 200112, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The program in front: another X client with the keyboard focus, taken back after the display
        // program's windows came up (a window manager gives new windows the focus).
        X11Client front;
        ASSERT_TRUE(front.ShowFocusedWindow(100, 100));
        Program p(c.Code);
        ASSERT_TRUE(p.Ready());
        ASSERT_EQ(p.App->Start(), 0);
        ASSERT_TRUE(front.TakeFocus());
        ASSERT_TRUE(p.Map.Hook()->KeyboardHookInstalled());
        ASSERT_TRUE(p.Map.Hook()->LastError().empty()) << p.Map.Hook()->LastError();
        const int pressesBefore = front.Presses();
        const std::uint32_t f1 = VirtualKeyToKeysym(VkF1);
        if (c.Code > 100000) {
            front.Press(KeysymControlL);
        }
        front.Press(f1);
        // Held: the keyboard repeats the press.
        front.Press(f1);
        front.Press(f1);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return p.App->Main()->StatusLightPicture(StatusLight::UHF) == 2; }, HangMs()));

        if (c.CtrlFirst) {
            front.Release(KeysymControlL);
        }
        front.Release(f1);
        if (!c.CtrlFirst && c.Code > 100000) {
            front.Release(KeysymControlL);
        }
        EXPECT_EQ(p.ReceivedUntilKeyUp(), (std::vector<std::string>{"keydown 0 112", "keyup 0 112"}));
        EXPECT_EQ(p.App->Main()->StatusLightPicture(StatusLight::UHF), 1);
        // F1 never reached the program in front (Ctrl did).
        EXPECT_EQ(front.Presses() - pressesBefore, c.Code > 100000 ? 1 : 0);
    }
}

} // namespace
