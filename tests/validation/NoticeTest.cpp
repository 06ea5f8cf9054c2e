// The box about a verification already running: shown without holding up the server's dispatch, and in
// the server as its main composes it, one such box at a time for the whole server, counting the rest.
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

// How many times part is in the text.
std::size_t CountIn(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

QString TooLateText(const char* name, int more = 0)
{
    const QString text =
        QStringLiteral("Couldn't start validation on %1 because allready validating...").arg(QLatin1String(name));
    return more == 0 ? text : text + QStringLiteral("\n\n... and %1 more").arg(more);
}

// The peers' boxes of the server (its own boxes have other titles).
std::vector<QMessageBox*> PeerBoxes()
{
    std::vector<QMessageBox*> boxes = OpenNotices();
    std::erase_if(boxes, [](QMessageBox* box) { return box->windowTitle() != QStringLiteral("Dunmarle"); });
    return boxes;
}

TEST(ValidatorNotice, OneBoxForTheWholeServerCountsWhatComesWhileItIsOpen)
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
    std::size_t mostOpen = 0;
    // Whether the one box shows text; every look also notes how many boxes were open.
    const auto shows = [&](const QString& text) {
        const std::vector<QMessageBox*> open = PeerBoxes();
        mostOpen = std::max(mostOpen, open.size());
        return open.size() == 1 && open.front()->text() == text;
    };
    const auto counted = [&] {
        return CountIn(home.ReadFile("ValidatorSrvLog.txt"), "(counted in the box already open)");
    };

    // Thirty from one player in one batch: one box, counting the other twenty-nine.
    std::optional<PlainPeer> viper = PlainPeer::Connect(ports.Validator);
    std::optional<PlainPeer> hawk = PlainPeer::Connect(ports.Validator);
    std::optional<PlainPeer> stranger = PlainPeer::Connect(ports.Validator);
    ASSERT_TRUE(viper && hawk && stranger);
    std::string burst = std::string("VALIDR1Viper") + '\0';
    for (int i = 0; i < 30; ++i) {
        burst += std::string("TOOLAT") + '\0';
    }
    ASSERT_TRUE(viper->Send(burst));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(TooLateText("Viper", 29)) && counted() == 29; }, HangMs()));

    // Another player's while it is open is counted in it too, and the box says so; a connection without a
    // player adds nothing.
    ASSERT_TRUE(hawk->Send(std::string("VALIDR2Hawk") + '\0' + "TOOLAT" + '\0'));
    ASSERT_TRUE(stranger->Send(std::string("TOOLAT") + '\0'));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return shows(TooLateText("Viper", 30)) && counted() == 30 &&
                   CountIn(home.ReadFile("ValidatorSrvLog.txt"), "sent TOOLAT without a registration") == 1;
        },
        HangMs()));

    // Once it is closed, the next one opens a box of its own, with nothing counted yet.
    PeerBoxes().front()->buttons().front()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return PeerBoxes().empty(); }, HangMs()));
    ASSERT_TRUE(hawk->Send(std::string("TOOLAT") + '\0'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(TooLateText("Hawk")); }, HangMs()));
    EXPECT_EQ(mostOpen, 1U);
    EXPECT_EQ(counted(), 30U);
    for (QMessageBox* box : OpenNotices()) {
        box->buttons().front()->click();
    }
}

} // namespace
