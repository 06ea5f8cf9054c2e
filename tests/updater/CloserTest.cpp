// Closing the family's programs through the window directory: the real display program and server, and a
// program that does not go.
#include "platform/RegisteredWindow.h"
#include "platform/sys/WindowDirectory.h"
#include "tests/display/KestravProcess.h"
#include "tests/display/ProgramFolder.h"
#include "tests/server/ServerProcess.h"
#include "tests/support/TimerMark.h"
#include "tests/support/Waits.h"
#include "updater/core/AppCloser.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <chrono>
#include <optional>

namespace {

// Runs the event loop until the closer's callback hands over the titles of the windows still open.
// An empty optional means the callback did not come within HangMs(), an empty vector that no
// window was left, so callers assert has_value() before they read the list.
std::optional<std::vector<std::string>> RunCloser(AppCloser& closer, std::vector<std::string> patterns)
{
    std::optional<std::vector<std::string>> left;
    closer.Start(std::move(patterns), [&left](std::vector<std::string> titles) { left = std::move(titles); });
    (void)QTest::qWaitFor([&left] { return left.has_value(); }, HangMs());
    return left;
}

TEST(ClosingPrograms, TheDisplayAndTheServerEndAsTheirExitDoes)
{
    KestravProcess kestrav;
    // The server and the window directory below are built on this same home, so the closer looks
    // where both programs run.
    const TempHome& home = kestrav.home;
    WriteProgramFolder(home, SampleProgramSettings(), "0");
    // Read before the extra section goes in: the comparison at the end holds only if the display
    // wrote its settings on the way out and so dropped that section.
    const std::string settings = home.ReadFile("Kestrav.ini");
    home.WriteFile("Kestrav.ini", settings + "[BYHAND]\r\nKEY=1\r\n"); // gone once the program saves
    ServerProcess server(home);
    ASSERT_TRUE(server.Start(10000));
    kestrav.KeepErrors = true;
    kestrav.Start();

    FileWindowDirectory directory(home.RuntimeDir());
    ASSERT_TRUE(kestrav.WaitForWindow(directory));
    // The display's window being there says nothing about the server's. Without this wait the
    // closer could start too early and find no window for the second pattern.
    QDeadlineTimer deadline(HangMs());
    while (!deadline.hasExpired() && !directory.FindWindow("Dunmarle v0.1.0")) {
        QTest::qWait(50);
    }
    ASSERT_TRUE(directory.FindWindow("Dunmarle v0.1.0"));

    AppCloser closer(directory, static_cast<long>(QCoreApplication::applicationPid()), {500, 40});
    const auto left = RunCloser(closer, {"Kestrav v*", "Dunmarle v*", "Tarnbel Updater v*"});
    ASSERT_TRUE(left.has_value());
    EXPECT_TRUE(left->empty());
    // One pass at least finds the windows and asks them, and a later one finds them gone; a single
    // pass is enough only where nothing matches, as the next test shows.
    EXPECT_GE(closer.Passes(), 2);

    (void)QTest::qWaitFor([&kestrav] { return kestrav.process.state() == QProcess::NotRunning; }, HangMs());
    ASSERT_EQ(kestrav.process.state(), QProcess::NotRunning);
    EXPECT_EQ(kestrav.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kestrav.process.exitCode(), 0);
    EXPECT_EQ(server.Wait(std::chrono::milliseconds(HangMs())), 0);
    EXPECT_EQ(home.ReadFile("Kestrav.ini"), settings);
    EXPECT_TRUE(directory.TopLevelWindows().empty());

    // Each says once, on its error output, who asked it to close: this process, as the system tells it.
    const long self = static_cast<long>(QCoreApplication::applicationPid());
    const std::string asked =
        "asked to close by process " + std::to_string(self) + " (named \"" + ProcessName(self) + "\"), so it ends.\n";
    const std::string serverErrors = server.Errors();
    const std::string kestravErrors = kestrav.Errors();
    // With an empty name the searches below would still accept a line that says (named "").
    EXPECT_FALSE(ProcessName(self).empty());
    EXPECT_NE(serverErrors.find("dunmarle: " + asked), std::string::npos) << serverErrors;
    EXPECT_NE(kestravErrors.find("kestrav: " + asked), std::string::npos) << kestravErrors;
    // The first and the last occurrence are the same one, so the line was written once.
    EXPECT_EQ(serverErrors.find(asked), serverErrors.rfind(asked)) << serverErrors;
    EXPECT_EQ(kestravErrors.find(asked), kestravErrors.rfind(asked)) << kestravErrors;
}

TEST(ClosingPrograms, AProgramThatStaysIsGivenUpAfterTheBound)
{
    TempHome home;
    auto created = RegisteredWindow::Create(home.RuntimeDir(), "Kestrav v9.9.9", "KestravMain");
    ASSERT_TRUE(created.Ok()) << created.Error();
    std::unique_ptr<RegisteredWindow> stubborn = std::move(created.Value());
    int closeRequests = 0;
    // Counts the requests and does nothing else, so the window stays registered through every
    // pass.
    stubborn->SetHandler([&closeRequests](const WindowMessage& message) {
        closeRequests += message.Kind == WindowMessageKind::Close ? 1 : 0;
    });
    FileWindowDirectory directory(home.RuntimeDir());

    // The window belongs to this very process, so 0 is passed in place of its id; with the real
    // id, as further down, the closer would skip it. The 4 bounds the passes.
    AppCloser closer(directory, 0, {30, 4});
    const auto left = RunCloser(closer, {"Dunmarle v*", "Kestrav v*"});
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(*left, std::vector<std::string>{"Kestrav v9.9.9"});
    EXPECT_EQ(closer.Passes(), 4);
    (void)QTest::qWaitFor([&closeRequests] { return closeRequests == 4; }, HangMs());
    EXPECT_EQ(closeRequests, 4);

    // The updater's own windows are never asked; nothing else matches, so one pass ends it.
    AppCloser own(directory, static_cast<long>(QCoreApplication::applicationPid()), {30, 4});
    const auto none = RunCloser(own, {"Kestrav v*"});
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(own.Passes(), 1);
    // A request sent would be in the window's socket by now: the loop passes over it before the timer fires.
    EXPECT_TRUE(RunUntilTimerFires(100));
    EXPECT_EQ(closeRequests, 4);
}

} // namespace
