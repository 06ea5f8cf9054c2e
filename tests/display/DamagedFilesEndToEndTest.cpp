// The real program meets damaged files in its program folder: each is told, and after the program ends the
// file's bytes are still there, in place or in the copy the box names, and no other file has changed.
#include "display/base/DebugFiles.h"
#include "display/shell/ShellRules.h"
#include "tests/display/FolderSnapshot.h"
#include "tests/display/KestravProcess.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/Waits.h"
#include "tools/simwriters/RadioFixtures.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QLockFile>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string WithHome(std::string text, const fs::path& home)
{
    for (std::size_t at; (at = text.find("{home}")) != std::string::npos;) {
        text.replace(at, 6, home.string());
    }
    return text;
}

std::string Cut(const std::string& text, const std::string& before)
{
    return text.substr(0, text.find(before));
}

const std::string Garbage = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x02\0", 20) + std::string(150, '\xE9');

struct Box {
    const char* Title;
    std::string Text; // "{home}" stands for the program folder
    bool AtExit = false;
};

// How a file is damaged: a function of its clean bytes, or a pipe or a folder in its place. Root reads a
// file of mode 000 all the same, so a file that cannot be read is a named pipe, which no reader may open (it
// would wait for a writer), and a folder stands in the way for the other kind.
struct Damage {
    enum class Kind { Bytes, Pipe, Folder };
    Kind What = Kind::Bytes;
    std::function<std::string(const std::string&)> Bytes;
};

Damage Bytes(std::function<std::string(const std::string&)> f)
{
    return {Damage::Kind::Bytes, std::move(f)};
}
const Damage Pipe{Damage::Kind::Pipe, {}};
const Damage Folder{Damage::Kind::Folder, {}};

struct Case {
    const char* File;
    const char* How;
    Damage Made;
    int ExitCode; // 0: the program runs and is ended by SIGTERM
    bool Copied;  // the damaged bytes are kept in File + ".damaged"; else in place
    std::vector<Box> Told;
    int EndCode = 0; // the exit code of the end that SIGTERM makes
};

const std::string MainError = "An error ocurred while loading the initialization files (Main). Please check these "
                              "files, or reinstall the program. The program will exit now...\n\n";
const std::string SettingsError = "An error ocurred while loading the initialization files (LoadSavedVars). Please "
                                  "check these files, or reinstall the program. The program will exit now...\n\n";

std::string Copied(const std::string& file, const std::string& fault)
{
    return "The file \"{home}/" + file + "\" does not read cleanly: " + fault +
           ".\nIt was read as far as it goes, and it will be saved again from what was read; the file as it was "
           "is kept as \"{home}/" +
           file + ".damaged\".";
}

std::string NotAFile(const std::string& file)
{
    return "\"{home}/" + file + "\" is not a file.";
}

