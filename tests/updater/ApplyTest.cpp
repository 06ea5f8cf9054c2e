// Applying packages made by the independent packer to a program folder in a temporary folder.
#include "appkit/Clock.h"
#include "appkit/LogPrompter.h"
#include "appkit/ScriptedPrompter.h"
#include "common/AtomicFile.h"
#include "common/IniDocument.h"
#include "common/Registry.h"
#include "common/RegistryMemoryStore.h"
#include "platform/sys/WineRegistry.h"
#include "tests/support/TempHome.h"
#include "tests/support/UpdatePackageWriter.h"
#include "tests/updater/FullDiskWriter.h"
#include "updater/core/ApplyUpdate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;

// Everything in the program folder but the log and the work folder, with its bytes.
std::map<std::string, std::string> Snapshot(const TempHome& home)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home.Path())) {
        // Paths are kept relative and with forward slashes, so a snapshot key such as
        // held.dll/inside compares equal to the plain names the tests write.
        const std::string relative = fs::relative(entry.path(), home.Path()).generic_string();
        // Calling rfind with position 0 tests for a prefix. This drops UpdateTemp with what lies
        // below it, and also any entry whose name begins with "run", so a test that compares
        // snapshots must not rely on a file named like that.
        if (relative == "Update.log" || relative.rfind("UpdateTemp", 0) == 0 || relative.rfind("run", 0) == 0) {
            continue;
        }
        // Folders get a marker instead of bytes, so a folder that appears or disappears makes two
        // snapshots differ as well.
        files[relative] = entry.is_regular_file() ? home.ReadFile(relative) : "<folder>";
    }
    return files;
}

// A writer whose replacements of the given files fail, as when the running program holds them.
class InUseWriter : public FileWriter {
public:
    explicit InUseWriter(std::set<fs::path> files) : files_(std::move(files)) {}
    Status Replace(const fs::path& from, const fs::path& to) override
    {
        // The target is matched by its full path. With home/kestrav in the set, replacing kestrav
        // fails while storing the same bytes as $kestrav still goes through to the real writer.
        if (files_.contains(to)) {
            // The source goes away although the replacement fails, so the caller cannot pick the
            // new bytes up from there for its second attempt under another name.
            fs::remove(from);
            return Status::Fail("The process cannot access the file because it is being used by another process.");
        }
        return FileWriter::Replace(from, to);
    }

private:
    std::set<fs::path> files_;
};

// Fixture that holds what ApplyUpdate needs from outside: folder, clock, answers, registry and
// configuration. A test changes the members first and then calls Apply, which reads them at that
// moment.
struct Applying : ::testing::Test {
    TempHome home;
    ManualClock clock;
    ScriptedPrompter prompts;
    MemoryRegistryStore memoryRegistry;
    // A pointer rather than the store itself, so that a test can put another store in its place
    // before calling Apply.
    RegistryStore* registry = &memoryRegistry;
    UpdateConfig config;
    // Paths handed to the read-me callback, in order of the calls. Nothing is opened on the
    // screen.
    std::vector<fs::path> readmes;
    UpdateMode mode = UpdateMode::Patch;

    Applying()
    {
        config.ApplicationName = "Kestrav";
        // The version that the VERSION lines are measured against: 2.0.3 is an upgrade, while
        // 2.0.1 counts as a downgrade and brings up a question.
        config.InstalledVersion = {2, 0, 2};
        // A fixed time makes the log predictable to the byte. It is printed with the day first, as
        // 07/03/2024 09:05.
        clock.SetNow(QDateTime(QDate(2024, 3, 7), QTime(9, 5)));
        fs::create_directories(home.Path() / "UpdateTemp");
    }

    // Packs the files, with the given faults, into UpdateTemp/patch.zupd and runs the update on
    // it. Repeated calls within a test use the same package name and program folder, and the log
    // keeps growing, so a loop has to reset whatever it wants to check afresh. Without an
    // answering prompter the questions go to prompts.
    ApplyResult Apply(const std::vector<PackageFile>& files, const PackageFaults& faults = {},
                      Prompter* answering = nullptr)
    {
        const auto package = home.WriteFile("UpdateTemp/patch.zupd", UpdatePackage(files, faults));
        // The context is filled by position, so these values must stay in the order of the fields
        // of ApplyContext.
        const ApplyContext context{home.Path(),
                                   home.Path() / "UpdateTemp",
                                   config,
                                   mode,
                                   answering != nullptr ? *answering : prompts,
                                   clock,
                                   *registry,
                                   [this](const fs::path& file) -> Status {
                                       // Stands in for showing a read-me: a missing file gives a
                                       // failed status, an existing one is noted in readmes, and
                                       // the empty status means success.
                                       if (!fs::exists(file)) {
                                           return Status::Fail("no such file");
                                       }
                                       readmes.push_back(file);
                                       return {};
                                   }};
        return ApplyUpdate(context, package);
    }

