// The real program and its program folder, as processes: one display per folder, and the files that the
// settings files name found in any letter case and saved over where they are.
#include "display/base/ViewPresets.h"
#include "tests/display/FolderSnapshot.h"
#include "tests/display/KestravProcess.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/Waits.h"
#include "tools/simwriters/RadioFixtures.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const Caption = "Kestrav v2.0.2";

// The sample folder with data of the user's in the current theater's areas, frequencies and view files.
void WriteFolderWithData(const TempHome& home)
{
    WriteProgramFolder(home, SampleProgramSettings(), "0");
    home.WriteFile("Theaters/Korea_Areas.dat", SampleAreasFile());
    home.WriteFile("Theaters/Korea_Frequencies.dat", SampleFrequencies().Text());
    ViewShortcutArray views = DefaultViewShortcuts(64);
    views[2] = {300, 450, 4};
    ASSERT_TRUE(SaveViewShortcuts(home.Path() / "Theaters" / "Korea_ViewShort.dat", views).Ok());
}

// Another display started in the folder of run, with its settings and its boxes' log.
void StartBeside(const KestravProcess& run, QProcess& process)
{
    process.setProcessEnvironment(run.process.processEnvironment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(run.process.program(), {});
    ASSERT_TRUE(process.waitForStarted(HangMs));
}

// Whether the window directory holds a main window of the process.
bool HasWindowOf(FileWindowDirectory& directory, const QProcess& process)
{
    for (const WindowHandle& window : directory.TopLevelWindows()) {
        if (directory.Text(window) == std::optional<std::string>(Caption) &&
            directory.ProcessId(window) == static_cast<long>(process.processId())) {
            return true;
        }
    }
    return false;
}

} // namespace

// A second display on a folder in use is told, naming the folder, and ends before it writes anything: what
// the first saved meanwhile stays. A display that was killed leaves its lock behind, and the next start
// takes it over.
TEST(OneDisplayPerFolder, ASecondStartIsToldAndLeavesTheFirstsFilesAsTheyAre)
{
    KestravProcess first;
    WriteFolderWithData(first.home);
    first.Start();
    FileWindowDirectory directory(first.home.RuntimeDir());
    ASSERT_TRUE(first.WaitForWindow(directory));
    // The first saves a change (a new port) as its port dialog does.
    std::string main = first.home.ReadFile("Kestrav.ini");
    ASSERT_NE(main.find("CONNPORT=6001"), std::string::npos);
    main.replace(main.find("CONNPORT=6001"), 13, "CONNPORT=6002");
    first.home.WriteFile("Kestrav.ini", main);
    const Snapshot before = Take(first.home.Path());

    QProcess second;
    StartBeside(first, second);
    QDeadlineTimer deadline(HangMs);
    while (second.state() != QProcess::NotRunning && !HasWindowOf(directory, second) && !deadline.hasExpired()) {
        QTest::qWait(50);
    }
    const bool ran = second.state() != QProcess::NotRunning;
    if (ran) {
        second.terminate();
    }
    ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(HangMs));
    EXPECT_FALSE(ran) << "the second display ran beside the first";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const auto boxes = first.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, "message");
    EXPECT_EQ(boxes[0].Title, Caption);
    EXPECT_EQ(boxes[0].Text, "Kestrav is already running from the folder \"" +
                                 QString::fromStdString(first.home.Path().string()) +
                                 "\". Only one Kestrav can run from a program folder, so this one ends now.");
    const Snapshot after = Take(first.home.Path());
    EXPECT_TRUE(after == before) << Differences(before, after);
    EXPECT_TRUE(directory.FindWindow(Caption)) << "the first display runs on";

    // Killed, the first leaves its lock; the next start runs all the same.
    first.process.kill();
    first.process.waitForFinished(HangMs);
    ASSERT_TRUE(fs::exists(first.home.Path() / "Kestrav.lock"));
    QProcess next;
    StartBeside(first, next);
    deadline.setRemainingTime(HangMs);
    while (next.state() != QProcess::NotRunning && !HasWindowOf(directory, next) && !deadline.hasExpired()) {
        QTest::qWait(50);
    }
    EXPECT_TRUE(HasWindowOf(directory, next)) << "the lock of the killed display kept the next one from starting";
    next.terminate();
    ASSERT_TRUE(next.state() == QProcess::NotRunning || next.waitForFinished(HangMs));
    EXPECT_EQ(next.exitCode(), 0);
    EXPECT_EQ(first.Boxes().size(), 1u);
    EXPECT_FALSE(fs::exists(first.home.Path() / "Kestrav.lock"));
}
