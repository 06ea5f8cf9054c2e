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
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// Starts the display, waits until it registers its main window and ends it as a termination signal does.
// Its exit code.
int RunAndEnd(KestravProcess& run)
{
    run.Start();
    FileWindowDirectory directory(run.home.RuntimeDir());
    if (!run.WaitForWindow(directory)) {
        // Ended at the start: its code, and never 0 since it did not run.
        const int code = run.WaitForExit();
        return code == 0 ? -3 : code;
    }
    run.process.terminate();
    return run.WaitForExit();
}

// The folder with the user's data as the display leaves it after a run without a box: every file in the form
// it writes; empty where that run failed.
Snapshot SettledFolderWithData()
{
    KestravProcess settle;
    WriteFolderWithData(settle.home);
    const int ended = RunAndEnd(settle);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(settle.Boxes().empty());
    if (ended != 0 || !settle.Boxes().empty()) {
        return {};
    }
    return Take(settle.home.Path());
}

// Another program of the build (the display by default) started in the folder of run, with its settings
// and its boxes' log.
void StartBeside(const KestravProcess& run, QProcess& process, const QString& program = "kestrav",
                 const QStringList& arguments = {})
{
    process.setProcessEnvironment(run.process.processEnvironment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QFileInfo(run.process.program()).dir().filePath(program), arguments);
    ASSERT_TRUE(process.waitForStarted(HangMs()));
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
// the first saved meanwhile stays. So does the headless demo driver, which puts the display together. A display that
// was killed leaves its lock behind, and the next start takes it over.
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

    // The display, and the headless demo driver, which puts the display together as its main does.
    const std::pair<QString, QStringList> seconds[] = {
        {"kestrav", {}},
        {"kestrav_headless", {"1", QString::fromStdString((first.home.Path() / "shot.png").string())}},
    };
    std::size_t told = 0;
    for (const auto& [program, arguments] : seconds) {
        SCOPED_TRACE(program.toStdString());
        QProcess second;
        StartBeside(first, second, program, arguments);
        QDeadlineTimer deadline(HangMs());
        while (second.state() != QProcess::NotRunning && !HasWindowOf(directory, second) && !deadline.hasExpired()) {
            QTest::qWait(50);
        }
        const bool ran = second.state() != QProcess::NotRunning;
        if (ran) {
            second.terminate();
        }
        ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(HangMs()));
        EXPECT_FALSE(ran) << "the second display ran beside the first";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        // The display ends as a second start ends, with 0; the headless driver tells whoever started it that
        // it showed nothing.
        if (program == "kestrav") {
            EXPECT_EQ(second.exitCode(), 0);
        } else {
            EXPECT_NE(second.exitCode(), 0);
        }
        const auto boxes = first.Boxes();
        ASSERT_EQ(boxes.size(), ++told);
        EXPECT_EQ(boxes.back().Kind, "message");
        EXPECT_EQ(boxes.back().Title, Caption);
        EXPECT_EQ(boxes.back().Text, "Kestrav is already running from the folder \"" +
                                         QString::fromStdString(first.home.Path().string()) +
                                         "\". Only one Kestrav can run from a program folder, so this one ends now.");
    }
    const Snapshot after = Take(first.home.Path());
    EXPECT_TRUE(after == before) << Differences(before, after);
    EXPECT_TRUE(directory.FindWindow(Caption)) << "the first display runs on";

    // Killed, the first leaves its lock; the next start runs all the same.
    first.process.kill();
    first.process.waitForFinished(HangMs());
    ASSERT_TRUE(fs::exists(first.home.Path() / "Kestrav.lock"));
    QProcess next;
    StartBeside(first, next);
    QDeadlineTimer deadline(HangMs());
    while (next.state() != QProcess::NotRunning && !HasWindowOf(directory, next) && !deadline.hasExpired()) {
        QTest::qWait(50);
    }
    EXPECT_TRUE(HasWindowOf(directory, next)) << "the lock of the killed display kept the next one from starting";
    next.terminate();
    ASSERT_TRUE(next.state() == QProcess::NotRunning || next.waitForFinished(HangMs()));
    EXPECT_EQ(next.exitCode(), 0);
    EXPECT_EQ(first.Boxes().size(), told);
    EXPECT_FALSE(fs::exists(first.home.Path() / "Kestrav.lock"));
}

