/*
 * Drives a separate voice client process through the window files and sockets of a runtime folder
 * and compares what the client saw with what was sent. StartVoiceClient launches it and waits for
 * "ready"; after that a FileWindowDirectory on the same folder can find its window. The tests walk
 * from window to panel to control, then end the client with Close, or with SIGKILL to leave its
 * files behind.
 */
#include "platform/sys/WindowDirectory.h"
#include "tests/support/Waits.h"

#include "tests/support/TempHome.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Starts the fake voice client in runtimeFolder and waits until it has registered.
void StartVoiceClient(QProcess& process, const std::filesystem::path& runtimeFolder, const std::filesystem::path& log,
                      const QStringList& extra = {})
{
    // The folder goes into the child's environment only, so one test can start two clients in
    // different folders.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_RUNTIME_DIR", QString::fromStdString(runtimeFolder.string()));
    process.setProcessEnvironment(env);
    process.start(FAKE_VOICECLIENT, QStringList{"--log", QString::fromStdString(log.string())} + extra);
    // A failed ASSERT leaves only this function, and the calling test runs on.
    ASSERT_TRUE(process.waitForStarted(HangMs()));
    ASSERT_TRUE(process.waitForReadyRead(HangMs())) << process.readAllStandardError().toStdString();
    ASSERT_EQ(process.readLine().trimmed(), "ready");
}

// The n-th (1-based) "Button" child of the panel whose text is "Change FRQ".
WindowHandle ChangeButton(WindowDirectory& dir, const WindowHandle& panel, int n)
{
    // The text is compared first, so n counts down only on matching buttons: with n = 2 the first
    // match leaves 1 and the second reaches 0. With too few matches the loop runs out and a null
    // handle is returned.
    for (const auto& b : dir.Children(panel, "Button")) {
        if (dir.Text(b) == "Change FRQ" && --n == 0) {
            return b;
        }
    }
    return {};
}

TEST(VoiceClientLinkTest, DrivesThePanelAndTheClientSeesEveryEventInOrder)
{
    TempHome home;
    const auto log = home.Path() / "voice.log";
    QProcess client;
    StartVoiceClient(client, home.RuntimeDir(), log);

    FileWindowDirectory dir(home.RuntimeDir());
    const auto window = dir.FindWindow("IVC Client");
    ASSERT_FALSE(window.IsNull());
    EXPECT_EQ(dir.ProcessId(window), client.processId());
    // The last argument of Child is a 1-based position among the children of that class, not a
    // control number.
    const auto panel = dir.Child(window, "wxWindowClassNR", 1);
    ASSERT_FALSE(panel.IsNull());
    EXPECT_EQ(dir.Text(dir.Child(panel, "Edit", 3)), "CONNECTED");
    const auto radio2 = dir.Child(panel, "Edit", 6);
    EXPECT_EQ(dir.Text(radio2), "124.500");
    const auto change2 = ChangeButton(dir, panel, 2);
    ASSERT_FALSE(change2.IsNull());
    // The panel has just two such buttons, so a third must not be found.
    EXPECT_TRUE(ChangeButton(dir, panel, 3).IsNull());

    // True from these calls means that the message was sent, not that the client has handled it,
    // which is why the log is polled further down.
    ASSERT_TRUE(dir.SetText(radio2, "132.250"));
    ASSERT_TRUE(dir.Click(change2));
    ASSERT_TRUE(dir.SendKey(window, 112, true));
    ASSERT_TRUE(dir.SendKey(window, 112, false));

    // The log names controls by number, so the lines are built from the handles found above. Keys
    // were sent to the window itself, which is control 0.
    const std::vector<std::string> expected{"settext " + std::to_string(radio2.Control) + " 132.250",
                                            "click " + std::to_string(change2.Control) + " Change FRQ", "keydown 0 112",
                                            "keyup 0 112"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return FileLines(log).size() >= expected.size(); }, HangMs()));
    EXPECT_EQ(FileLines(log), expected);
    // The client took the new text into its registration.
    EXPECT_EQ(dir.Text(radio2), "132.250");

    // Close only asks: the client ends on its own, logs "close" last, and its window can no longer
    // be found.
    ASSERT_TRUE(dir.Close(window));
    ASSERT_TRUE(client.waitForFinished(HangMs()));
    EXPECT_EQ(FileLines(log).back(), "close");
    EXPECT_TRUE(dir.FindWindow("IVC Client").IsNull());
}