// A program folder as the program leaves it after a clean run, with channels, folders and airfields of its
// own and a phonebook: made once, then laid anew for each case.
class DamagedFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        KestravProcess run;
        WriteProgramFolder(run.home, SampleProgramSettings(), "0");
        run.home.WriteFile("Theaters/Korea_Frequencies.dat", SampleFrequencies().Text());
        std::string defaults = "[UHF]\r\n";
        for (int n = 1; n <= 20; ++n) {
            defaults += "U_" + std::to_string(n) + "=" + std::to_string(225000 + 500 * n) + "\r\n";
        }
        run.home.WriteFile("DefFreq.ini", defaults + "[UI]\r\nF1=251000\r\nF2=252500\r\n");
        run.Start();
        FileWindowDirectory directory(run.home.RuntimeDir());
        ASSERT_TRUE(run.WaitForWindow(directory));
        run.process.terminate();
        ASSERT_EQ(run.WaitForExit(), 0);
        ASSERT_TRUE(run.Boxes().empty());
        settled_ = new Snapshot(Take(run.home.Path()));
    }
    static void TearDownTestSuite()
    {
        delete settled_;
        settled_ = nullptr;
    }

    // Runs the program on the settled folder damaged as c says and checks what it told and what it left.
    void Check(const Case& c)
    {
        SCOPED_TRACE(std::string(c.File) + ", " + c.How);
        ASSERT_NE(settled_, nullptr);
        KestravProcess run;
        Lay(*settled_, run.home.Path());
        const fs::path file = run.home.Path() / c.File;
        std::string damaged;
        switch (c.Made.What) {
        case Damage::Kind::Bytes:
            damaged = c.Made.Bytes(settled_->at(c.File));
            run.home.WriteFile(c.File, damaged);
            break;
        case Damage::Kind::Pipe:
            fs::remove(file);
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
            damaged = "<pipe>";
            break;
        case Damage::Kind::Folder:
            fs::remove(file);
            fs::create_directory(file);
            damaged = "<folder>";
            break;
        }
        const Snapshot before = Take(run.home.Path());

        run.Start();
        if (c.ExitCode == 0) {
            FileWindowDirectory directory(run.home.RuntimeDir());
            ASSERT_TRUE(run.WaitForWindow(directory)) << "the main window never appeared";
            const auto atStart = static_cast<std::size_t>(
                std::count_if(c.Told.begin(), c.Told.end(), [](const Box& b) { return !b.AtExit; }));
            QDeadlineTimer deadline(HangMs());
            while (run.Boxes().size() < atStart && !deadline.hasExpired()) {
                QTest::qWait(20);
            }
            run.process.terminate(); // SIGTERM: the orderly end, with every save
        }
        EXPECT_EQ(run.WaitForExit(), c.ExitCode == 0 ? c.EndCode : c.ExitCode);

        const std::vector<PrompterLogRecord> boxes = run.Boxes();
        ASSERT_EQ(boxes.size(), c.Told.size());
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // The end's own boxes do not wait for an answer when a signal ended the program: they are logged as
            // not shown.
            EXPECT_EQ(boxes[i].Kind, c.Told[i].AtExit ? "skipped" : "message");
            EXPECT_EQ(boxes[i].Title.toStdString(), c.Told[i].Title);
            EXPECT_EQ(boxes[i].Text.toStdString(), WithHome(c.Told[i].Text, run.home.Path()));
        }

        // The damaged bytes are where the box says; every other file is as it was.
        Snapshot after = Take(run.home.Path());
        Snapshot expected = before;
        if (c.Copied) {
            expected[std::string(c.File) + ".damaged"] = damaged;
            EXPECT_TRUE(fs::is_regular_file(file)) << "saved again from what was read";
            expected.erase(c.File);
            after.erase(c.File);
        }
        EXPECT_EQ(after, expected) << Differences(expected, after);
    }

    static Snapshot* settled_;
};

Snapshot* DamagedFiles::settled_ = nullptr;

} // namespace

TEST_F(DamagedFiles, ACleanFolderIsReadWithoutAWordAndWrittenBackAsItWas)
{
    Check({"Kestrav.ini", "clean", Bytes([](const std::string& s) { return s; }), 0, false, {}});
}

