/*
 * Checks how theaters and bullseyes are named, added and deleted, and how origins and bullseyes
 * are read from outside files. The functions under test work on a settings or theater record in
 * memory and a temporary home folder, so a test fills both, makes the call and then compares
 * record, selection and files. List positions count from 1, and a delete adjusts the selected
 * index it is given along with the list. Saving is passed in as a callback, which lets a test look
 * at the settings at the moment of the save or make the save fail.
 */
#include "display/theaters/TheaterEditing.h"

#include "tests/support/TempHome.h"
#include "tests/theaters/TheaterFixtures.h"
#include "tools/simwriters/CampaignWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The data files follow Name ("Korea" goes with "Korea_Areas.dat"), while IniFile and Picture hold
// whole file names. Passing the three apart lets a test share one of them between two theaters and
// not the others.
TheaterRecord Theater(const std::string& name, const std::string& iniFile, const std::string& picture)
{
    TheaterRecord t;
    t.Name = name;
    t.DisplayName = name;
    t.IniFile = iniFile;
    t.Picture = picture;
    t.Size = 1024;
    return t;
}

// Bullseye number i is named "B" plus i and lies at (i, 10 * i), so a wrong removal shows in the
// names. WithBullseyes(4, 3) gives B1 to B4 with B3 current; a count of 0 gives an empty list. The
// current number is stored without a check against count.
TheaterRecord WithBullseyes(int count, std::int16_t current)
{
    TheaterRecord t;
    for (int i = 1; i <= count; ++i) {
        // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
        // falsely (-Wrestrict) about a one-character literal copied into a string.
        t.Bullseyes.Add({'B' + std::to_string(i), double(i), double(10 * i)});
    }
    t.CurrentBull = current;
    return t;
}

// Keeps the list's order, so comparing the result finds a reordered list as well as a wrongly
// removed record.
std::vector<std::string> Names(const TheaterRecord& t)
{
    std::vector<std::string> names;
    for (const BullseyeRecord& b : t.Bullseyes) {
        names.push_back(b.Name);
    }
    return names;
}

} // namespace

// A base name counts as taken when a file made from it exists or an installed theater uses it,
// whatever the letter case. Numbers are then tried from 1 upwards: with "Korea.ini" and
// "Korea(1).ini" present, "Korea" becomes "Korea(2)".
TEST(TheaterNames, NewTheaterGetsASafeNameFreeOfEveryFile)
{
    struct Case {
        const char* what;
        std::vector<std::string> files; // in "Theaters/"
        std::vector<TheaterRecord> installed;
        std::string typed;
        std::string expected;
    };
    // The typed text is cleaned as well: "a/b\c:d" loses its separators and colon and gives
    // "abcd", and a text with nothing left gives "New". Windows reserves "con" as a device name,
    // hence the added underscore. In "Is\x01rael" the escape ends before the "r", which is no hex
    // digit.
    const std::vector<Case> cases = {
        {"free name", {}, {}, "Korea", "Korea"},
        {"ini file exists", {"Korea.ini"}, {}, "Korea", "Korea(1)"},
        {"ini and first number exist", {"Korea.ini", "Korea(1).ini"}, {}, "Korea", "Korea(2)"},
        {"a data file in another case", {"korea_AREAS.dat"}, {}, "Korea", "Korea(1)"},
        {"picture exists alone", {"Korea.gif"}, {}, "Korea", "Korea(1)"},
        {"an installed theater's data name", {}, {Theater("Korea", "Other.ini", "Other.gif")}, "Korea", "Korea(1)"},
        {"an installed theater's picture", {}, {Theater("Other", "Other.ini", "korea.GIF")}, "Korea", "Korea(1)"},
        {"only removed characters", {}, {}, "???", "New"},
        {"separators and colons removed", {}, {}, "a/b\\c:d", "abcd"},
        {"dots only", {}, {}, "..", "New"},
        {"trailing dots and blanks", {}, {}, "Balkans. .", "Balkans"},
        {"device name", {}, {}, "con", "con_"},
        {"control characters", {}, {}, std::string("Is\x01rael"), "Israel"},
    };
    for (const Case& c : cases) {
        // A fresh home for each case, because files left by an earlier case would take names in
        // the next one.
        TempHome home;
        for (const std::string& f : c.files) {
            home.WriteFile("Theaters/" + f, "x");
        }
        SettingsRecord settings;
        for (const TheaterRecord& t : c.installed) {
            settings.Maps.Add(t);
        }
        // The three names share one base, so a number is added to all of them even when just one
        // was taken: an existing "Korea.gif" also turns the ini name into "Korea(1).ini".
        const NewTheaterNames names = UniqueTheaterNames(home.Path(), settings, c.typed);
        EXPECT_EQ(names.Name, c.expected) << c.what;
        EXPECT_EQ(names.IniFile, c.expected + ".ini") << c.what;
        EXPECT_EQ(names.Picture, c.expected + ".gif") << c.what;
    }
}

