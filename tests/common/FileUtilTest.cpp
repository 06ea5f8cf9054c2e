/*
 * Checks the path, folder, reading and replacing helpers against real files in a temporary home
 * folder. Program paths are Windows-1252 text with backslashes, while the file system side uses
 * fs::path, so the tests build their input with Text() or from home.Path() according to what the
 * helper takes. The tests that change the disk look at it afterwards as well as at the returned
 * status. The write and copy tests compare the whole folder listing, so a leftover temporary file
 * fails them, and they force errors by passing a FailingFileWriter in place of the default writer.
 */
#include "common/FileUtil.h"
#include "common/AtomicFile.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

class Files : public ::testing::Test {
protected:
    // The folder as Windows-1252 path text with "\" separators, as the system's own paths are written.
    std::string Text(const std::string& relative) const { return FromFsPath(home.Path()) + "\\" + relative; }

    // Lists the direct children of the home folder, files and folders alike, without descending.
    // The expected lists contain "run" although no test here creates it: it comes with the
    // temporary home.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(home.Path())) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator gives entries in no fixed order, so they are sorted before being
        // compared with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempHome home;
};

} // namespace

TEST_F(Files, ExistenceTestsTellFilesFromFolders)
{
    home.WriteFile("f.txt", "x");
    fs::create_directories(home.Path() / "d");
    struct Case {
        std::string path;
        bool file;
        bool folder;
    };
    const Case cases[] = {
        {"", false, false},
        {Text("f.txt"), true, false},
        {Text("f.txt\\"), true, false}, // one final "\" is dropped
        {Text("d"), false, true},
        {Text("d\\"), false, true},
        {Text("d/"), false, true},
        {Text("missing"), false, false},
        {Text("F.TXT"), false, false}, // the program's own files are matched exactly
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileExists(c.path), c.file) << c.path;
        EXPECT_EQ(FolderExists(c.path), c.folder) << c.path;
    }
}

