// The updater's start-up configuration, its text utilities and its file and folder utilities.
#include "common/AtomicFile.h"
#include "tests/support/TempHome.h"
#include "updater/core/UpdateFiles.h"
#include "updater/core/UpdaterConfig.h"
#include "updater/core/UrlText.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Copies the patterns into a vector, so that one EXPECT_EQ against a row's list checks their
// number, order and text together.
std::vector<std::string> Patterns(const UpdateConfig& config)
{
    return {config.AppWindowPatterns.begin(), config.AppWindowPatterns.end()};
}

// Each row is written as the "update.txt" of its own folder, read back, and compared in all four
// fields. The rows that leave a key out also fix what the caller then finds: an empty text,
// version 0.0.0 or an empty pattern list, with the outcome still Read.
TEST(UpdateConfigTest, ReadsTheFourKeysByTheFileRules)
{
    struct Case {
        const char* Name;
        std::string Bytes;
        std::string Application;
        ProductVersion Version;
        std::string Url;
        std::vector<std::string> Patterns;
    };
    const Case cases[] = {
        {"all keys",
         "APPLICATION=Kestrav\r\nVERSION=1.2.3\r\nURL=http://site/updates\r\nAPPWINDOWS=Kestrav v*|Dunmarle v*\r\n",
         "Kestrav",
         {1, 2, 3},
         "http://site/updates/",
         {"Kestrav v*", "Dunmarle v*"}},
        {"key case, tabs and blanks around the line, comments and empty lines",
         "# a comment\r\n\r\n   \r\n\tapplication=Kestrav Pro\t \r\n  # URL=http://no/\r\nUrl=http://x/\r\n",
         "Kestrav Pro",
         {0, 0, 0},
         "http://x/",
         {}},
        {"one number, then two: missing numbers are 0; the later key wins",
         "VERSION=7\r\nVERSION=4.5\r\n",
         "",
         {4, 5, 0},
         "",
         {}},
        {"four numbers: the fourth is ignored", "VERSION=1.2.3.4\r\n", "", {1, 2, 3}, "", {}},
        {"a value is cut at a second =", "URL=http://x/?a=b\r\n", "", {0, 0, 0}, "http://x/?a/", {}},
        {"a later APPWINDOWS replaces the list; the value keeps its case",
         "APPWINDOWS=A|B|C\r\nAPPWINDOWS=Kestrav V*\r\n",
         "",
         {0, 0, 0},
         "",
         {"Kestrav V*"}},
        {"other keys ignored, lines end in LF or CR", "DOCS=http://d\nMAIL=m@x\rAPPLICATION=K", "K", {0, 0, 0}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new folder and a new config for each row keep values from an earlier row out of the
        // fields this row expects to be empty.
        TempHome home;
        home.WriteFile("update.txt", c.Bytes);
        UpdateConfig config;
        const ConfigReadResult read = ReadUpdateConfig(home.Path(), config);
        // A failed read ends the whole test here, since the field checks below mean nothing
        // without a parsed file.
        ASSERT_EQ(read.Outcome, ConfigRead::Read) << read.Problem;
        EXPECT_EQ(config.ApplicationName, c.Application);
        EXPECT_EQ(config.InstalledVersion, c.Version);
        EXPECT_EQ(config.UpdateSiteUrl, c.Url);
        EXPECT_EQ(Patterns(config), c.Patterns);
    }
}

// A folder without "update.txt" has its own outcome, Missing, separate from Invalid, which stands
// for a file that is there but can't be used and comes with a Problem text.
TEST(UpdateConfigTest, MissingAndUnusableFiles)
{
    {
        TempHome home;
        UpdateConfig config;
        EXPECT_EQ(ReadUpdateConfig(home.Path(), config).Outcome, ConfigRead::Missing);
    }
    // Two kinds of bad line: a key without "=", and a version with a part that is empty, not a
    // number or too large. 99999999999 does not fit in 32 bits and must be refused, not wrapped to
    // some other version.
    const char* invalid[] = {"APPLICATION\r\n",  "VERSION=1.x.3\r\n", "VERSION=\r\n",
                             "VERSION=1..3\r\n", "URL\r\n",           "VERSION=99999999999\r\n"};
    for (const char* bytes : invalid) {
        SCOPED_TRACE(bytes);
        TempHome home;
        home.WriteFile("update.txt", std::string("APPLICATION=K\r\n") + bytes);
        UpdateConfig config;
        const ConfigReadResult read = ReadUpdateConfig(home.Path(), config);
        EXPECT_EQ(read.Outcome, ConfigRead::Invalid);
        EXPECT_NE(read.Problem.find("line 2"), std::string::npos) << read.Problem;
    }
}

TEST(UpdateConfigTest, VersionPageAndSilentCommandLine)
{
    UpdateConfig config;
    config.UpdateSiteUrl = "http://site/u/";
    config.ApplicationName = "Kestrav";
    // The page's address is the site URL, the application name and a fixed tail joined as they
    // are. The URL set by hand above therefore ends in the slash that ReadUpdateConfig would have
    // added.
    EXPECT_EQ(VersionPageUrl(config), "http://site/u/Kestrav/Version/Version.php");

    struct Case {
        std::vector<std::string> Arguments;
        bool Silent;
    };
    // "-s" counts as a whole word in exact letter case, wherever it stands, even between blanks
    // inside a single argument ("a -s b"). As part of a longer word, as in "-sx" or "--s", it does
    // not count.
    const Case cases[] = {
        {{"-s"}, true},  {{"x", "-s", "y"}, true}, {{"a -s b"}, true}, {{"-S"}, false},
        {{"/s"}, false}, {{"--s"}, false},         {{"-sx"}, false},   {{}, false},
    };
    for (const Case& c : cases) {
        // The message must not read Arguments[0] for the row without arguments, where no such
        // element exists.
        EXPECT_EQ(IsSilentCommandLine(c.Arguments), c.Silent) << (c.Arguments.empty() ? "" : c.Arguments[0]);
    }
}

// Blanks and tabs go from both ends before the comment check, so an indented "#" still makes the
// line empty. A "#" further in belongs to the value.
TEST(UpdaterTextTest, CleanConfigLine)
{
    EXPECT_EQ(CleanConfigLine("\tKEY=a b\t "), "KEY=a b");
    EXPECT_EQ(CleanConfigLine("  # KEY=a"), "");
    EXPECT_EQ(CleanConfigLine("KEY=#a"), "KEY=#a");
    EXPECT_EQ(CleanConfigLine(" \t "), "");
}

// The flag decides whether a backslash separates folders. Without it, "C:\\a\\b.txt" holds no
// separator and comes back whole. A path that ends in a slash gives an empty name, which callers
// have to expect.
TEST(UpdaterTextTest, FileNameOf)
{
    EXPECT_EQ(FileNameOf("/files/pkg.zupd", false), "pkg.zupd");
    EXPECT_EQ(FileNameOf("/files/", false), "");
    EXPECT_EQ(FileNameOf("pkg.zupd", false), "pkg.zupd");
    EXPECT_EQ(FileNameOf("C:\\a\\b.txt", true), "b.txt");
    EXPECT_EQ(FileNameOf("C:\\a\\b.txt", false), "C:\\a\\b.txt");
}

TEST(UpdateFilesTest, OnlyPlainNamesStayInTheFolder)
{
    const char* good[] = {"Kestrav.exe", "update.lst", "$name", "a b.txt", "pkg.zupd ", "...x", "\xe9t\xe9.ini"};
    for (const char* name : good) {
        EXPECT_TRUE(IsUpdateFileName(name)) << name;
    }
    // Names made only of dots and blanks are refused, while "...x" above passes because something
    // else follows the dots. The table holds std::string, not char pointers, for its last row: the
    // length 3 keeps the zero byte, where a pointer would end at "a", a good name.
    const std::string bad[] = {"",
                               ".",
                               "..",
                               "../x",
                               "a/b",
                               "a\\b",
                               "..\\x",
                               "C:x",
                               "x:y",
                               ".. ",
                               "...",
                               ". .",
                               "a\nb",
                               "\x01",
                               "/etc",
                               "\\\\h\\s",
                               std::string("a\0b", 3)};
    for (const std::string& name : bad) {
        EXPECT_FALSE(IsUpdateFileName(name)) << name;
    }
}

TEST(UpdateFilesTest, ResolveInFolderFindsAnotherLetterCase)
{
    TempHome home;
    home.WriteFile("KESTRAV.INI", "x");
    EXPECT_EQ(ResolveInFolder(home.Path(), "kestrav.ini"), home.Path() / "KESTRAV.INI");
    // With no match in any letter case, the name comes back as asked for, so a new file can be
    // created under it.
    EXPECT_EQ(ResolveInFolder(home.Path(), "new.ini"), home.Path() / "new.ini");
}

TEST(UpdateFilesTest, DeleteFolderRemovesEverythingButReadOnlyFiles)
{
    TempHome home;
    home.WriteFile("UpdateTemp/a.bin", "a");
    home.WriteFile("UpdateTemp/sub/b.bin", "b");
    fs::create_directories(home.Path() / "UpdateTemp" / "empty");
    EXPECT_TRUE(DeleteFolder(home.Path() / "UpdateTemp"));
    EXPECT_FALSE(fs::exists(home.Path() / "UpdateTemp"));
    // A folder that is already gone counts as a failure, not as a success with nothing to do.
    EXPECT_FALSE(DeleteFolder(home.Path() / "UpdateTemp"));

    home.WriteFile("Other/a.bin", "a");
    const auto locked = home.WriteFile("Other/sub/locked.bin", "l");
    // On Linux a file's own permissions do not prevent its removal; the folder's do. The file
    // stays only because DeleteFolder spares it, and the result is then false although the rest,
    // here "a.bin", is deleted.
    fs::permissions(locked, fs::perms::owner_read);
    EXPECT_FALSE(DeleteFolder(home.Path() / "Other"));
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_FALSE(fs::exists(home.Path() / "Other" / "a.bin"));
}

TEST(UpdateFilesTest, CopyIfDifferent)
{
    TempHome home;
    const auto source = home.WriteFile("UpdateTemp/Tool", "new");
    // The same file written in another letter case is not copied.
    EXPECT_TRUE(CopyIfDifferent(source, home.Path() / "updatetemp" / ".." / "UpdateTemp" / "TOOL").Ok());
    // The path to the target runs through "updatetemp", which does not exist. Making the target's
    // folders before seeing that both are the same file would have left it behind.
    EXPECT_FALSE(fs::exists(home.Path() / "updatetemp"));

    // A replaced executable stays executable; the copy has the new bytes.
    const auto target = home.WriteFile("Tool", "old");
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read);
    ASSERT_TRUE(CopyIfDifferent(source, target).Ok());
    EXPECT_EQ(home.ReadFile("Tool"), "new");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_all | fs::perms::group_read);

    // A failing write leaves the old file.
    home.WriteFile("Tool", "old");
    // The failure comes at the step that puts the new file in place, so the target must still hold
    // its old bytes up to that point.
    FailingFileWriter failing(FailingFileWriter::Step::Replace);
    EXPECT_FALSE(CopyIfDifferent(source, target, failing).Ok());
    EXPECT_EQ(home.ReadFile("Tool"), "old");
    EXPECT_FALSE(CopyIfDifferent(home.Path() / "missing", target).Ok());
}