TEST(VoiceClientLinkTest, AGonePeerFailsCleanlyAndNeverBlocks)
{
    TempHome home;
    FileWindowDirectory dir(home.RuntimeDir());
    EXPECT_TRUE(dir.FindWindow("IVC Client").IsNull()) << "no client started yet";

    QProcess client;
    StartVoiceClient(client, home.RuntimeDir(), home.Path() / "voice.log");
    const auto window = dir.FindWindow("IVC Client");
    ASSERT_FALSE(window.IsNull());
    const auto edit = dir.Child(dir.Child(window, "wxWindowClassNR", 1), "Edit", 4);
    ASSERT_FALSE(edit.IsNull());

    // Killed outright: its registration and socket stay behind until someone notices.
    ::kill(static_cast<pid_t>(client.processId()), SIGKILL);
    // This also reaps the process. Until then its id would still exist as a zombie's and could
    // pass for a live owner.
    ASSERT_TRUE(client.waitForFinished(HangMs()));
    // The entry is still on disk here, so its absence at the end is the work of the directory
    // calls in between and not of the dying client.
    const auto windows = home.RuntimeDir() / "windows";
    EXPECT_TRUE(std::filesystem::exists(windows / (window.Window + ".win")));

    EXPECT_FALSE(dir.SetText(edit, "251.000"));
    EXPECT_FALSE(dir.Click(edit));
    EXPECT_FALSE(dir.SendKey(window, 112, true));
    EXPECT_FALSE(dir.Text(edit).has_value());
    EXPECT_TRUE(dir.FindWindow("IVC Client").IsNull());
    EXPECT_FALSE(std::filesystem::exists(windows / (window.Window + ".win")));
    EXPECT_FALSE(std::filesystem::exists(windows / (window.Window + ".sock")));
}

TEST(VoiceClientLinkTest, TwoRuntimeFoldersNeverSeeEachOther)
{
    TempHome first;
    TempHome second;
    QProcess a;
    QProcess b;
    // Both clients have the same title, so the status text and the process ids show which of them
    // a directory has found.
    StartVoiceClient(a, first.RuntimeDir(), first.Path() / "a.log", {"--status", "NO CONNECTION"});
    StartVoiceClient(b, second.RuntimeDir(), second.Path() / "b.log");

    FileWindowDirectory dirA(first.RuntimeDir());
    FileWindowDirectory dirB(second.RuntimeDir());
    ASSERT_EQ(dirA.TopLevelWindows().size(), 1u);
    ASSERT_EQ(dirB.TopLevelWindows().size(), 1u);
    const auto wa = dirA.FindWindow("IVC Client");
    const auto wb = dirB.FindWindow("IVC Client");
    EXPECT_EQ(dirA.ProcessId(wa), a.processId());
    EXPECT_EQ(dirB.ProcessId(wb), b.processId());
    EXPECT_EQ(dirA.Text(dirA.Child(dirA.Child(wa, "wxWindowClassNR", 1), "Edit", 3)), "NO CONNECTION");
    EXPECT_EQ(dirB.Text(dirB.Child(dirB.Child(wb, "wxWindowClassNR", 1), "Edit", 3)), "CONNECTED");

    // Both are ended here so that the QProcess destructors do not have to kill a running client.
    ASSERT_TRUE(dirA.Close(wa));
    ASSERT_TRUE(dirB.Close(wb));
    EXPECT_TRUE(a.waitForFinished(HangMs()));
    EXPECT_TRUE(b.waitForFinished(HangMs()));
}

TEST(VoiceClientLinkTest, AnEntryThatIsNotAPlainFileIsPassedOverWithoutWaiting)
{
    TempHome home;
    QProcess client;
    StartVoiceClient(client, home.RuntimeDir(), home.Path() / "voice.log");
    // A pipe in a registration's place, named for a live process (this one): opening it to read would wait
    // for a writer that never comes.
    const auto pipe = home.RuntimeDir() / "windows" / (std::to_string(::getpid()) + "-7.win");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    FileWindowDirectory dir(home.RuntimeDir());
    // The pipe must neither count as a window nor keep the client's real one from being found.
    EXPECT_EQ(dir.TopLevelWindows().size(), 1u);
    const auto window = dir.FindWindow("IVC Client");
    EXPECT_EQ(dir.ProcessId(window), client.processId());
    // Asking for the pipe's entry by name takes another way to it, and must also answer at once,
    // without a text.
    EXPECT_FALSE(dir.Text({std::to_string(::getpid()) + "-7", 0}).has_value());
    ASSERT_TRUE(dir.Close(window));
    EXPECT_TRUE(client.waitForFinished(HangMs()));
}

} // namespace