    std::string Log() const { return home.ReadFile("Update.log"); }
    // Joins title and text of the boxes as "Title | Text" so that one comparison covers both. It
    // reads prompts alone, so boxes answered by another prompter passed to Apply do not appear
    // here.
    std::vector<QString> Boxes() const
    {
        std::vector<QString> texts;
        for (const PromptRecord& r : prompts.Calls()) {
            texts.push_back(r.Title + " | " + r.Text);
        }
        return texts;
    }
};

TEST_F(Applying, RunsEveryCommandAndLogsIt)
{
    // The earlier text has to survive at the head of the log, which shows that a run appends.
    home.WriteFile("Update.log", "earlier run\r\n");
    const auto tool = home.WriteFile("kestrav", "old program");
    // Replacing the program must keep its permission bits. Without the execute bit the new program
    // could not be started.
    fs::permissions(tool, fs::perms::owner_all);
    home.WriteFile("old.dll", "x");
    home.WriteFile("Loader.lst", "$stale\r\n");
    home.WriteFile("readme.txt", "read me");
    const std::string program = "new program";
    const std::string extra = "extra file";
    // The list is untidy on purpose: an empty line, spaces around a command in lower case, a
    // second star inside a MSG text, an unknown command and a line without a star. The
    // expectations below fix how the parser treats them.
    const std::string list = "VERSION*2.0.3\r\n" + CopyLine("kestrav", program) + "\r\n" +
                             CopyLine("extra.dat", extra) +
                             "\r\n\r\n  delete*old.dll  \r\nMSG*Hello * there\r\nREADME*readme.txt\r\n"
                             "ADDTOINI*Kestrav.ini+GENERAL+newkey+ some value\r\n"
                             "HKLM_SZ*SOFTWARE\\Tarnbel+Path+C:\\Games\r\nHKCU_DW*Software\\Tarnbel+Count+42\r\n"
                             "UNKNOWN*whatever\r\nnofields\r\n";
    const ApplyResult result =
        Apply({{"update.lst", list}, {"kestrav", program}, {"extra.dat", extra}, {"readme.txt", "new readme"}});
    ASSERT_EQ(result.What, ApplyResult::Outcome::HandOver) << (result.Error ? result.Error->Description : "");
    EXPECT_FALSE(result.Error);
    // Twelve lines give ten entries: the empty line and "nofields", which has no star, are
    // dropped, while UNKNOWN is counted although it does nothing.
    EXPECT_EQ(result.Entries.Count(), 10u);
    // Entries are counted from 1: VERSION is entry 1, so the first COPY is entry 2. A COPY fills
    // the name and digest fields, other commands the last one.
    EXPECT_EQ(result.Entries[2], (UpdateListEntry{"COPY", "kestrav", Md5Upper(program), ""}));
    // The command is trimmed and raised to upper case, the file name keeps its case.
    EXPECT_EQ(result.Entries[4], (UpdateListEntry{"DELETE", "", "", "old.dll"}));
    // The text ends at the second star and is trimmed: "Hello * there" becomes "Hello".
    EXPECT_EQ(result.Entries[5], (UpdateListEntry{"MSG", "", "", "Hello"}));

    EXPECT_EQ(home.ReadFile("kestrav"), program);
    EXPECT_EQ(fs::status(tool).permissions(), fs::perms::owner_all);
    EXPECT_EQ(home.ReadFile("extra.dat"), extra);
    EXPECT_FALSE(fs::exists(home.Path() / "old.dll"));
    EXPECT_FALSE(fs::exists(home.Path() / "Loader.lst")); // nothing pending: the stale list goes
    EXPECT_EQ(home.ReadFile("readme.txt"), "read me");    // README shows a file, it does not copy it
    ASSERT_EQ(readmes.size(), 1u);
    EXPECT_EQ(readmes[0], home.Path() / "readme.txt");
    // The key is written in upper case, whereas the blank before the value is kept, unlike the
    // blanks around a command.
    EXPECT_EQ(home.ReadFile("Kestrav.ini"), "[GENERAL]\r\nNEWKEY= some value\r\n");

    // Reads back through a registry object over the same memory store that Apply wrote to. The
    // second value must come back as a 32-bit number, not as the text "42".
    cRegistry reg(memoryRegistry, "test");
    EXPECT_EQ(RegVariantText(reg.ValueEx(HkeyLocalMachine, "SOFTWARE\\Tarnbel", "Path", RegSz, {})), "C:\\Games");
    EXPECT_EQ(reg.ValueEx(HkeyCurrentUser, "Software\\Tarnbel", "Count", RegDword, {}), RegVariant(std::int32_t{42}));

    // One box only, that of MSG: going from 2.0.2 to 2.0.3 asks nothing.
    ASSERT_EQ(prompts.Calls().size(), 1u);
    EXPECT_EQ(prompts.Calls()[0].Title, "Pellwick");
    EXPECT_EQ(prompts.Calls()[0].Text, "Hello");
    EXPECT_EQ(prompts.Calls()[0].Buttons, MsgButtons::Ok);

    const std::string t = "<07/03/2024 09:05> ";
    const std::string base = home.Path().string() + "/";
    // The whole log is compared, so its order counts: the files are validated before the first
    // command runs. ADDTOINI and UNKNOWN leave no line, and adding a log line anywhere on this
    // path breaks the test.
    EXPECT_EQ(Log(), "earlier run\r\n\r\n\r\nUpdate Started at 07/03/2024 09:05\r\nUpgrading Kestrav from v2.0.2\r\n" +
                         t + "Opened " + base + "UpdateTemp/uncompressed.bin\r\n" + t + "Extracted " + base +
                         "UpdateTemp/patch.zupd. Code:0\r\n" + t +
                         "Version information found. Upgrade Package version is 2.0.3.\r\n" + t +
                         "Read 10 entries from file list.\r\n" + t + "All files validated.\r\n" + t + "Copied file " +
                         base + "kestrav\r\n" + t + "Copied file " + base + "extra.dat\r\n" + t + "File deleted " +
                         base + "old.dll\r\n" + t + "Executed command MSG with param: Hello\r\n" + t +
                         "Executed command README with param: readme.txt\r\n" + t +
                         "Registry key HKEY_LOCAL_MACHINE\\SOFTWARE\\TarnbelPath set to C:\\Games\r\n" + t +
                         "Registry key HKEY_CURRENT_USER\\Software\\TarnbelCount set to 42\r\n");
}

