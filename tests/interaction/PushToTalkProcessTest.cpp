// Push-to-talk in the display program against the fake voice client running as a separate process: the
// keys go through the program-wide key filter and the keyboard hook, the messages through the window
// directory of the runtime folder, and the client logs what it receives.
#include "tests/interaction/VoiceClientProgram.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Program : VoiceClientProgram {
    Program(const char* status, std::int32_t uhfCode) : VoiceClientProgram(status, uhfCode, CreateAppKeyboardGrab()) {}
    void Key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false)
    {
        QKeyEvent e(type, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(App->Main(), &e);
    }
    // Everything the client logged before a marker key sent now (datagrams arrive in order).
    std::vector<std::string> Received()
    {
        const WindowHandle window = Directory.FindWindow("IVC Client");
        EXPECT_TRUE(Directory.SendKey(window, 65, true));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The earlier marker is already in the log: wait for a line past it that is the new one.
                const auto lines = FileLines(Log);
                return lines.size() > consumed && lines.back() == "keydown 0 65";
            },
            HangMs()));
        const auto lines = FileLines(Log);
        if (lines.size() < consumed + 1) {
            return {"<nothing>"};
        }
        std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(consumed), lines.end() - 1);
        consumed = lines.size();
        return fresh;
    }
    std::size_t consumed = 0;
    int UhfLight() const { return App->Main()->StatusLightPicture(StatusLight::UHF); }
};

TEST(PushToTalkProcess, HeldKeyWithAutoRepeatSendsOneDownAndOneUp)
{
    Program p("CONNECTED", 112);
    ASSERT_TRUE(p.Ready());
    ASSERT_EQ(p.App->Start(), 0);
    p.Key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    for (int i = 0; i < 5; ++i) {
        p.Key(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier, true);
        p.Key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, true);
    }
    EXPECT_EQ(p.UhfLight(), 2);
    EXPECT_EQ(p.Received(), std::vector<std::string>{"keydown 0 112"});
    p.Key(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    EXPECT_EQ(p.UhfLight(), 1);
    EXPECT_EQ(p.Received(), std::vector<std::string>{"keyup 0 112"});
}

TEST(PushToTalkProcess, ReleasingCtrlFirstStillSendsTheKeyUp)
{
    Program p("CONNECTED", 200112);
    ASSERT_TRUE(p.Ready());
    ASSERT_EQ(p.App->Start(), 0);
    p.Key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    p.Key(QEvent::KeyPress, Qt::Key_F1, Qt::ControlModifier);
    p.Key(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    p.Key(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    EXPECT_EQ(p.UhfLight(), 1);
    EXPECT_EQ(p.Received(), (std::vector<std::string>{"keydown 0 112", "keyup 0 112"}));
    // Plain F1 is no longer bound: it reaches the program's windows and keys nothing.
    p.Key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    p.Key(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    EXPECT_TRUE(p.Received().empty());
}

TEST(PushToTalkProcess, WithoutConnectionNothingIsSentAndTheLightSaysSo)
{
    Program p("NO CONNECTION", 112);
    ASSERT_TRUE(p.Ready());
    ASSERT_EQ(p.App->Start(), 0);
    p.Key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    EXPECT_EQ(p.UhfLight(), 7);
    EXPECT_TRUE(p.Received().empty());
    // The release goes out whatever the connection, and the light is idle again.
    p.Key(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    EXPECT_EQ(p.UhfLight(), 1);
    EXPECT_EQ(p.Received(), std::vector<std::string>{"keyup 0 112"});
}

TEST(PushToTalkProcess, EndingTheProgramReleasesAHeldTransmitter)
{
    Program p("CONNECTED", 112);
    ASSERT_TRUE(p.Ready());
    ASSERT_EQ(p.App->Start(), 0);
    p.Key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    p.App->Exit();
    EXPECT_TRUE(p.App->Finished());
    EXPECT_EQ(p.Received(), (std::vector<std::string>{"keydown 0 112", "keyup 0 112"}));
}

} // namespace