// What copies cut off by a kill leave beside their targets goes at the next start, and nothing else: the
// leftovers are made by the real copy (a rename that never happens), the rest of the table are names near that
// form, the other programs' saves, and what lies below the folder or behind a link.
TEST(UpdateFilesTest, ACopysLeftoversGoAndNothingElse)
{
    // Writes the temporary file and, like a kill before the rename, never puts it in place.
    struct CutBeforeRename : FileWriter {
        // The default Status counts as success, so the copy believes the rename was done and
        // returns Ok, which the assertion in the loop below relies on.
        Status Replace(const fs::path&, const fs::path&) override { return {}; }
    } cut;
    TempHome home;
    const fs::path app = home.Path() / "app";
    const auto source = home.WriteFile("app/UpdateTemp/big.bin", std::string(3 << 20, 'n'));
    for (const char* name : {"big.bin", "$big.bin"}) {
        home.WriteFile("app/" + std::string(name), "old");
        ASSERT_TRUE(CopyIfDifferent(source, app / name, cut));
    }
    // The names are collected before the table's files are written, because rows such as
    // "big.bin.tmp12" begin with the same prefix and would be counted too.
    std::vector<fs::path> cutCopies;
    for (const fs::directory_entry& entry : fs::directory_iterator(app)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("big.bin.tmp") || name.starts_with("$big.bin.tmp")) {
            cutCopies.push_back(entry.path());
        }
    }
    ASSERT_EQ(cutCopies.size(), 2u);
    struct Case {
        const char* Name;
        bool Removed;
    };
    // A leftover is a non-empty name, then ".tmp" in small letters, then exactly three decimal
    // numbers joined by "-", and nothing after. The .ini files that other programs save are spared
    // although they fit this form, in any letter case.
    const Case cases[] = {
        {"Loader.lst.tmp12-0-0", true},
        {"Setup.ini.tmp1000000006-4294967295-4", true},
        {"Kestrav.ini.tmp1-2-3", false}, // the display's, which may be saving it now
        {"KESTRAV.INI.tmp1-2-3", false},
        {"Dunmarle.ini.tmp1-2-3", false}, // the server's
        {"common.ini.tmp1-2-3", false},   // both save it
        {"big.bin.tmp", false},
        {"big.bin.tmp12", false},
        {"big.bin.tmp12-3", false},
        {"big.bin.tmp12-3-4-5", false},
        {"big.bin.tmp12-3-x", false},
        {"big.bin.tmp-3-4", false},
        {"big.bin.tmp 12-3-4", false},
        {"big.bin.TMP12-3-4", false},
        {"big.bin.tmp12-3-4.bak", false},
        {"big.bin.tmp12_3_4", false},
        {".tmp12-3-4", false},
        {"Theaters/Korea.ini.tmp1-2-3", false}, // below the folder
    };
    for (const Case& c : cases) {
        home.WriteFile("app/" + std::string(c.Name), "bytes");
    }
    // These fit the form by name but are not plain files in the folder: a directory, a link to a
    // file, and a link to a folder that holds a fitting name.
    fs::create_directories(app / "Folder.tmp1-2-3");
    const auto outside = home.WriteFile("outside/x.bin.tmp1-2-3", "not the updater's");
    fs::create_symlink(outside, app / "x.bin.tmp1-2-3");
    fs::create_directory_symlink(home.Path() / "outside", app / "Linked");

    // Four are removed: the two cut copies and the two rows marked true.
    EXPECT_EQ(RemoveCopyLeftovers(app), 4);
    for (const fs::path& copy : cutCopies) {
        EXPECT_FALSE(fs::exists(copy)) << copy;
    }
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(app / c.Name), !c.Removed) << c.Name;
    }
    EXPECT_TRUE(fs::is_directory(app / "Folder.tmp1-2-3"));
    EXPECT_TRUE(fs::is_symlink(app / "x.bin.tmp1-2-3"));
    EXPECT_EQ(home.ReadFile("outside/x.bin.tmp1-2-3"), "not the updater's");
    EXPECT_EQ(home.ReadFile("app/big.bin"), "old");
    EXPECT_EQ(home.ReadFile("app/$big.bin"), "old");
    // A missing folder gives 0 and no exception.
    EXPECT_EQ(RemoveCopyLeftovers(home.Path() / "missing"), 0);
}

} // namespace
