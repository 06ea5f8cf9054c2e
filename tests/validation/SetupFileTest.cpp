// Setup files: the hand-made form (comments, blank and padded lines) read, the server's form written
// and replaced in one step, and the whole list loaded with missing files reported.
#include "server/validation/SetupInfo.h"

#include "common/AtomicFile.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Joined in as a separate string, since digits such as those of a checksum "0A1B2C3D" written
// straight after \x1e would be taken as part of the escape.
const std::string Rs = "\x1e";

// The entry starts with values no file here contains, so a test can tell what a load replaced from
// what it left alone. The line "stale" has to disappear in every case, even when loading fails.
OneBasedList<SetupInfo> OneSetup(const std::string& fileName, std::int32_t curSet = 0)
{
    OneBasedList<SetupInfo> setups;
    SetupInfo setup;
    setup.FileName = fileName;
    setup.Name = "old name";
    setup.CurSet = curSet;
    setup.Lines.Add(SetupLine{"stale"});
    setups.Add(setup);
    return setups;
}

std::vector<std::string> Texts(const SetupInfo& setup)
{
    std::vector<std::string> out;
    for (const SetupLine& line : setup.Lines) {
        out.push_back(line.Text);
    }
    return out;
}

// One input file with the expected result. CurSetBefore is the code held before loading, which
// must survive when the file has no usable CURSET line.
struct ReadCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* Label;
    std::string Content;
    std::int32_t CurSetBefore;
    std::string Name;
    std::vector<std::string> Lines;
    std::int32_t CurSet;
};

class SetupFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SetupFileRead, NameAndCheckLines)
{
    const ReadCase& c = GetParam();
    TempHome home;
    home.WriteFile("SetupStore/a.stp", c.Content);
    OneBasedList<SetupInfo> setups = OneSetup("a.stp", c.CurSetBefore);

    const Status status = LoadSetup(setups, 1, (home.Path() / "SetupStore").string());

    ASSERT_TRUE(status) << status.Error();
    EXPECT_EQ(setups[1].Name, c.Name);
    EXPECT_EQ(Texts(setups[1]), c.Lines);
    EXPECT_EQ(setups[1].CurSet, c.CurSet);
}

// In HandMade CR LF, LF and a lone CR all end a line, and the commented CURSET does not replace
// the 4. The first line is always the name, even if it starts with "//". In the third case the
// later CURSET wins, 2.5 becomes 2, and the bare CURSET changes nothing though its line is kept.
// In the last case NUL, separator and tab in the name each become a blank, giving "Na me 9 "; in
// check lines the separator stays, and a line of nothing but control characters is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupFileRead,
    ::testing::Values(ReadCase{"HandMade",
                               "  Squadron BMS\r\n   // the simulator first\r\n\r\n  CURSET" + Rs +
                                   "4  \r\n    \r\n"
                                   "CONFIG" +
                                   Rs + "g_bHiResUI" + Rs + "1\nCHKSUM" + Rs + "Data\\file.dat" + Rs +
                                   "0A1B2C3D\r"
                                   "//CURSET" +
                                   Rs + "2\r\n",
                               0,
                               "  Squadron BMS",
                               {"CURSET" + Rs + "4", "CONFIG" + Rs + "g_bHiResUI" + Rs + "1",
                                "CHKSUM" + Rs + "Data\\file.dat" + Rs + "0A1B2C3D"},
                               4},
                      ReadCase{"CommentNameNoCurset",
                               "// not a comment here\r\nCURTHE" + Rs + "Korea\r\n",
                               7,
                               "// not a comment here",
                               {"CURTHE" + Rs + "Korea"},
                               7},
                      ReadCase{"LaterCursetWinsAndRounds",
                               "Two\r\nCURSET" + Rs + "4\r\nCURSET" + Rs + "2.5\r\nCURSET\r\nLINE" + Rs + "x",
                               0,
                               "Two",
                               {"CURSET" + Rs + "4", "CURSET" + Rs + "2.5", "CURSET", "LINE" + Rs + "x"},
                               2},
                      ReadCase{"NameOnly", "Empty setup", 3, "Empty setup", {}, 3},
                      // NUL and the field separator would cut or shift the messages the texts go out in.
                      ReadCase{"ControlCharactersBecomeBlanks",
                               "Na\0me\x1e"
                               "9\t\r\nCURSET\x1e"
                               "4\0\r\n\0\x01\r\nCONFIG\x1ek\0ey\x1ev\x7f\r\n"s,
                               0,
                               "Na me 9 ",
                               {"CURSET" + Rs + "4", "CONFIG" + Rs + "k ey" + Rs + "v"},
                               4}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return p.param.Label; });

TEST(SetupFile, MissingOrUnsafeFileKeepsNameAndCodeAndEmptiesLines)
{
    TempHome home;
    const std::string store = (home.Path() / "SetupStore").string();
    home.WriteFile("outside.stp", "Outside\r\nCURSET" + Rs + "2\r\n");
    for (const std::string name : {"gone.stp", "../outside.stp"}) {
        // The name and the code 4 differ from those in outside.stp, so reading that file would
        // show up as "Outside" and 2.
        OneBasedList<SetupInfo> setups = OneSetup(name, 4);
        const Status status = LoadSetup(setups, 1, store);
        EXPECT_FALSE(status);
        // A name that leaves the store gets the same message as a missing file, with the path
        // built from store and file name.
        EXPECT_EQ(status.Error(), "The File " + store + "/" + name + " was not found");
        EXPECT_EQ(setups[1].Name, "old name");
        EXPECT_EQ(setups[1].CurSet, 4);
        EXPECT_EQ(setups[1].Lines.Count(), 0U);
    }
}