TEST(TheaterNames, NewTheaterRecordTakesTheDialogTexts)
{
    // The texts are, in order, the display name, size, latitude, longitude and the two coordinates
    // of the first bullseye. Point and comma both work as decimal separator; the empty size and
    // the "x" hold no number and become 0.
    TheaterDetailsInput input{"Korea ?", "", "37.5", "124,25", "12,5", "x"};
    const TheaterRecord t = NewTheaterRecord({"Korea ", "Korea .ini", "Korea .gif"}, input);
    EXPECT_EQ(t.DisplayName, "Korea ?");
    EXPECT_EQ(t.Name, "Korea ");
    EXPECT_EQ(t.Size, 0);
    EXPECT_EQ(t.Lat0, 37.5);
    EXPECT_EQ(t.Lon0, 124.25);
    // A new theater starts with one bullseye that is current, so CurrentBull refers to an existing
    // record from the beginning. The assert guards the element access that follows.
    ASSERT_EQ(t.Bullseyes.Count(), 1u);
    EXPECT_EQ(t.Bullseyes[1], (BullseyeRecord{"Default", 12.5, 0}));
    EXPECT_EQ(t.CurrentBull, 1);
}

// CurrentBull is a position, so it has to move when a record before it goes. Deleting 2 of 4 while
// 3 is current leaves current 2, which is still B3. The selection keeps its number unless the list
// has become too short: deleting row 4 of 4 selects row 3.
TEST(BullseyeList, DeleteKeepsTheCurrentBullseyeAndAValidSelection)
{
    struct Case {
        int count;
        std::int16_t current;
        std::int32_t selected;
        ListDeleteCheck check;
        std::int16_t currentAfter;
        std::int32_t selectedAfter;
        std::vector<std::string> namesAfter;
    };
    const std::vector<Case> cases = {
        {4, 3, 2, ListDeleteCheck::Allowed, 2, 2, {"B1", "B3", "B4"}},
        {4, 1, 4, ListDeleteCheck::Allowed, 1, 3, {"B1", "B2", "B3"}},
        {4, 1, 3, ListDeleteCheck::Allowed, 1, 3, {"B1", "B2", "B4"}},
        {4, 2, 2, ListDeleteCheck::IsCurrent, 2, 2, {"B1", "B2", "B3", "B4"}},
        {4, 1, 0, ListDeleteCheck::NoSelection, 1, 0, {"B1", "B2", "B3", "B4"}},
        {4, 1, 5, ListDeleteCheck::NoSelection, 1, 5, {"B1", "B2", "B3", "B4"}},
        {0, 0, 1, ListDeleteCheck::NoSelection, 0, 1, {}},
    };
    for (const Case& c : cases) {
        TheaterRecord t = WithBullseyes(c.count, c.current);
        // A copy, since DeleteBullseye changes the index it is given and the case is const.
        std::int32_t selected = c.selected;
        // The check only answers; the delete below runs even after a refusal. The refused rows
        // therefore show that DeleteBullseye itself leaves list, current number and selection
        // alone. Index 0, index 5 of 4 and an index into an empty list all count as no selection.
        EXPECT_EQ(CheckBullseyeDelete(t, selected), c.check) << c.selected;
        DeleteBullseye(t, selected);
        EXPECT_EQ(t.CurrentBull, c.currentAfter) << c.selected;
        EXPECT_EQ(selected, c.selectedAfter) << c.selected;
        EXPECT_EQ(Names(t), c.namesAfter) << c.selected;
    }
}

TEST(BullseyeList, AddMakesCurrentAndTextsParseBothSeparators)
{
    TheaterRecord t = WithBullseyes(2, 1);
    // The return value is the position of the new record, here 3 behind the two existing ones.
    // "abc" holds no number and becomes 0.
    EXPECT_EQ(AddBullseye(t, BullseyeFromTexts("N", "12,5", "abc")), 3);
    EXPECT_EQ(t.CurrentBull, 3);
    EXPECT_EQ(t.Bullseyes[3], (BullseyeRecord{"N", 12.5, 0}));
}

