/*
 * Checks how damaged files are set aside and how the remains of interrupted saves are cleared
 * away. Copies must go to an unused name and leave the original as it was. For the leftovers, a
 * writer that skips the final rename produces real temporary files, so the clean-up is tested
 * against the names the atomic writer gives them. Each test works in a temporary folder of its own
 * and compares the sorted folder contents.
 */
#include "common/DamagedFile.h"
#include "common/AtomicFile.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// The entries of a test's program folder, without the runtime folder that TempHome makes.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != "run") {
            names.push_back(entry.path().filename().string());
        }
    }
    // Directory iteration has no specified order; the tests compare whole lists and index into
    // them.
    std::sort(names.begin(), names.end());
    return names;
}

// Writes the new file but leaves the temporary one behind, as a save killed between its write and its
// rename does: the leftover carries the real temporary name of the atomic writer.
class CutOffWriter : public FileWriter {
public:
    Status Replace(const fs::path& from, const fs::path& to) override
    {
        std::error_code ec;
        // Copying instead of renaming puts the new content in place and keeps the temporary file.
        // Overwriting must be allowed, because a test saves to the same target twice.
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        return ec ? Status::Fail(ec.message()) : Status();
    }
};

} // namespace

TEST(DamagedFile, ACopyIsKeptUnderTheFirstFreeNameAndTheOriginalStays)
{
    TempHome home;
    // The explicit length keeps the zero byte in the middle: 16 characters and the literal's own
    // terminator make 17. The size check at the end shows that the text was not cut at the zero.
    const fs::path file = home.WriteFile("Kestrav.ini", std::string("[MAIN]\nA=1\n\0junk", 17));
    // A folder in the way of the first name is passed over like a file.
    fs::create_directories(home.Path() / "Kestrav.ini.damaged2");
    home.WriteFile("Kestrav.ini.damaged", "older copy");

    const Result<fs::path> copy = CopyAside(file);
    ASSERT_TRUE(copy) << copy.Error();
    EXPECT_EQ(copy->filename(), "Kestrav.ini.damaged3");
    EXPECT_EQ(home.ReadFile("Kestrav.ini.damaged3"), home.ReadFile("Kestrav.ini"));
    EXPECT_EQ(home.ReadFile("Kestrav.ini.damaged"), "older copy");
    EXPECT_EQ(home.ReadFile("Kestrav.ini").size(), 17u);
}

TEST(DamagedFile, ACopyThatCannotBeMadeFailsWithTheFileNamed)
{
    TempHome home;
    const Result<fs::path> missing = CopyAside(home.Path() / "DefFreq.ini");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.Error().find("DefFreq.ini"), std::string::npos) << missing.Error();
    // The failed attempt leaves no empty or partial copy behind.
    EXPECT_EQ(Names(home.Path()), std::vector<std::string>{});
}

TEST(DamagedFile, OnlyTheAtomicWritersTemporaryNamesAreLeftovers)
{
    struct Case {
        const char* name;
        bool leftover;
    };
    // A leftover has a non-empty file name, then .tmp and exactly three groups of digits joined by
    // dashes, with nothing after them. A folder in front of the name is accepted.
    const Case cases[] = {
        {"Kestrav.ini.tmp123-0-0", true},
        {"Theaters/x.ini.tmp1-22-4", true},
        {"A B.stp.tmp999999999-17-2", true},
        {"Kestrav.ini", false},
        {"notes.tmp", false},
        {"Kestrav.ini.tmp123-0", false},
        {"Kestrav.ini.tmp123-0-0-1", false},
        {"Kestrav.ini.tmp12a-0-0", false},
        {"Kestrav.ini.tmp-0-0", false},
        {".tmp1-2-3", false},
        {"Kestrav.ini.tmp123-0-0.damaged", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSaveLeftoverName(c.name), c.leftover) << c.name;
    }
}

TEST(DamagedFile, LeftoversOfCutSavesAreRemovedAndNothingElse)
{
    TempHome home;
    const fs::path target = home.Path() / "Kestrav.ini";
    CutOffWriter cut;
    ASSERT_TRUE(WriteFileAtomic(target, "[MAIN]\n", cut));
    // The second save must get a temporary name of its own; otherwise only one leftover would
    // exist and the counts below would be off.
    ASSERT_TRUE(WriteFileAtomic(target, "[MAIN]\nB=2\n", cut));
    home.WriteFile("notes.tmp", "kept");
    home.WriteFile("Theaters/Korea.ini.tmp1-2-3", "below the folder: not this folder's");
    // The name fits the pattern, but it is a folder and must stay.
    fs::create_directories(home.Path() / "Folder.tmp1-2-3");
    // The target, its two leftovers, notes.tmp, Theaters and Folder.tmp1-2-3.
    ASSERT_EQ(Names(home.Path()).size(), 6u);

    EXPECT_EQ(RemoveSaveLeftovers(home.Path()), 2);
    EXPECT_EQ(Names(home.Path()),
              (std::vector<std::string>{"Folder.tmp1-2-3", "Kestrav.ini", "Theaters", "notes.tmp"}));
    EXPECT_EQ(home.ReadFile("Kestrav.ini"), "[MAIN]\nB=2\n");
    EXPECT_EQ(home.ReadFile("Theaters/Korea.ini.tmp1-2-3"), "below the folder: not this folder's");
    // A folder that does not exist counts as nothing to remove, not as an error.
    EXPECT_EQ(RemoveSaveLeftovers(home.Path() / "missing"), 0);
}

TEST(DamagedFile, TheLeftoversOfOneFileLeaveOtherFilesLeftoversAlone)
{
    TempHome home;
    CutOffWriter cut;
    ASSERT_TRUE(WriteFileAtomic(home.Path() / "Kestrav.ini", "[MAIN]\n", cut));
    ASSERT_TRUE(WriteFileAtomic(home.Path() / "Dunmarle.ini", "[MAIN]\n", cut));
    // This name begins with the whole of Kestrav.ini, so matching leftovers by that prefix alone
    // would remove its temporary file too.
    ASSERT_TRUE(WriteFileAtomic(home.Path() / "Kestrav.ini2", "[MAIN]\n", cut));

    EXPECT_EQ(RemoveSaveLeftoversOf(home.Path() / "Kestrav.ini"), 1);
    const std::vector<std::string> names = Names(home.Path());
    // Three saved files and two leftovers remain. Sorting puts each file directly before its own
    // leftover, hence the indexes 1 and 4.
    ASSERT_EQ(names.size(), 5u);
    EXPECT_TRUE(names[1].starts_with("Dunmarle.ini.tmp")) << names[1];
    EXPECT_EQ(names[2], "Kestrav.ini");
    EXPECT_TRUE(names[4].starts_with("Kestrav.ini2.tmp")) << names[4];
}