TEST_F(Files, CreateFolderMakesOneLevelAndRefusesWhatExists)
{
    home.WriteFile("file", "x");
    struct Case {
        std::string path;
        bool expected;
    };
    // The order matters, because the cases share one folder: "new" succeeds the first time and is
    // refused the second time, when it already exists.
    const Case cases[] = {
        {Text("new"), true},      {Text("new"), false},     // exists now
        {Text("second\\"), true}, {Text("a\\b\\c"), false}, // the parent must exist
        {Text("file"), false},    {"", false},
        {Text("caf\xE9"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateFolder(c.path), c.expected) << c.path;
    }
    EXPECT_TRUE(fs::is_directory(home.Path() / "second"));
    // The byte E9 of the Windows-1252 path must arrive on disk as the character U+00E9, not as a
    // raw byte.
    EXPECT_TRUE(fs::is_directory(home.Path() / fs::path(u8"caf\u00e9")));
    EXPECT_TRUE(fs::is_regular_file(home.Path() / "file"));
}

TEST(FilePaths, NamesConvertBetweenWindows1252AndTheFileSystem)
{
    EXPECT_EQ(ToFsPath("Theaters\\Korea\\caf\xE9.ini"), fs::path(u8"Theaters/Korea/caf\u00e9.ini"));
    // The euro sign shows that the code page is Windows-1252 and not Latin-1: U+20AC becomes the
    // single byte 80.
    EXPECT_EQ(FromFsPath(fs::path(u8"caf\u00e9 \u20ac")), "caf\xE9 \x80");
    // A character outside Windows-1252 turns into "?", so such a name cannot be converted back to
    // the file it came from.
    EXPECT_EQ(FromFsPath(fs::path(u8"\u4e2d.txt")), "?.txt");

    struct Case {
        std::string name;
        bool plain;
    };
    // A plain name is one path component. Just the exact names "." and ".." are refused for their
    // dots, so "..a" passes. The NUL case needs its explicit length 3, since a bare literal would
    // end at the NUL and test the plain name "a".
    const Case cases[] = {
        {"Korea", true}, {"My Theater.ini", true},
        {"..a", true},   {"caf\xE9", true},
        {"", false},     {".", false},
        {"..", false},   {"a/b", false},
        {"a\\b", false}, {std::string("a\0b", 3), false},
        {"/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPlainName(c.name), c.plain) << c.name;
    }
}

TEST_F(Files, ReadWholeFileChecksTypeAndSize)
{
    home.WriteFile("ten", "0123456789");
    fs::create_directories(home.Path() / "dir");
    // The cap is inclusive: ten bytes pass with a cap of 10, and the first case below shows them
    // refused with a cap of 9.
    EXPECT_EQ(ReadWholeFile(home.Path() / "ten", 10).Value(), "0123456789");
    struct Case {
        const char* name;
        std::uintmax_t cap;
        const char* message;
    };
    const Case cases[] = {{"ten", 9, "too large"}, {"none", 100, "does not exist"}, {"dir", 100, "not a file"}};
    for (const Case& c : cases) {
        const auto r = ReadWholeFile(home.Path() / c.name, c.cap);
        ASSERT_FALSE(r.Ok()) << c.name;
        EXPECT_NE(r.Error().find(c.message), std::string::npos) << r.Error();
    }
}

TEST_F(Files, AtomicWriteReplacesTheWholeFile)
{
    const fs::path file = home.Path() / "data.bin";
    // The length 6 counts the five letters and the NUL, which must reach the file like any other
    // byte.
    ASSERT_TRUE(WriteFileAtomic(file, std::string("first\0", 6)).Ok());
    EXPECT_EQ(home.ReadFile("data.bin"), std::string("first\0", 6));
    ASSERT_TRUE(WriteFileAtomic(file, "2").Ok());
    EXPECT_EQ(home.ReadFile("data.bin"), "2");
    ASSERT_TRUE(WriteFileAtomic(file, "").Ok());
    EXPECT_EQ(fs::file_size(file), 0u);
    // Three writes leave just the target beside "run", so their temporary files are gone.
    EXPECT_EQ(Names(), (std::vector<std::string>{"data.bin", "run"}));
}

TEST_F(Files, AFailedAtomicWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    home.WriteFile("keep.txt", "old");
    // The inner folder gives the target some content, so the check at the end can tell that the
    // folder was left whole and not replaced.
    fs::create_directories(home.Path() / "folder.txt" / "inner");
    FailingFileWriter failWrite(FailingFileWriter::Step::Write);
    FailingFileWriter failReplace(FailingFileWriter::Step::Replace);
    struct Case {
        fs::path target;
        FileWriter* writer;
        const char* message;
    };
    // The first two cases fail inside the injected writer, before or at the replacing step. The
    // last two use the real writer and fail because of the target: one is a folder, the other lies
    // in a folder that does not exist.
    const Case cases[] = {
        {home.Path() / "keep.txt", &failWrite, "Injected write failure"},
        {home.Path() / "keep.txt", &failReplace, "Injected write failure"},
        {home.Path() / "folder.txt", &DefaultFileWriter(), "folder"},
        {home.Path() / "missing" / "x.txt", &DefaultFileWriter(), "x.txt"},
    };
    for (const Case& c : cases) {
        const Status s = WriteFileAtomic(c.target, "new", *c.writer);
        ASSERT_FALSE(s.Ok()) << c.target;
        EXPECT_NE(s.Error().find(c.message), std::string::npos) << s.Error();
        // Whatever the cause, the message must also name the target file, so that a user can tell
        // which file was not saved.
        EXPECT_NE(s.Error().find(FromFsPath(c.target.filename())), std::string::npos) << s.Error();
    }
    EXPECT_EQ(home.ReadFile("keep.txt"), "old");
    EXPECT_TRUE(fs::is_directory(home.Path() / "folder.txt" / "inner"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder.txt", "keep.txt", "run"}));
}

// A copy a block at a time: between the blocks (where a program lets its events run) the target is still the
// old file and the new bytes grow in a temporary file beside it; afterwards the target is the whole source. A
// failure at any point keeps the old file and leaves no temporary file.
TEST_F(Files, ABlockCopyReplacesTheFileOnlyOnceItIsWhole)
{
    // Has to equal the block size CopyFileAtomic works with, because the sizes expected below are
    // multiples of it.
    constexpr std::size_t Block = std::size_t{1} << 20;
    // Three full blocks and a rest of 5 bytes give three pauses, after blocks one, two and three.
    // No pause follows the rest.
    std::string source(Block * 3 + 5, '\0');
    for (std::size_t i = 0; i < source.size(); ++i) {
        // The i / 7 term keeps the blocks different: bytes one block apart differ by 36 or 37
        // modulo 256, so a repeated or swapped block would show in the comparison.
        source[i] = static_cast<char>(i * 131 + i / 7);
    }
    home.WriteFile("source.bin", source);
    home.WriteFile("target.bin", "old");
    std::vector<std::uintmax_t> growing;
    const auto between = [&] {
        EXPECT_EQ(home.ReadFile("target.bin"), "old");
        for (const std::string& name : Names()) {
            // rfind with position 0 is a "starts with" test. The final dot leaves out target.bin
            // itself and matches the temporary file, whose name is the target's name with a
            // suffix. Its size on disk is read here, so a block must have been handed to the
            // system before the callback runs.
            if (name.rfind("target.bin.", 0) == 0) {
                growing.push_back(fs::file_size(home.Path() / name));
            }
        }
    };
    ASSERT_TRUE(CopyFileAtomic(home.Path() / "source.bin", home.Path() / "target.bin", between).Ok());
    EXPECT_EQ(growing, (std::vector<std::uintmax_t>{Block, 2 * Block, 3 * Block}));
    // Compared inside EXPECT_TRUE, so that a failure does not print two strings of 3 MiB.
    EXPECT_TRUE(home.ReadFile("target.bin") == source);
    EXPECT_EQ(Names(), (std::vector<std::string>{"run", "source.bin", "target.bin"}));

    // The successful copy replaced the target, so the old content is put back before the failing
    // cases run.
    home.WriteFile("target.bin", "old");
    fs::create_directories(home.Path() / "folder.bin" / "inner");
    FailingFileWriter failReplace(FailingFileWriter::Step::Replace);
    struct Case {
        fs::path Source;
        fs::path Target;
        FileWriter* Writer;
        const char* Message;
    };
    const Case cases[] = {
        {home.Path() / "source.bin", home.Path() / "target.bin", &failReplace, "Injected write failure"},
        {home.Path() / "missing.bin", home.Path() / "target.bin", &DefaultFileWriter(), "missing.bin"},
        {home.Path() / "folder.bin", home.Path() / "target.bin", &DefaultFileWriter(), "folder.bin"},
        {home.Path() / "source.bin", home.Path() / "folder.bin", &DefaultFileWriter(), "folder"},
        {home.Path() / "source.bin", home.Path() / "none" / "x.bin", &DefaultFileWriter(), "x.bin"},
    };
    for (const Case& c : cases) {
        // The empty callback is valid: a copy without anything to run between blocks takes the
        // same path.
        const Status s = CopyFileAtomic(c.Source, c.Target, {}, *c.Writer);
        ASSERT_FALSE(s.Ok()) << c.Source << " " << c.Target;
        EXPECT_NE(s.Error().find(c.Message), std::string::npos) << s.Error();
    }
    EXPECT_EQ(home.ReadFile("target.bin"), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder.bin", "run", "source.bin", "target.bin"}));
}

TEST_F(Files, ResolveSimPathFindsFilesWrittenInAnyCase)
{
    // "Data" and "data" must be two separate folders here, so the test relies on a file system
    // that distinguishes case.
    home.WriteFile("sim/Data/Campaign/Foo.tac", "c");
    home.WriteFile("sim/data/Terrdata/x.txt", "x");
    home.WriteFile(reinterpret_cast<const char*>(u8"sim/Caf\u00e9/Obj.dxl"), "o");
    const fs::path base = home.Path() / "sim";
    struct Case {
        const char* relative;
        const char* expected; // relative to base, empty when nothing is found
    };
    // Each component is looked up on its own, an exact match going before a case-blind one.
    // Doubled separators, "." and leading or trailing separators are skipped, ".." is refused even
    // where the target exists, and a file cannot be descended into. An empty path gives the base
    // itself.
    const Case cases[] = {
        {"Data\\Campaign\\Foo.tac", "Data/Campaign/Foo.tac"},
        {"DATA\\CAMPAIGN\\FOO.TAC", "Data/Campaign/Foo.tac"}, // of "Data" and "data" the first in name order
        {"data\\terrdata\\X.TXT", "data/Terrdata/x.txt"},     // the exact "data" is preferred
        {"Data/Campaign/foo.tac", "Data/Campaign/Foo.tac"},
        {"Data\\\\Campaign\\.\\Foo.tac", "Data/Campaign/Foo.tac"},
        {"\\Data\\Campaign\\", "Data/Campaign"},
        {"CAF\xC9\\obj.DXL", "Caf\xC3\xA9/Obj.dxl"}, // case-blind beyond ASCII
        {"Data\\..\\data\\Terrdata\\x.txt", ""},
        {"Data\\Campaign\\Missing.tac", ""},
        {"Data\\Campaign\\Foo.tac\\more", ""},
        {"", "."},
    };
    for (const Case& c : cases) {
        const fs::path found = ResolveSimPath(base, c.relative);
        // An empty expectation needs its own branch, since base / "" would name the base folder
        // and not "nothing found".
        if (std::string(c.expected).empty()) {
            EXPECT_TRUE(found.empty()) << c.relative << " -> " << found;
        } else {
            // Both sides are normalised, so a different spelling of the same path, such as "sim/."
            // for "sim", does not count as a difference.
            EXPECT_EQ(fs::weakly_canonical(found), fs::weakly_canonical(base / c.expected)) << c.relative;
        }
    }
    EXPECT_TRUE(ResolveSimPath(home.Path() / "nosuchbase", "Data").empty());
}