TEST(SetupFile, SavedFormDropsCommentsAndReadsBackTheSame)
{
    TempHome home;
    const std::string store = (home.Path() / "SetupStore").string();
    // Blanks around the name are part of it and are written back, while those around a check line
    // are trimmed.
    home.WriteFile("SetupStore/a.stp", " Name \r\n// c\r\n\r\n  CURSET" + Rs + "4 \r\nCURTHE" + Rs + "Balkans\r\n");
    OneBasedList<SetupInfo> setups = OneSetup("a.stp");
    ASSERT_TRUE(LoadSetup(setups, 1, store));

    ASSERT_TRUE(SaveSetup(setups, 1, store));
    EXPECT_EQ(home.ReadFile("SetupStore/a.stp"), " Name \r\nCURSET" + Rs + "4\r\nCURTHE" + Rs + "Balkans\r\n");

    // A line break inside a name or a line would add a line to the file.
    setups[1].Name = "Bad\r\nname";
    // Lines count from 1, so this is the CURTHE line. Each line break character becomes one blank
    // on saving: CR LF in the name gives two blanks, the single LF here gives one.
    setups[1].Lines[2].Text = "CURTHE" + Rs + "Two\nlines";
    ASSERT_TRUE(SaveSetup(setups, 1, store));
    // Loaded into a fresh list, so what is compared can only have come from the file.
    OneBasedList<SetupInfo> back = OneSetup("a.stp");
    ASSERT_TRUE(LoadSetup(back, 1, store));
    EXPECT_EQ(back[1].Name, "Bad  name");
    EXPECT_EQ(Texts(back[1]), (std::vector<std::string>{"CURSET" + Rs + "4", "CURTHE" + Rs + "Two lines"}));

    // An explicit path is used as it is.
    const std::string exported = (home.Path() / "exported.stp").string();
    ASSERT_TRUE(SaveSetup(setups, 1, store, exported));
    EXPECT_EQ(home.ReadFile("exported.stp"), home.ReadFile("SetupStore/a.stp"));
}

TEST(SetupFile, FailedSaveKeepsTheOldFile)
{
    TempHome home;
    const std::string store = (home.Path() / "SetupStore").string();
    const std::string old = "Old\r\nCURSET" + Rs + "2\r\n";
    home.WriteFile("SetupStore/a.stp", old);
    OneBasedList<SetupInfo> setups = OneSetup("a.stp");
    setups[1].Name = "New";
    // The save is broken at each of its two steps, while the new text is written and while it
    // takes the old file's place. The old file must be whole after both, and the error text must
    // not be empty.
    for (const auto step : {FailingFileWriter::Step::Write, FailingFileWriter::Step::Replace}) {
        FailingFileWriter failing(step);
        // Declared after the failing writer and so destroyed before it at the end of each pass;
        // the override never outlasts the writer it was given.
        FileWriterOverride use(failing);
        const Status status = SaveSetup(setups, 1, store);
        EXPECT_FALSE(status);
        EXPECT_FALSE(status.Error().empty());
        EXPECT_EQ(home.ReadFile("SetupStore/a.stp"), old);
    }
    // The failing writer is out of scope here, so it is the file name leading out of the store
    // that makes this save fail.
    EXPECT_FALSE(SaveSetup(OneSetup("../a.stp"), 1, store));
}

// The missing file stands between two good ones, which shows that loading goes on after a failure
// instead of stopping at it.
TEST(SetupFile, LoadSetupsReadsEveryEntryAndReportsMissingOnes)
{
    TempHome home;
    const std::string store = (home.Path() / "SetupStore").string();
    home.WriteFile("SetupStore/one.stp", "One\r\nCURSET" + Rs + "4\r\n");
    home.WriteFile("SetupStore/three.stp", "Three\r\nCURSET" + Rs + "2\r\nCURTHE" + Rs + "Korea\r\n");
    OneBasedList<SetupInfo> setups;
    for (const char* name : {"one.stp", "two.stp", "three.stp"}) {
        SetupInfo s;
        s.FileName = name;
        setups.Add(s);
    }
    std::vector<std::string> told;

    // The callback receives one text per setup that could not be loaded; those that load are not
    // mentioned.
    LoadSetups(setups, store, [&told](const std::string& text) { told.push_back(text); });

    EXPECT_EQ(told, (std::vector<std::string>{"The File " + store + "/two.stp was not found"}));
    EXPECT_EQ(setups[1].Name, "One");
    EXPECT_EQ(setups[1].CurSet, 4);
    // The entry stays in the list with its default name, so the setups after it keep their
    // numbers.
    EXPECT_EQ(setups[2].Name, "");
    EXPECT_EQ(setups[3].Name, "Three");
    EXPECT_EQ(setups[3].CurSet, 2);
    EXPECT_EQ(setups[3].Lines.Count(), 2U);
}

} // namespace
