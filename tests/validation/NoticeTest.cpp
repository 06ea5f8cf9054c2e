// The box about a verification already running: shown without holding up the server's dispatch, and in
// the server as its main composes it, one box per player at a time.
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/QtPrompter.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UrlOpener.h"
#include "platform/Pinger.h"
#include "server/validation/ui/DunmarleProgram.h"
#include "server/validation/ui/ServerValidatorServices.h"
#include "tests/server/PlainPeer.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

const std::string Text = "Couldn't start validation on Viper because allready validating...";

std::vector<QMessageBox*> OpenNotices()
{
    std::vector<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

TEST(ValidatorNotice, RealBoxReturnsAtOnceAndStaysOpenWithoutModality)
{
    QtPrompter prompter;
    // A modal box would not return here until it was closed; the test would hang.
    ShowNoticeWithoutLoop(prompter, "Dunmarle", Text);
    ShowNoticeWithoutLoop(prompter, "Dunmarle", Text);

    const std::vector<QMessageBox*> boxes = OpenNotices();
    ASSERT_EQ(boxes.size(), 2U);
    for (QMessageBox* box : boxes) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Dunmarle"));
        EXPECT_EQ(box->text(), QString::fromLatin1(Text.c_str()));
        EXPECT_EQ(box->windowModality(), Qt::NonModal);
        EXPECT_EQ(box->buttons().size(), 1);
        box->buttons().front()->click();
    }
    QApplication::processEvents();
    EXPECT_TRUE(OpenNotices().empty());
}

TEST(ValidatorNotice, OtherPromptersRecordTheBox)
{
    ScriptedPrompter prompter;
    ShowNoticeWithoutLoop(prompter, "Dunmarle", Text);
    ASSERT_EQ(prompter.Calls().size(), 1U);
    EXPECT_EQ(prompter.Calls()[0].Kind, PromptKind::Message);
    EXPECT_EQ(prompter.Calls()[0].Title, QStringLiteral("Dunmarle"));
    EXPECT_EQ(prompter.Calls()[0].Text, QString::fromLatin1(Text.c_str()));
    EXPECT_TRUE(OpenNotices().empty());
}

// How many lines of the text hold part.
std::size_t CountIn(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

QString TooLateText(const char* name)
{
    return QStringLiteral("Couldn't start validation on %1 because allready validating...").arg(QLatin1String(name));
}

TEST(ValidatorNotice, ARepeatedTooLateOpensNoSecondBoxOfThatPlayerAndIsLogged)
{
    TempHome home;
    const ServerPorts ports = FreeServerPorts();
    WriteServerSettings(home, ports, 0, true);
    QtPrompter prompter;
    RecordingLauncher launcher;
    ManualClock clock;
    RecordingUrlOpener urls;
    FakePinger pinger;
    DunmarleProgram program(DunmarleEnvironment{home.Path(), prompter, launcher, clock, urls, pinger});
    program.Start();
    const auto notices = [](const QString& text) {
        const std::vector<QMessageBox*> open = OpenNotices();
        return std::count_if(open.begin(), open.end(), [&](QMessageBox* box) {
            return box->windowTitle() == QStringLiteral("Dunmarle") && box->text() == text;
        });
    };
    const auto logged = [&] { return CountIn(home.ReadFile("ValidatorSrvLog.txt"), "repeated TOOLAT"); };

    // Thirty from one player in one batch, one from another.
    std::optional<PlainPeer> viper = PlainPeer::Connect(ports.Validator);
    std::optional<PlainPeer> hawk = PlainPeer::Connect(ports.Validator);
    ASSERT_TRUE(viper && hawk);
    std::string burst = std::string("VALIDR1Viper") + '\0';
    for (int i = 0; i < 30; ++i) {
        burst += std::string("TOOLAT") + '\0';
    }
    ASSERT_TRUE(viper->Send(burst));
    ASSERT_TRUE(hawk->Send(std::string("VALIDR2Hawk") + '\0' + "TOOLAT" + '\0'));
    // Ends as soon as the server shows more boxes than it should, or has logged every repeat.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return OpenNotices().size() > 2 ||
                   (logged() == 29 && notices(TooLateText("Hawk")) == 1 && notices(TooLateText("Viper")) == 1);
        },
        20000));
    EXPECT_EQ(OpenNotices().size(), 2U);
    EXPECT_EQ(notices(TooLateText("Viper")), 1);
    EXPECT_EQ(notices(TooLateText("Hawk")), 1);
    EXPECT_EQ(logged(), 29U);

    // Once its box is closed, the player's next one opens a box again.
    for (QMessageBox* box : OpenNotices()) {
        if (box->text() == TooLateText("Viper")) {
            box->buttons().front()->click();
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices(TooLateText("Viper")) == 0; }, HangMs));
    ASSERT_TRUE(viper->Send(std::string("TOOLAT") + '\0'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices(TooLateText("Viper")) == 1; }, HangMs));
    EXPECT_EQ(OpenNotices().size(), 2U);
    EXPECT_EQ(logged(), 29U);
    for (QMessageBox* box : OpenNotices()) {
        box->buttons().front()->click();
    }
}

} // namespace