namespace {

// Three theaters with their files, each file holding its own name as content. The second and third
// share the data name "Balkans" but not the ini file or picture, so deleting the second must tell
// shared files from unshared ones.
struct DeleteFixture {
    TempHome home;
    SettingsRecord settings;
    int saves = 0;

    DeleteFixture()
    {
        settings.Maps.Add(Theater("Korea", "Korea.ini", "Korea.gif"));
        settings.Maps.Add(Theater("Balkans", "Balkans.ini", "Balkans.gif"));
        // A hand-edited third theater that shares the Balkans data files and names a file outside.
        settings.Maps.Add(Theater("Balkans", "../Kestrav.ini", "Israel.gif"));
        // With the last theater current, the first two may be deleted, and each such delete has to
        // lower this number by one.
        settings.CurrentMap = 3;
        for (const char* f :
             {"Korea.ini", "Korea.gif", "Korea_Areas.dat", "Korea_Elevation.dat", "Korea_ViewShort.dat",
              "Korea_Frequencies.dat", "Balkans.ini", "Balkans.gif", "Balkans_Areas.dat", "Israel.gif"}) {
            home.WriteFile(std::string("Theaters/") + f, f);
        }
        // Lies one level above "Theaters", just where the third theater's "../Kestrav.ini" leads.
        home.WriteFile("Kestrav.ini", "main");
    }
    bool Has(const std::string& f) const { return std::filesystem::exists(home.Path() / "Theaters" / f); }
};

} // namespace

TEST(TheaterDelete, RemovesOnlyFilesNoOtherTheaterNamesAndSavesAtOnce)
{
    DeleteFixture f;
    std::int32_t selected = 2;
    ASSERT_EQ(CheckTheaterDelete(f.settings, selected), ListDeleteCheck::Allowed);
    // The callback captures the fixture to look at the settings in the middle of the delete: the
    // record is already out of the list when the save runs.
    const TheaterDeleteOutcome out = DeleteTheater(f.home.Path(), f.settings, selected, [&] {
        ++f.saves;
        EXPECT_EQ(f.settings.Maps.Count(), 2u); // the shortened list is what gets saved
        return Status();
    });
    EXPECT_EQ(out.Error, "");
    EXPECT_EQ(f.saves, 1);
    EXPECT_EQ(f.settings.Maps.Count(), 2u);
    EXPECT_EQ(f.settings.CurrentMap, 2); // still the same theater
    EXPECT_EQ(selected, 2);
    EXPECT_FALSE(f.Has("Balkans.ini"));
    EXPECT_FALSE(f.Has("Balkans.gif"));
    EXPECT_TRUE(f.Has("Balkans_Areas.dat")); // still named by the third theater
    // Kept lists files that stayed because another theater names them, which here is
    // "Balkans_Areas.dat" alone.
    EXPECT_EQ(out.Kept.size(), 1u);
    EXPECT_TRUE(f.Has("Korea.ini"));
    EXPECT_TRUE(f.Has("Korea_Areas.dat"));

    // The last theater cannot go while current; after switching, its outside ini name is never followed.
    selected = 2;
    EXPECT_EQ(CheckTheaterDelete(f.settings, selected), ListDeleteCheck::IsCurrent);
    f.settings.CurrentMap = 1;
    // Korea is the one theater left after this, so nothing names "Balkans_Areas.dat" any more and
    // it goes too. The selection falls from 2 to 1 with the shortened list.
    DeleteTheater(f.home.Path(), f.settings, selected, [] { return Status(); });
    EXPECT_EQ(f.home.ReadFile("Kestrav.ini"), "main");
    EXPECT_FALSE(f.Has("Balkans_Areas.dat"));
    EXPECT_FALSE(f.Has("Israel.gif"));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(f.settings.Maps.Count(), 1u);
}