// Each file that a settings file names, in another letter case than the file in the folder: the display
// starts without a box, reads the user's data and saves it over the file it found, so that after the end
// the folder holds exactly what it held (one file per name, holding the user's data).
TEST(NamesInAnyCase, EachFileIsFoundAndSavedOverWhereItIs)
{
    // The folder as the display leaves it after a run: every file in the form it writes.
    const Snapshot settled = SettledFolderWithData();
    ASSERT_FALSE(settled.empty());

    auto rename = [](const char* from, const char* to) {
        return [from, to](Snapshot& s) {
            ASSERT_EQ(s.count(from), 1u) << from;
            s[to] = s[from];
            s.erase(from);
        };
    };
    auto replace = [](const char* file, const char* from, const char* to) {
        return [file, from, to](Snapshot& s) {
            std::string& text = s[file];
            ASSERT_NE(text.find(from), std::string::npos) << from;
            text.replace(text.find(from), std::string(from).size(), to);
        };
    };
    struct Case {
        const char* What;
        std::function<void(Snapshot&)> Change;
    };
    const Case cases[] = {
        {"theater settings file", replace("Kestrav.ini", "MAP1=Korea.ini", "MAP1=KOREA.INI")},
        {"map picture", replace("Theaters/Korea.ini", "PIC=korea.png", "PIC=KOREA.PNG")},
        {"areas file", rename("Theaters/Korea_Areas.dat", "Theaters/korea_areas.DAT")},
        {"frequencies file", rename("Theaters/Korea_Frequencies.dat", "Theaters/KOREA_FREQUENCIES.DAT")},
        {"view presets file", rename("Theaters/Korea_ViewShort.dat", "Theaters/korea_VIEWSHORT.dat")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Snapshot folder = settled;
        c.Change(folder);
        KestravProcess run;
        Lay(folder, run.home.Path());
        EXPECT_EQ(RunAndEnd(run), 0);
        for (const PrompterLogRecord& box : run.Boxes()) {
            ADD_FAILURE() << "box \"" << box.Title.toStdString() << "\": " << box.Text.toStdString();
        }
        const Snapshot after = Take(run.home.Path());
        EXPECT_TRUE(after == folder) << Differences(folder, after);
    }
}

// A folder that holds one of these files under more than one name in different letter case (a file of an
// earlier version beside the user's, a folder merged from two systems): the display starts with one box
// that names each of them and says which one it reads and saves, and it reads and saves that one only, so
// that after the end the folder holds exactly what it held.
TEST(NamesInAnyCase, TwoNamesForOneFileAreToldAndTheOneNamedIsUsed)
{
    // The folder as the display leaves it after a run, with the user's data and without.
    const Snapshot settled = SettledFolderWithData();
    ASSERT_FALSE(settled.empty());
    KestravProcess bare;
    WriteProgramFolder(bare.home, SampleProgramSettings(), "0");
    ASSERT_EQ(RunAndEnd(bare), 0);
    const Snapshot empty = Take(bare.home.Path());

    // The file under name as the display writes it without the user's data.
    auto emptyAs = [&empty, &settled](const char* file, const char* name) {
        return [&empty, &settled, file, name](Snapshot& s) {
            ASSERT_EQ(empty.count(file), 1u) << file;
            ASSERT_NE(empty.at(file), settled.at(file)) << file;
            s[name] = empty.at(file);
        };
    };
    struct Case {
        const char* What;
        std::vector<std::function<void(Snapshot&)>> Changes;
        const char* Used;
        std::vector<const char*> LeftAside;
    };
    const Case cases[] = {
        {"areas file",
         {emptyAs("Theaters/Korea_Areas.dat", "Theaters/korea_areas.DAT")},
         "Theaters/Korea_Areas.dat",
         {"Theaters/korea_areas.DAT"}},
        {"frequencies file",
         {emptyAs("Theaters/Korea_Frequencies.dat", "Theaters/KOREA_FREQUENCIES.DAT")},
         "Theaters/Korea_Frequencies.dat",
         {"Theaters/KOREA_FREQUENCIES.DAT"}},
        {"view presets file",
         {emptyAs("Theaters/Korea_ViewShort.dat", "Theaters/korea_viewshort.dat")},
         "Theaters/Korea_ViewShort.dat",
         {"Theaters/korea_viewshort.dat"}},
        // None as written: the first in name order (upper case before lower) holds the user's areas.
        {"areas file, none named as written",
         {[](Snapshot& s) {
              s["Theaters/KOREA_AREAS.DAT"] = s.at("Theaters/Korea_Areas.dat");
              s.erase("Theaters/Korea_Areas.dat");
          },
          emptyAs("Theaters/Korea_Areas.dat", "Theaters/korea_areas.DAT"),
          emptyAs("Theaters/Korea_Areas.dat", "Theaters/korea_Areas.dat")},
         "Theaters/KOREA_AREAS.DAT",
         {"Theaters/korea_Areas.dat", "Theaters/korea_areas.DAT"}},
        // The settings file of a theater that is not the current one is read and saved too.
        {"theater settings file",
         {[](Snapshot& s) { s["Theaters/BALKANS.INI"] = s.at("Theaters/Korea.ini"); }},
         "Theaters/Balkans.ini",
         {"Theaters/BALKANS.INI"}},
        {"map picture",
         {[](Snapshot& s) { s["Theaters/Korea.png"] = s.at("Theaters/korea.png"); }},
         "Theaters/korea.png",
         {"Theaters/Korea.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Snapshot folder = settled;
        for (const auto& change : c.Changes) {
            change(folder);
        }
        KestravProcess run;
        Lay(folder, run.home.Path());
        EXPECT_EQ(RunAndEnd(run), 0);
        const Snapshot after = Take(run.home.Path());
        EXPECT_TRUE(after == folder) << Differences(folder, after);
        const std::vector<PrompterLogRecord> boxes = run.Boxes();
        EXPECT_EQ(boxes.size(), 1u);
        if (boxes.size() != 1) {
            continue;
        }
        const std::string text = boxes[0].Text.toStdString();
        auto quoted = [&run](const char* name) { return std::string("\"") + (run.home.Path() / name).string() + "\""; };
        EXPECT_NE(text.find("In use: " + quoted(c.Used)), std::string::npos) << text;
        const std::size_t aside = text.find("Left aside");
        EXPECT_NE(aside, std::string::npos) << text;
        for (const char* other : c.LeftAside) {
            EXPECT_NE(text.find(quoted(other), aside), std::string::npos) << other << "\n" << text;
        }
    }
}