TEST_F(DamagedFiles, MainSettingsFile)
{
    const Case cases[] = {
        {"Kestrav.ini",
         "truncated: the phonebook lost",
         Bytes([](const std::string& s) { return Cut(s, "[CONNLIST1]"); }),
         0,
         true,
         {{"Error", Copied("Kestrav.ini", "the section [CONNLIST1] is missing")}}},
        {"Kestrav.ini",
         "garbage",
         Bytes([](const std::string&) { return Garbage; }),
         2,
         false,
         {{"Error", SettingsError + "In \"{home}/Kestrav.ini\", line 1 is neither a section nor a key."}}},
        {"Kestrav.ini",
         "empty",
         Bytes([](const std::string&) { return std::string(); }),
         4,
         false,
         {{"KestravS v2.0", "No Theaters are installed. Exiting now..."}}},
        {"Kestrav.ini", "unreadable", Pipe, 2, false, {{"Error", SettingsError + NotAFile("Kestrav.ini")}}},
        {"Kestrav.ini", "a folder in the way", Folder, 2, false, {{"Error", SettingsError + NotAFile("Kestrav.ini")}}},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

TEST_F(DamagedFiles, TheaterSettingsFile)
{
    const std::string noPicture = MainError + "The theater settings file \"{home}/Theaters/Korea.ini\" names no map "
                                              "picture that can be opened ([MAP] PIC \"\"); it does not read cleanly: ";
    const Case cases[] = {
        {"Theaters/Korea.ini",
         "truncated: the coordinates lost",
         Bytes([](const std::string& s) { return Cut(s, "COORDLAT="); }),
         0,
         true,
         {{"Error", Copied("Theaters/Korea.ini", "the key COORDLAT of [MAP] is missing")}}},
        {"Theaters/Korea.ini",
         "garbage",
         Bytes([](const std::string&) { return Garbage; }),
         1,
         false,
         {{"Error", noPicture + "line 1 is neither a section nor a key."}}},
        {"Theaters/Balkans.ini",
         "garbage, not the current theater",
         Bytes([](const std::string&) { return Garbage; }),
         0,
         true,
         {{"Error", Copied("Theaters/Balkans.ini", "line 1 is neither a section nor a key")}}},
        {"Theaters/Korea.ini",
         "empty",
         Bytes([](const std::string&) { return std::string(); }),
         1,
         false,
         {{"Error", noPicture + "the section [MAP] is missing."}}},
        {"Theaters/Korea.ini",
         "unreadable",
         Pipe,
         2,
         false,
         {{"Error", SettingsError + NotAFile("Theaters/Korea.ini")}}},
        {"Theaters/Korea.ini",
         "a folder in the way",
         Folder,
         2,
         false,
         {{"Error", SettingsError + NotAFile("Theaters/Korea.ini")}}},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

TEST_F(DamagedFiles, FrequenciesFile)
{
    const std::string file = "Theaters/Korea_Frequencies.dat";
    const std::vector<Box> unreadable = {
        {"Error", "The frequencies file \"Korea_Frequencies.dat\" cannot be read (\"{home}/" + file +
                      "\" is not a file).\nThe theater's frequencies start from the defaults; the file is kept as it "
                      "is, and changes to the frequencies are not saved."},
        {"Error",
         "Some data could not be saved; the previous files were kept.\nThe frequencies file {home}/" + file +
             " could not be read when the theater was loaded, so it was kept as it is (\"{home}/" + file +
             "\" is not a file).",
         true},
    };
    const Case cases[] = {
        {file.c_str(),
         "truncated: an airfield lost",
         Bytes([](const std::string& s) { return Cut(s, "[AIRFIELD_2]"); }),
         0,
         true,
         {{"Error", Copied(file, "the section [AIRFIELD_2] is missing")}}},
        {file.c_str(),
         "garbage",
         Bytes([](const std::string&) { return Garbage; }),
         0,
         true,
         {{"Error", Copied(file, "line 1 is neither a section nor a key")}}},
        {file.c_str(),
         "empty",
         Bytes([](const std::string&) { return std::string(); }),
         0,
         true,
         {{"Error", Copied(file, "the section [CUS_UHF] is missing")}}},
        // The end says that it could not save everything, in its box and in its exit code.
        {file.c_str(), "unreadable", Pipe, 0, false, unreadable, ExitNotSaved},
        {file.c_str(), "a folder in the way", Folder, 0, false, unreadable, ExitNotSaved},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

// Only read, never written: damaged content leaves the channel names empty; a file that cannot be read at
// all ends the start, and the box says which and why.
TEST_F(DamagedFiles, DefaultFrequenciesFile)
{
    const Case cases[] = {
        {"DefFreq.ini",
         "truncated",
         Bytes([](const std::string& s) { return s.substr(0, s.size() / 2); }),
         0,
         false,
         {}},
        {"DefFreq.ini", "garbage", Bytes([](const std::string&) { return Garbage; }), 0, false, {}},
        {"DefFreq.ini", "empty", Bytes([](const std::string&) { return std::string(); }), 0, false, {}},
        {"DefFreq.ini", "unreadable", Pipe, 1, false, {{"Error", MainError + NotAFile("DefFreq.ini")}}},
        {"DefFreq.ini", "a folder in the way", Folder, 1, false, {{"Error", MainError + NotAFile("DefFreq.ini")}}},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

// A map picture that no reader can read ends the start with a box that names it, and nothing is changed;
// a pipe in its place is not read (the read would wait for a writer for good).
TEST_F(DamagedFiles, MapPicture)
{
    const std::string told = MainError + "The picture \"{home}/Theaters/korea.png\" is not a file.";
    const Case cases[] = {
        {"Theaters/korea.png", "unreadable", Pipe, 1, false, {{"Error", told}}},
        {"Theaters/korea.png", "a folder in the way", Folder, 1, false, {{"Error", told}}},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

TEST_F(DamagedFiles, ViewPresetsFile)
{
    const std::string file = "Theaters/Korea_ViewShort.dat";
    auto unreadable = [&file] {
        return std::vector<Box>{{"Error", "The theater's view presets cannot be read: \"{home}/" + file +
                                              "\" is not a file.\nThe views start from the defaults; the file is "
                                              "kept as it is, and the views are not saved."}};
    };
    const Case cases[] = {
        {file.c_str(),
         "truncated",
         Bytes([](const std::string& s) { return s.substr(0, 150); }),
         0,
         true,
         {{"Error", Copied(file, "it holds 150 bytes, not 172")}}},
        {file.c_str(),
         "garbage",
         Bytes([](const std::string&) { return Garbage + "xx"; }),
         0,
         true,
         {{"Error", Copied(file, "it does not start with \"ViewShort File v3\"")}}},
        {file.c_str(),
         "empty",
         Bytes([](const std::string&) { return std::string(); }),
         0,
         true,
         {{"Error", Copied(file, "it holds 0 bytes, not 172")}}},
        {file.c_str(), "unreadable", Pipe, 0, false, unreadable()},
        {file.c_str(), "a folder in the way", Folder, 0, false, unreadable()},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

// The end's saves meet what a full disk does to them (a folder stands where a file is written, which makes
// the replacement fail as no room would): every old file stays; the failed save is told, naming the file, in
// the end's box (answered at once, another program having asked for the end), on the standard error and in the
// debug log; and the program ends with the code that says that not everything was saved.
TEST_F(DamagedFiles, ASaveThatFailsAtTheEndIsToldAndEndsWithItsOwnCode)
{
    for (const char* file : {"Kestrav.ini", "Theaters/Korea_Frequencies.dat"}) {
        SCOPED_TRACE(file);
        ASSERT_NE(settled_, nullptr);
        KestravProcess run;
        run.KeepErrors = true;
        Lay(*settled_, run.home.Path());
        // With the debug log on.
        std::string main = run.home.ReadFile("Kestrav.ini");
        const std::string off = "[DEBUG]\r\nLOG=0\r\n";
        const std::string::size_type at = main.find(off);
        ASSERT_NE(at, std::string::npos);
        run.home.WriteFile("Kestrav.ini", main.replace(at, off.size(), "[DEBUG]\r\nLOG=1\r\n"));
        run.Start();
        FileWindowDirectory directory(run.home.RuntimeDir());
        ASSERT_TRUE(run.WaitForWindow(directory));
        fs::remove(run.home.Path() / file);
        fs::create_directory(run.home.Path() / file);
        Snapshot before = Take(run.home.Path());

        run.process.terminate();
        EXPECT_EQ(run.WaitForExit(), ExitNotSaved);
        const std::string named = "\"" + (run.home.Path() / file).string() + "\"";
        EXPECT_NE(run.Errors().find(named), std::string::npos) << named;
        EXPECT_NE(run.home.ReadFile(DebugLogFileName).find(named), std::string::npos)
            << run.home.ReadFile(DebugLogFileName);
        const std::vector<PrompterLogRecord> boxes = run.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Kind, "skipped");
        EXPECT_TRUE(boxes[0].Text.startsWith("Some data could not be saved; the previous files were kept.\n"));
        EXPECT_TRUE(boxes[0].Text.contains(QString::fromStdString(named))) << boxes[0].Text.toStdString();

        // The log grows while the program runs, and the lock goes with it; every other file is as it was.
        Snapshot after = Take(run.home.Path());
        EXPECT_EQ(before.erase("Kestrav.lock"), 1u);
        before.erase(DebugLogFileName);
        after.erase(DebugLogFileName);
        EXPECT_EQ(after, before) << Differences(before, after);
    }
}

// A save cut off by a kill leaves its temporary file; the next start removes those of its own files. A start
// while another display runs from the folder is told and ends, and removes nothing: the other's save under
// way would lose its temporary file.
TEST_F(DamagedFiles, LeftoversOfCutOffSavesGoAtTheNextStart)
{
    const char* const ours[] = {"Kestrav.ini.tmp123456789-0-0", "Theaters/Korea.ini.tmp5-1-0",
                                "Theaters/Korea_Frequencies.dat.tmp77-3-1"};
    const char* const others[] = {"Dunmarle.ini.tmp123-0-0", "Theaters/notes.tmp", "TAPES/feed.tap.tmp1-2-3"};
    for (const bool alone : {false, true}) {
        SCOPED_TRACE(alone ? "alone" : "another display runs");
        KestravProcess run;
        Lay(*settled_, run.home.Path());
        for (const char* name : ours) {
            run.home.WriteFile(name, std::string(4000, 'x'));
        }
        for (const char* name : others) {
            run.home.WriteFile(name, "not the display's");
        }
        Snapshot expected = Take(run.home.Path());
        QLockFile other(QString::fromStdString((run.home.Path() / "Kestrav.lock").string()));
        if (!alone) {
            ASSERT_TRUE(other.tryLock(0));
        }

        run.Start();
        if (alone) {
            FileWindowDirectory directory(run.home.RuntimeDir());
            ASSERT_TRUE(run.WaitForWindow(directory));
            run.process.terminate();
        }
        EXPECT_EQ(run.WaitForExit(), 0);
        const auto boxes = run.Boxes();
        if (alone) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(boxes[0].Text.startsWith("Kestrav is already running from the folder"))
                << boxes[0].Text.toStdString();
        }
        other.unlock();
        if (alone) {
            for (const char* name : ours) {
                expected.erase(name);
            }
        }
        const Snapshot after = Take(run.home.Path());
        EXPECT_EQ(after, expected) << Differences(expected, after);
    }
}