TEST_F(Applying, FilesInUseAreLeftToTheLoader)
{
    home.WriteFile("kestrav", "old program");
    home.WriteFile("dunmarle", "old server");
    // A folder that is not empty cannot be removed by a plain delete, so DELETE fails here without
    // needing a special writer.
    fs::create_directories(home.Path() / "held.dll" / "inside"); // cannot be deleted as a file
    const std::string program = "new program";
    const std::string server = "new server";
    const std::string list = CopyLine("kestrav", program) + "\r\n" + CopyLine("dunmarle", server) +
                             "\r\nDELETE*held.dll\r\nDELETE*missing.dll\r\n";
    InUseWriter inUse({home.Path() / "kestrav"});
    // Apply is not given a writer, so the override is what makes the update use inUse. It is
    // declared after inUse and is therefore destroyed before it.
    FileWriterOverride writer(inUse);
    const ApplyResult result = Apply({{"update.lst", list}, {"kestrav", program}, {"dunmarle", server}});
    ASSERT_EQ(result.What, ApplyResult::Outcome::HandOver);
    EXPECT_EQ(home.ReadFile("kestrav"), "old program");
    EXPECT_EQ(home.ReadFile("$kestrav"), program);
    EXPECT_EQ(home.ReadFile("dunmarle"), server);
    // "$" marks a new file stored beside the one in use, "%" a file still to be deleted. A file
    // that does not exist is listed for deletion too. The lines keep the order of the commands,
    // and the same names come back in Pending.
    EXPECT_EQ(home.ReadFile("Loader.lst"), "$kestrav\r\n%held.dll\r\n%missing.dll\r\n");
    EXPECT_EQ((std::vector<std::string>{result.Pending.begin(), result.Pending.end()}),
              (std::vector<std::string>{"$kestrav", "%held.dll", "%missing.dll"}));
    const std::string log = Log();
    for (const char* line :
         {"> kestrav file was added for later copy.\r\n", "> held.dll file was added for later delete.\r\n",
          "> missing.dll file was added for later delete.\r\n",
          "> Files are marked for deletion/rename. Writing them down for the loader\r\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

// g++ 12 at -O3 warns falsely (-Wmaybe-uninitialized) that the digests of the table's faults (optional
// strings) may be destroyed uninitialized, whichever way the table's faults are written; clang has no such
// warning and would refuse the unknown name.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Runs a table of bad packages against one folder. Whatever the reason for the stop, the folder
// must stay as it was, and the log and the last box must name the reason.
TEST_F(Applying, StopsWithNothingChanged)
{
    const std::string data = "payload";
    const std::string copy = CopyLine("kestrav", data);
    // LogLine is searched for as a part of the log. Box is the last box as Boxes() joins it, and
    // an empty Box means that no box may appear at all.
    struct Case {
        const char* Name;
        std::vector<PackageFile> Files;
        PackageFaults Faults;
        std::vector<MsgResult> Answers;
        std::string LogLine;
        QString Box;
    };
    const QString failed = "Error | The patch failed to apply, propably due to a bad download or an invalid update "
                           "file. Try again...";
    const QString corrupted = "Error. | Download Files Corrupted... Update is canceled...";
    // In many cases a good COPY comes before the bad line. If names, digests or the version were
    // checked only when their command runs, kestrav would already hold "payload" by then and the
    // snapshot would differ. The file number in the digest errors counts entries, not files: after
    // "MSG*hi" the only COPY is reported as number 2.
    const Case cases[] = {
        {"package digest differs",
         {{"update.lst", copy}, {"kestrav", data}},
         {.Digest = Md5Upper("x")},
         {},
         "Extracted " + (home.Path() / "UpdateTemp/patch.zupd").string() + ". Code:200",
         failed},
        {"damaged stream", {{"update.lst", copy}, {"kestrav", data}}, {.DamageStream = true}, {}, ". Code:-3", failed},
        {"no update.lst",
         {{"kestrav", data}},
         {},
         {},
         "Could not find update.lst or bad decompress. Aborting...",
         failed},
        {"a file differs from its digest",
         {{"update.lst", "MSG*hi\r\n" + CopyLine("kestrav", "other")}, {"kestrav", data}},
         {},
         {},
         "Error MD5 hash at filenumber 2.",
         corrupted},
        {"a copied file is missing",
         {{"update.lst", copy + "\r\n" + CopyLine("gone", "x")}, {"kestrav", data}},
         {},
         {},
         "Error MD5 hash at filenumber 2.",
         corrupted},
        {"a digest in lower case",
         {{"update.lst", "COPY*kestrav*" + QString::fromStdString(Md5Upper(data)).toLower().toStdString()},
          {"kestrav", data}},
         {},
         {},
         "Error MD5 hash at filenumber 1.",
         corrupted},
        {"downgrade refused after a COPY line",
         {{"update.lst", copy + "\r\nVERSION*2.0.1"}, {"kestrav", data}},
         {},
         {MsgResult::No},
         "User Aborted update.",
         "Confirm. | The version you are trying to install is lower than the current one. Are you sure that you want "
         "to downgrade the program (it might stop working properly)?"},
        {"COPY leaving the folder",
         {{"update.lst", "MSG*a\r\nCOPY*../kestrav*" + Md5Upper(data)}, {"kestrav", data}},
         {},
         {},
         "An error occurred. Err number 52 with description: Bad file name or number: COPY on line 2",
         ""},
        {"DELETE leaving the folder",
         {{"update.lst", copy + "\r\nDELETE*..\\other"}, {"kestrav", data}},
         {},
         {},
         "An error occurred. Err number 52 with description: Bad file name or number: DELETE on line 2",
         ""},
        {"README in a sub folder",
         {{"update.lst", copy + "\r\nREADME*docs/readme.txt"}, {"kestrav", data}},
         {},
         {},
         "Err number 52",
         ""},
        {"ADDTOINI outside",
         {{"update.lst", copy + "\r\nADDTOINI*/etc/x.ini+A+B+C"}, {"kestrav", data}},
         {},
         {},
         "Err number 52",
         ""},
        {"COPY without digest",
         {{"update.lst", copy + "\r\nCOPY*kestrav"}, {"kestrav", data}},
         {},
         {},
         "An error occurred. Err number 9 with description: Subscript out of range: the COPY on line 2 has no digest",
         ""},
        {"VERSION of two numbers",
         {{"update.lst", copy + "\r\nVERSION*3.1"}, {"kestrav", data}},
         {},
         {},
         "Err number 9",
         ""},
        {"a package name leaving the folder",
         {{"update.lst", copy}, {"kestrav", data}, {"../kestrav", data}},
         {},
         {},
         "Err number 52",
         ""},
    };
    home.WriteFile("kestrav", "old");
    // A stop must also leave the loader's old list alone; the snapshot includes it.
    home.WriteFile("Loader.lst", "$stale\r\n");
    // Taken once for the whole table, which works because no case may change the folder. If one
    // case does change it, the cases after it fail too, so look at the first failure.
    const auto before = Snapshot(home);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The log is appended to, so without this a line from an earlier case could satisfy the
        // search.
        fs::remove(home.Path() / "Update.log");
        prompts.ClearCalls();
        for (MsgResult answer : c.Answers) {
            prompts.QueueMessage(answer);
        }
        const ApplyResult result = Apply(c.Files, c.Faults);
        EXPECT_EQ(result.What, ApplyResult::Outcome::Stopped);
        EXPECT_EQ(Snapshot(home), before);
        EXPECT_NE(Log().find(c.LogLine), std::string::npos) << Log();
        EXPECT_EQ(Boxes().empty() ? QString() : Boxes().back(), c.Box);
        // The snapshot sees only what lies inside the folder. This looks one level up, where
        // "../kestrav" would have landed.
        EXPECT_FALSE(fs::exists(home.Path() / "..") && fs::exists(home.Path().parent_path() / "kestrav"));
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Makes the update fail at different points after the checks and compares three accounts of it:
// the files on disk, the summary in the result and the end of the log.
TEST_F(Applying, AStopAfterAChangeSaysWhatWasChangedAndWhatNot)
{
    const std::string copyA = CopyLine("a.txt", "new a");
    const std::string copyB = CopyLine("b.txt", "new b");
    const std::string copyC = CopyLine("c.txt", "new c");
    const std::string threeCopies = copyA + "\r\n" + copyB + "\r\n" + copyC;
    const std::string partly = "The update stopped halfway: the installation is partly updated.";
    // Changed lists only differences from the folder before the run, with "<gone>" for a deleted
    // file. Summary must match line by line, and its first line also decides what PartlyUpdated
    // has to be.
    struct Case {
        const char* Name;
        std::string List;
        std::vector<std::string> Failing;           // files whose replacement fails
        std::map<std::string, std::string> Changed; // the files of the folder that differ afterwards
        std::string Error;
        std::vector<std::string> Summary;
    };
    // In the third case a.txt is only stored as $a.txt, old.dll is deleted, the answer No skips
    // c.txt, K.ini is written, and "twelve" stops the run before b.txt. So a.txt and b.txt count
    // as not replaced, while c.txt, which the user refused, is not mentioned. In the fourth, b.txt
    // is stored and a.txt and c.txt are replaced before writing Loader.lst fails.
    const Case cases[] = {
        {"the 2nd file can neither be replaced nor stored",
         threeCopies,
         {"b.txt", "$b.txt", "c.txt", "$c.txt"},
         {{"a.txt", "new a"}},
         "Path/File access error: b.txt not replaced (No space left on device), nor stored as $b.txt "
         "(No space left on device)",
         {partly, "Files already replaced: a.txt", "Files not replaced: b.txt, c.txt"}},
        {"the 1st file can neither be replaced nor stored",
         threeCopies,
         {"a.txt", "$a.txt", "b.txt", "$b.txt", "c.txt", "$c.txt"},
         {},
         "Path/File access error: a.txt not replaced (No space left on device), nor stored as $a.txt "
         "(No space left on device)",
         {NothingChangedLine}},
        {"an error after a stored copy, a delete and an ini entry",
         copyA + "\r\nDELETE*old.dll\r\nMSGYN*Go on?\r\n" + copyC +
             "\r\nADDTOINI*K.ini+S+K+V\r\nHKCU_DW*Software\\T+V+twelve\r\n" + copyB,
         {"a.txt"},
         {{"old.dll", "<gone>"}, {"K.ini", "[S]\r\nK=V\r\n"}},
         "Type mismatch: \"twelve\" is not a number",
         {partly, "Files not replaced: a.txt, b.txt", "Files already deleted: old.dll",
          "Settings already written: K.ini", "Settings not written: HKEY_CURRENT_USER\\Software\\T\\V"}},
        {"the loader's list cannot be written",
         threeCopies,
         {"b.txt", "Loader.lst"},
         {{"a.txt", "new a"}, {"c.txt", "new c"}},
         "Path/File access error: Could not write \"" + (home.Path() / "Loader.lst").string() +
             "\": No space left on device",
         {partly, "Files already replaced: a.txt, c.txt", "Files not replaced: b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            // The files start as "old a", "old b" and "old c", because an earlier case may have
            // replaced them.
            home.WriteFile(name, std::string("old ") + name[0]);
        }
        home.WriteFile("old.dll", "x");
        home.WriteFile("Loader.lst", "$stale\r\n");
        // One case creates K.ini. It has to go before the snapshot, or the next case would expect
        // it to be there.
        fs::remove(home.Path() / "K.ini");
        fs::remove(home.Path() / "Update.log");
        // The expected state starts from the folder before the run and takes over the differences
        // of the case. A leftover such as $b.txt is in neither, so it makes the comparison fail.
        std::map<std::string, std::string> expected = Snapshot(home);
        for (const auto& [name, bytes] : c.Changed) {
            if (bytes == "<gone>") {
                expected.erase(name);
            } else {
                expected[name] = bytes;
            }
        }
        std::set<fs::path> failing;
        for (const std::string& name : c.Failing) {
            failing.insert(home.Path() / name);
        }
        // Names are turned into full paths, as the writer compares targets. The override lasts for
        // this pass of the loop only, and the files above are laid down before it begins.
        FullDiskWriter full(failing);
        FileWriterOverride writer(full);
        prompts.ClearCalls();
        // Only the case with MSGYN asks. The answer is No in every pass, so one left unused by an
        // earlier case would change nothing.
        prompts.QueueMessage(MsgResult::No);
        const ApplyResult result =
            Apply({{"update.lst", c.List}, {"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}});

        EXPECT_EQ(result.What, ApplyResult::Outcome::Stopped);
        // Ends the test if there is no error, since the next line reads through it.
        ASSERT_TRUE(result.Error);
        EXPECT_EQ(result.Error->Description, c.Error);
        // No copy stored for a loader that is not started; the old list of the loader stays as it was.
        EXPECT_EQ(Snapshot(home), expected);
        EXPECT_EQ(result.Summary, c.Summary);
        // The flag and the first summary line must agree: the case where the first file fails
        // reports NothingChangedLine and must not be flagged.
        EXPECT_EQ(result.PartlyUpdated, c.Summary.front() == partly);
        // The log must end with exactly the error and the summary lines, each with its time.
        // Checking the end rather than searching also rules out anything written after them.
        std::string tail = "with description: " + c.Error + "\r\n";
        for (const std::string& line : c.Summary) {
            tail += "<07/03/2024 09:05> " + line + "\r\n";
        }
        EXPECT_TRUE(Log().ends_with(tail)) << Log();
    }
}

TEST_F(Applying, StoppingBeforeAChangeSaysNothingWasChanged)
{
    home.WriteFile("kestrav", "old");
    // The list carries the digest of "other" while the package holds "new", so validation stops at
    // entry 2, before any command has run.
    const ApplyResult result = Apply({{"update.lst", "MSG*a\r\n" + CopyLine("kestrav", "other")}, {"kestrav", "new"}});
    EXPECT_EQ(result.What, ApplyResult::Outcome::Stopped);
    EXPECT_FALSE(result.PartlyUpdated);
    EXPECT_EQ(result.Summary, std::vector<std::string>{NothingChangedLine});
    EXPECT_TRUE(Log().ends_with("> Error MD5 hash at filenumber 2.\r\n<07/03/2024 09:05> " +
                                std::string(NothingChangedLine) + "\r\n"))
        << Log();
}

TEST_F(Applying, VersionsCompareNumberByNumber)
{
    struct Case {
        ProductVersion Installed;
        const char* Package;
        bool Asked;
    };
    // Equal versions ask nothing. Compared as text, 2.10.5 would come before 2.9.40. Joined into
    // one number with weights 10000, 100 and 1, 2.999.999 would give 20000 + 99900 + 999 = 120899
    // and pass for newer than 3.0.0, which gives 30000. The numbers must therefore be compared one
    // after the other.
    const Case cases[] = {
        {{2, 0, 2}, "2.0.2", false},    {{2, 0, 2}, "2.0.1", true},      {{2, 9, 40}, "2.10.5", false},
        {{2, 10, 5}, "2.9.40", true},   {{1, 100, 0}, "1.99.999", true}, {{1, 99, 999}, "1.100.0", false},
        {{1, 2, 1000}, "1.3.0", false}, {{3, 0, 0}, "2.999.999", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Package);
        config.InstalledVersion = c.Installed;
        prompts.ClearCalls();
        // No answer is queued, and a package with nothing but a VERSION line is still a valid one.
        const ApplyResult result = Apply({{"update.lst", std::string("VERSION*") + c.Package}});
        EXPECT_EQ(result.What, ApplyResult::Outcome::HandOver); // a question answered Yes goes on
        EXPECT_EQ(prompts.Calls().size(), c.Asked ? 1u : 0u);
    }
}

TEST_F(Applying, MsgYnAnsweredNoSkipsTheNextCommand)
{
    home.WriteFile("kestrav", "old");
    prompts.QueueMessage(MsgResult::No);
    prompts.QueueMessage(MsgResult::No); // the last command: nothing left to skip
    const ApplyResult result =
        Apply({{"update.lst", "MSGYN*Replace the program?\r\n" + CopyLine("kestrav", "new") + "\r\nMSGYN*Last?"},
               {"kestrav", "new"}});
    // Refusing a step is not a stop: the update still finishes and hands over, just without that
    // COPY.
    ASSERT_EQ(result.What, ApplyResult::Outcome::HandOver);
    EXPECT_EQ(home.ReadFile("kestrav"), "old");
    EXPECT_NE(Log().find("> Answer was No, index was increased. Command COPY:  will not be executed\r\n"),
              std::string::npos);
    // Both questions were asked, so the first No skipped the COPY alone and not the MSGYN after
    // it.
    EXPECT_EQ(prompts.Calls().size(), 2u);
    EXPECT_EQ(prompts.Calls()[0].Buttons, MsgButtons::YesNo);
}

// Where nobody can answer, the updater's prompter takes the answer that changes nothing: a downgrade is refused
// before anything changes, and a step that a package lets the user refuse is skipped.
TEST_F(Applying, WhereNobodyCanAnswerNothingIsDowngradedAndNoStepThatMayBeRefusedRuns)
{
    LogPrompter nobody(LogPrompter::StandardError{}, LogPrompter::Answers::ChangeNothing);
    home.WriteFile("kestrav", "old");
    // The COPY stands before the VERSION line, yet kestrav must stay old: the downgrade question
    // is settled before the first command runs.
    const ApplyResult downgrade =
        Apply({{"update.lst", CopyLine("kestrav", "new") + "\r\nVERSION*2.0.1"}, {"kestrav", "new"}}, {}, &nobody);
    EXPECT_EQ(downgrade.What, ApplyResult::Outcome::Stopped);
    EXPECT_FALSE(downgrade.PartlyUpdated);
    EXPECT_EQ(home.ReadFile("kestrav"), "old");
    EXPECT_NE(Log().find("> User Aborted update.\r\n"), std::string::npos) << Log();

    // Runs on the same folder and log as above. The line searched for below cannot come from the
    // first run, whose list has no MSGYN.
    const ApplyResult refused =
        Apply({{"update.lst", "MSGYN*Replace the program?\r\n" + CopyLine("kestrav", "new")}, {"kestrav", "new"}}, {},
              &nobody);
    EXPECT_EQ(refused.What, ApplyResult::Outcome::HandOver);
    EXPECT_EQ(home.ReadFile("kestrav"), "old");
    EXPECT_NE(Log().find("> Answer was No, index was increased. Command COPY:  will not be executed\r\n"),
              std::string::npos)
        << Log();
}

// These errors show up only when the command runs. The COPY before it has already replaced
// kestrav, and the update does not roll that back.
TEST_F(Applying, ErrorsAfterTheChecksKeepWhatWasDone)
{
    struct Case {
        const char* Name;
        std::string Command;
        std::string LogLine;
    };
    // ADDTOINI needs four pieces divided by plus signs: file, section, key and value. "a.ini+S+K"
    // has three, which gives error 9, the same as a COPY without a digest.
    const Case cases[] = {
        {"a DWORD that is no number", "HKCU_DW*Software\\T+V+twelve",
         "An error occurred. Err number 13 with description: Type mismatch"},
        {"a missing read-me", "README*nothere.txt",
         "An error occurred. Err number 53 with description: File not found"},
        {"ADDTOINI with three pieces", "ADDTOINI*a.ini+S+K", "Err number 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both files are set again for each case, because the COPY replaces kestrav every time.
        // The log is not cleared, but the three error numbers differ, so a search cannot hit the
        // line of another case.
        home.WriteFile("kestrav", "old");
        home.WriteFile("Loader.lst", "$stale\r\n");
        const ApplyResult result = Apply(
            {{"update.lst", CopyLine("kestrav", "new") + "\r\n" + c.Command + "\r\nDELETE*x"}, {"kestrav", "new"}});
        EXPECT_EQ(result.What, ApplyResult::Outcome::Stopped);
        EXPECT_EQ(home.ReadFile("kestrav"), "new");
        EXPECT_EQ(home.ReadFile("Loader.lst"), "$stale\r\n"); // no hand-off: the list stays as it was
        EXPECT_NE(Log().find(c.LogLine), std::string::npos) << Log();
    }
}

TEST_F(Applying, ARegistryThatIsOnlyReadStopsTheUpdateWithItsError)
{
    WineRegistryStore wine(home.Path() / "prefix", [](const std::string&) {});
    // Points to a local object, which is fine as long as Apply is called only inside this test.
    registry = &wine;
    home.WriteFile("kestrav", "old");
    const ApplyResult result = Apply(
        {{"update.lst", CopyLine("kestrav", "new") + "\r\nHKLM_SZ*SOFTWARE\\Tarnbel+Path+C:\\x"}, {"kestrav", "new"}});
    EXPECT_EQ(result.What, ApplyResult::Outcome::Stopped);
    ASSERT_TRUE(result.Error);
    // The store's own error number must reach both the result and the log unchanged, and not be
    // turned into a general one.
    EXPECT_EQ(result.Error->Number, 26001);
    // The COPY stands before the registry line, so it was done before the error and stays done.
    EXPECT_EQ(home.ReadFile("kestrav"), "new");
    EXPECT_NE(Log().find("An error occurred. Err number 26001 with description: Failed to set registry value Key: '" +
                         std::to_string(HkeyLocalMachine) +
                         "',Section: 'SOFTWARE\\Tarnbel',Key: 'Path' to value: "
                         "'C:\\x'"),
              std::string::npos)
        << Log();
}

TEST_F(Applying, NamesInAnotherLetterCaseFindTheFile)
{
    // Three spellings meet here: KESTRAV.INI on disk, kestrav.ini in the list and Kestrav.ini in
    // the package. The list must find its file in the package and its target on disk, and the name
    // on disk is the one that stays.
    home.WriteFile("KESTRAV.INI", "old");
    const ApplyResult result = Apply({{"update.lst", CopyLine("kestrav.ini", "new")}, {"Kestrav.ini", "new"}});
    ASSERT_EQ(result.What, ApplyResult::Outcome::HandOver);
    EXPECT_EQ(home.ReadFile("KESTRAV.INI"), "new");
    // Holds only on a file system that tells upper from lower case. Elsewhere this name would find
    // KESTRAV.INI.
    EXPECT_FALSE(fs::exists(home.Path() / "kestrav.ini"));
}

TEST_F(Applying, OtherModesVerifyButRunNothing)
{
    // Has to be set before Apply, which passes the mode on in the context.
    mode = UpdateMode::MajorUpdate;
    home.WriteFile("kestrav", "old");
    const ApplyResult result = Apply({{"update.lst", CopyLine("kestrav", "new")}, {"kestrav", "new"}});
    // The digest is right, so the package passes the checks. The outcome is Verified rather than
    // HandOver, and the COPY is not carried out.
    EXPECT_EQ(result.What, ApplyResult::Outcome::Verified);
    EXPECT_EQ(home.ReadFile("kestrav"), "old");
}

} // namespace