TEST(TheaterDelete, NamesMatchTheFilesWithoutRegardToLetterCase)
{
    // The theaters' names and the folder's files differ in letter case only: a name stands for the file.
    TempHome home;
    SettingsRecord settings;
    settings.Maps.Add(Theater("Korea", "korea.INI", "korea.GIF"));
    settings.Maps.Add(Theater("Kto", "KTO.ini", "KOREA.gif")); // shares the picture
    settings.CurrentMap = 2;
    for (const char* f : {"Korea.ini", "Korea.gif", "KOREA_areas.DAT", "KTO.ini"}) {
        home.WriteFile(std::string("Theaters/") + f, f);
    }
    std::int32_t selected = 1;
    const TheaterDeleteOutcome out = DeleteTheater(home.Path(), settings, selected, [] { return Status(); });
    EXPECT_EQ(out.Error, "");
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "Theaters/Korea.ini"));
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "Theaters/KOREA_areas.DAT"));
    EXPECT_TRUE(std::filesystem::exists(home.Path() / "Theaters/Korea.gif")) << "still named by the other theater";
    EXPECT_TRUE(std::filesystem::exists(home.Path() / "Theaters/KTO.ini"));
    EXPECT_EQ(out.Deleted.size(), 2u);
    // Kept holds the path with the spelling found on disk, "Korea.gif", and not "korea.GIF" or
    // "KOREA.gif" as the records have it.
    EXPECT_EQ(out.Kept, std::vector<std::filesystem::path>{home.Path() / "Theaters/Korea.gif"});
}

// Files may go only once the shortened list is saved. Otherwise a failed save would leave settings
// on disk that name files already removed.
TEST(TheaterDelete, AFailedSaveChangesNothing)
{
    DeleteFixture f;
    const SettingsRecord before = f.settings;
    std::int32_t selected = 1;
    const TheaterDeleteOutcome out =
        DeleteTheater(f.home.Path(), f.settings, selected, [] { return Status::Fail("disk full"); });
    EXPECT_EQ(out.Error, "disk full");
    EXPECT_EQ(f.settings, before);
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(f.Has("Korea.ini"));
    EXPECT_TRUE(f.Has("Korea_Frequencies.dat"));
}

TEST(OutsideFiles, MapFileOriginFromTheHeader)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    };
    // The header needs 1112 bytes: 1104 plus two floats of 4 bytes. At 1111 the latitude lacks its
    // last byte, while bytes after the header do no harm. 124.25 and 37.5 are exact as floats, so
    // the comparisons below need no tolerance.
    const std::vector<Case> cases = {
        {"full header", MapFileHeaderBytes(124.25f, 37.5f), true},
        {"longer file", MapFileHeaderBytes(124.25f, 37.5f, 5000), true},
        {"one byte short", MapFileHeaderBytes(124.25f, 37.5f, 1111), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        TempHome home;
        const auto file = home.WriteFile("theater.map", c.bytes);
        const Result<MapFileOrigin> origin = ReadMapFileOrigin(file);
        ASSERT_EQ(origin.Ok(), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(origin->Lat, 37.5) << c.what;
            EXPECT_EQ(origin->Lon, 124.25) << c.what;
        } else {
            EXPECT_NE(origin.Error(), "") << c.what;
        }
    }
    TempHome home;
    EXPECT_FALSE(ReadMapFileOrigin(home.Path() / "missing.map").Ok());
}

TEST(OutsideFiles, BullseyeFromACampaignFile)
{
    CampaignHeaderSpec header;
    header.TeamNames[1] = "USA";
    header.BullseyeX = 500;
    header.BullseyeY = 700;
    CampaignWriter writer;
    writer.AddHeader("campaign.cmp", header);
    // No bullseye position is set here, and the case expects (0, 0) as a valid result, not as a
    // sign that the bullseye is absent.
    CampaignHeaderSpec atOrigin;
    atOrigin.TeamNames[2] = "Korea";
    CampaignWriter originWriter;
    originWriter.AddHeader("campaign.cmp", atOrigin);

    struct Case {
        const char* file;
        std::string bytes;
        bool ok;
        double x;
        double y;
    };
    const std::vector<Case> cases = {
        {"te_new.tac", writer.Build(), true, 500, 700},
        {"origin.cam", originWriter.Build(), true, 0, 0},
        {"garbage.trn", std::string(3000, '\x7f'), false, 0, 0},
        {"empty.tac", "", false, 0, 0},
    };
    TempHome home;
    for (const Case& c : cases) {
        const auto path = home.WriteFile(c.file, c.bytes);
        const Result<BullseyeRecord> b = BullseyeFromCampaign(path);
        ASSERT_EQ(b.Ok(), c.ok) << c.file;
        if (c.ok) {
            // The record is named after the file with its extension but without the folder.
            EXPECT_EQ(*b, (BullseyeRecord{c.file, c.x, c.y}));
        }
    }
    EXPECT_FALSE(BullseyeFromCampaign(home.Path() / "missing.tac").Ok());
}
