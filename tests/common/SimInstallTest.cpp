/*
 * Exercises the detection of two simulator flavours against an in-memory registry and fake
 * installation folders on disk. The fixture tests register an installation, write its theater
 * list, definitions and maps, run detection, and compare the resulting records and the reported
 * messages. The install records and the message list live in the fixture and carry over from one
 * detection to the next within a test, so a second run also shows what is rebuilt and what is
 * kept. The remaining tests call the registry readers and the text helpers directly, without a
 * simulator folder.
 */
#include "common/SimInstall.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/RegistryMemoryStore.h"
#include "tests/support/TempHome.h"
#include "tools/simwriters/FakeSimInstall.h"

namespace {

struct Message {
    // The defaulted comparison lets a test compare whole message vectors, which checks count and
    // order as well as the wording.
    std::string Title;
    std::string Text;
    bool operator==(const Message&) const = default;
};

// The entry goes into the text exactly as the list line gave it, with forward slashes and a
// leading tab intact. The stored TdfFile differs, because its slashes are turned into backslashes.
std::string Discarded(const std::string& line)
{
    return "The theaters.lst entry \"" + line + "\" doesn't exist on your system. It will be discarded.";
}

class SimInstallTest : public ::testing::Test {
protected:
    // Runs detection on the shared records and appends each reported message in order. Nothing is
    // cleared here, so a test that runs it twice and compares messages must clear them in between
    // or expect the sum.
    void Detect()
    {
        DetectSimInstalls(installs, store, SimPaths(), [this](auto& t, auto& x) { messages.push_back({t, x}); });
    }
    // Detection stores the base folder with one backslash appended, so the plain folder text alone
    // would not match.
    std::string BaseDirOf(const FakeSimInstall& fake) const { return fake.BaseDirText() + "\\"; }

    // Must stay declared before the two fakes: members are initialised in declaration order, and
    // both fakes build their folder from this path. It is also destroyed after them.
    TempHome home;
    MemoryRegistryStore store;
    SimInstalls installs;
    std::vector<Message> messages;
    FakeSimInstall falcon{home.Path() / "Falcon 4", FakeSimInstall::Flavour::Falcon4};
    FakeSimInstall bms{home.Path() / "Falcon BMS", FakeSimInstall::Flavour::Bms};
};

TEST_F(SimInstallTest, FindsBothFlavoursWithTheirTheaters)
{
    // The explicit length of 10 keeps the zero terminator in the value, as registry strings
    // usually carry it. The other flavour's theater is registered without one, and both must come
    // out as plain names.
    falcon.Register(store, std::string("Korea KTO\0", 10));
    falcon.WriteTheaterList({"# theaters", "Korea/korea.tdf"});
    falcon.WriteTheaterDefinition("Korea/korea.tdf", {"name Korea KTO", "terraindir terrdata/korea", "mintacan 12"});
    falcon.WriteTheaterMap("terrdata/korea", 64);

    bms.Register(store, "Balkans");
    // The simulator's own letter case differs from the list's and the definition's spelling.
    bms.WriteFile("Data/TerrData/TheaterDefinition/Theater.lst", "Add-On Balkans\\Balkans.tdf\r\nKorea/Korea.tdf\r\n");
    bms.WriteTheaterDefinition("add-on balkans/balkans.TDF", {"NAME Balkans", "TERRAINDIR Add-On Balkans\\Terrdata"});
    bms.WriteTheaterMap("add-on balkans/terrdata", 80);
    bms.WriteTheaterDefinition("Korea/Korea.tdf", {"NAME Korea"});
    // Only this flavour gets a callsign, so the empty one expected for the other shows that the
    // two keys are read separately.
    store.SetValue(HkeyLocalMachine, bms.RegistryKey(), "PilotCallsign",
                   RegValueData{RegSz, std::string("Viper\0", 6)});

    Detect();
    EXPECT_TRUE(messages.empty());

    const SimInstall& f = installs.Falcon4Install;
    EXPECT_EQ(f.Kind, SimKindFalcon4);
    EXPECT_TRUE(IsFalcon4Installed(f));
    EXPECT_EQ(f.BaseDir, BaseDirOf(falcon));
    EXPECT_EQ(f.CurTheater, "Korea KTO");
    EXPECT_EQ(f.PilotCallsign, "");
    // Theaters are numbered from 1. Index 0 is a valid request that yields a default definition,
    // as checked below, so the count has to be asserted before a numbered entry is examined.
    ASSERT_EQ(f.Theaters.Count(), 1u);
    EXPECT_EQ(f.Theaters[1].TdfFile, "Korea\\korea.tdf");
    EXPECT_EQ(f.Theaters[1].Name, "Korea KTO");
    // The terrain folder keeps the slashes of the definition, unlike TdfFile, whose slash was
    // converted.
    EXPECT_EQ(f.Theaters[1].TerrainDir, "terrdata/korea");
    EXPECT_EQ(f.Theaters[1].MinTacan, 12);
    // The size is the number in the map file times 16: 64 gives 1024 here, and 80 gives 1280 for
    // the other flavour.
    EXPECT_EQ(f.Theaters[1].SizeText, "1024");
    EXPECT_EQ(f.Theaters[0], SimTheaterDef{});

    const SimInstall& b = installs.BmsInstall;
    EXPECT_EQ(b.Kind, SimKindBms);
    EXPECT_TRUE(IsBmsInstalled(b));
    EXPECT_EQ(b.BaseDir, BaseDirOf(bms));
    EXPECT_EQ(b.CurTheater, "Balkans");
    EXPECT_EQ(b.PilotCallsign, "Viper");
    ASSERT_EQ(b.Theaters.Count(), 2u);
    EXPECT_EQ(b.Theaters[1].TdfFile, "Add-On Balkans\\Balkans.tdf");
    EXPECT_EQ(b.Theaters[1].Name, "Balkans");
    EXPECT_EQ(b.Theaters[1].SizeText, "1280");
    EXPECT_EQ(b.Theaters[2].Name, "Korea");
    // This definition names no terrain folder and no map was written for it, so the size stays
    // empty while the theater itself is still listed.
    EXPECT_EQ(b.Theaters[2].SizeText, "");

    // The object file of the older flavour raises its kind; another call rebuilds the lists.
    falcon.WriteFile("terrdata/OBJECTS/koreaobj.DXL", "x");
    Detect();
    EXPECT_EQ(installs.Falcon4Install.Kind, SimKindFalcon4WithDxl);
    // The counts stay at 1 and 2 after the second run; appending to the old lists would have given
    // 2 and 4.
    EXPECT_EQ(installs.Falcon4Install.Theaters.Count(), 1u);
    EXPECT_EQ(installs.BmsInstall.Theaters.Count(), 2u);
}

TEST_F(SimInstallTest, RegistryValuesAreCleanedAndConverted)
{
    struct Case {
        const char* What;
        std::optional<RegValueData> BaseDir;
        std::optional<RegValueData> Callsign;
        std::string ExpectedBaseDir;
        std::string ExpectedCallsign;
    };
    // The base folder loses every zero byte, even inner ones, so "C:\Fal", zero, "con" becomes
    // "C:\Falcon". A backslash is then appended without looking for an existing one, which doubles
    // it in the first case. A binary callsign is instead cut at its first zero: "VIP", zero, "X"
    // gives "VIP". DWORD values become decimal text, so 7 turns into "7\". The "D\0" literal has
    // no length given, so it arrives as the single byte "D" and covers a string without a
    // terminator.
    const Case cases[] = {
        {"folder with separator", RegValueData{RegSz, std::string("C:\\Falcon\\\0", 11)}, std::nullopt,
         "C:\\Falcon\\\\", ""},
        {"folder without", RegValueData{RegSz, std::string("C:\\Falcon\0", 10)},
         RegValueData{RegBinary, std::string("VIP\0X", 5)}, "C:\\Falcon\\", "VIP"},
        {"inner zero bytes", RegValueData{RegSz, std::string("C:\\Fal\0con\0\0", 12)}, RegValueData{RegBinary, "AB"},
         "C:\\Falcon\\", "AB"},
        {"number", RegValueData{RegDword, std::string("\x07\x00\x00\x00", 4)},
         RegValueData{RegDword, std::string("\x05\x00\x00\x00", 4)}, "7\\", "5"},
        {"text callsign", RegValueData{RegSz, "D\0"}, RegValueData{RegSz, std::string("Cobra\0", 6)}, "D\\", "Cobra"},
    };
    for (const auto& c : cases) {
        MemoryRegistryStore values;
        values.CreateKey(HkeyLocalMachine, Falcon4RegistryKey);
        if (c.BaseDir) {
            values.SetValue(HkeyLocalMachine, Falcon4RegistryKey, "baseDir", *c.BaseDir);
        }
        if (c.Callsign) {
            values.SetValue(HkeyLocalMachine, Falcon4RegistryKey, "PilotCallsign", *c.Callsign);
        }
        // Fresh records for each case matter, because a base folder that cannot be read leaves the
        // earlier one in place and could hide a failure.
        SimInstalls found;
        ReadSimRegistry(found, values);
        EXPECT_EQ(found.Falcon4Install.BaseDir, c.ExpectedBaseDir) << c.What;
        EXPECT_EQ(found.Falcon4Install.PilotCallsign, c.ExpectedCallsign) << c.What;
        // With no key for this flavour the folder stays fully empty; a lone backslash would mean
        // the separator had been added to nothing.
        EXPECT_EQ(found.BmsInstall.BaseDir, "") << c.What;
    }

    // A base folder of another type reads as missing: the folder found before stays.
    MemoryRegistryStore values;
    values.CreateKey(HkeyLocalMachine, BmsRegistryKey);
    values.SetValue(HkeyLocalMachine, BmsRegistryKey, "baseDir", RegValueData{RegSz, std::string("/sim\0", 5)});
    SimInstalls found;
    ReadSimRegistry(found, values);
    values.SetValue(HkeyLocalMachine, BmsRegistryKey, "baseDir", RegValueData{RegExpandSz, std::string("/x\0", 3)});
    // A readable value beside the refused one shows that the second read still updates the other
    // fields. The kept folder must not gain a second backslash either.
    values.SetValue(HkeyLocalMachine, BmsRegistryKey, "curTheater", RegValueData{RegSz, std::string("K\0", 2)});
    ReadSimRegistry(found, values);
    EXPECT_EQ(found.BmsInstall.BaseDir, "/sim\\");
    EXPECT_EQ(found.BmsInstall.CurTheater, "K");
}

TEST_F(SimInstallTest, WithoutKeysNothingIsFoundNotEvenInTheCurrentFolder)
{
    // A theater list in the current folder must not be taken for an installation's.
    home.WriteFile("theater.lst", "Korea/korea.tdf\r\n");
    home.WriteFile("Korea/korea.tdf", "NAME Korea\r\n");
    home.WriteFile("Data/Terrdata/theaterdefinition/theater.lst", "Korea/korea.tdf\r\n");
    home.WriteFile("Data/Korea/korea.tdf", "NAME Korea\r\n");
    const std::filesystem::path previous = std::filesystem::current_path();
    // With no base folder, a path built from it would be relative and resolve here, where lists
    // for both folder layouts are waiting. The setting is process-wide, so it is put back right
    // after detection to keep later tests unaffected.
    std::filesystem::current_path(home.Path());
    Detect();
    std::filesystem::current_path(previous);

    for (const SimInstall* install : {&installs.Falcon4Install, &installs.BmsInstall}) {
        EXPECT_EQ(install->Kind, SimKindNone);
        EXPECT_EQ(install->BaseDir, "");
        EXPECT_EQ(install->Theaters.Count(), 0u);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(SimInstallTest, MissingFilesGiveEmptyListsAndKeepTheBaseFolder)
{
    falcon.Register(store);
    bms.Register(store);
    Detect();
    EXPECT_EQ(installs.Falcon4Install.Kind, SimKindFalcon4);
    // Being registered is enough for the Falcon 4 kind but not for this one, which stays at none
    // when no theater files have been written.
    EXPECT_EQ(installs.BmsInstall.Kind, SimKindNone);
    EXPECT_EQ(installs.Falcon4Install.Theaters.Count(), 0u);
    EXPECT_EQ(installs.BmsInstall.Theaters.Count(), 0u);

    // A definition that is listed but unreadable as a file, and a value removed from the registry.
    falcon.WriteTheaterList({"Korea/korea.tdf"});
    // A folder under the definition's name makes the path exist without being a regular file, so a
    // mere existence check would wrongly accept the entry.
    std::filesystem::create_directories(falcon.Base() / "Korea" / "korea.tdf");
    // The folder found by the first run survives the removal. The discard message expected below
    // depends on that, since the list is found through this remembered folder.
    store.DeleteValue(HkeyLocalMachine, falcon.RegistryKey(), "baseDir");
    Detect();
    EXPECT_EQ(installs.Falcon4Install.BaseDir, BaseDirOf(falcon));
    EXPECT_EQ(installs.Falcon4Install.Theaters.Count(), 0u);
    EXPECT_EQ(messages, (std::vector<Message>{{"Error", Discarded("Korea/korea.tdf")}}));
}

TEST_F(SimInstallTest, ListSkipsCommentsAndBlanksAndDiscardsEntriesWithoutAFile)
{
    bms.Register(store);
    // Spaces around an entry are trimmed before the comment check, so the indented "#" line is
    // skipped silently. A tab is not trimmed: it stays part of the name, and no such file exists.
    // "Korea" names a folder, and the entry climbing through ".." is discarded too. Only the
    // padded fourth line yields a theater.
    bms.WriteTheaterList({"# comment", "", "    ", "  Korea/korea.tdf  ", "  #Korea/korea.tdf", "Missing/none.tdf",
                          "../Data/Korea/korea.tdf", "Korea", "\tKorea/korea.tdf"});
    bms.WriteTheaterDefinition("Korea/korea.tdf", {"NAME Korea"});
    Detect();
    ASSERT_EQ(installs.BmsInstall.Theaters.Count(), 1u);
    EXPECT_EQ(installs.BmsInstall.Theaters[1].TdfFile, "Korea\\korea.tdf");
    const std::vector<Message> expected = {
        {"Error", Discarded("Missing/none.tdf")},
        {"Error", Discarded("../Data/Korea/korea.tdf")},
        {"Error", Discarded("Korea")},
        {"Error", Discarded("\tKorea/korea.tdf")},
    };
    EXPECT_EQ(messages, expected);

    // Once per entry and call.
    messages.clear();
    Detect();
    EXPECT_EQ(messages, expected);
}

TEST_F(SimInstallTest, DefinitionLinesFillTheTheaterFields)
{
    falcon.Register(store);
    falcon.WriteTheaterList({"t.tdf"});
    // Keys match in any letter case, and a repeated key overwrites, so ArtDir ends as "a2".
    // Unknown keys and the "#" line change nothing. Only a space ends a key, so the last line,
    // with its tab, leaves SoundDir at "s". In DESC the trailing space goes but the inner double
    // space stays.
    falcon.WriteTheaterDefinition("t.tdf",
                                  {"# NAME Commented", "name   Korea KTO", "CAMPAIGNDIR c", "ObjectDir o",
                                   "DESC a long  text ", "BITMAP b.bmp", "TERRAINDIR t", "ARTDIR a", "MOVIEDIR m",
                                   "UISOUNDDIR u", "MISCTEXDIR x", "3DDATADIR d", "MINTACAN 13.5", "SOUNDDIR s",
                                   "SPECIALDBDIR p", "UNKNOWN z", "ARTDIR a2", "SOUNDDIR\tnot split"});
    Detect();
    ASSERT_EQ(installs.Falcon4Install.Theaters.Count(), 1u);
    SimTheaterDef expected;
    expected.Name = "Korea KTO";
    expected.TdfFile = "t.tdf";
    expected.CampaignDir = "c";
    expected.ObjectDir = "o";
    expected.Description = "a long  text";
    expected.Bitmap = "b.bmp";
    expected.TerrainDir = "t";
    expected.ArtDir = "a2";
    expected.MovieDir = "m";
    expected.UiSoundDir = "u";
    expected.MiscTexDir = "x";
    expected.Data3dDir = "d";
    expected.MinTacan = 14;
    expected.SoundDir = "s";
    expected.SpecialDbDir = "p";
    EXPECT_EQ(installs.Falcon4Install.Theaters[1], expected);

    struct Case {
        const char* Line;
        std::int16_t MinTacan;
        const char* Name;
    };
    // Halves round to the even neighbour: 12.5 gives 12 and 13.5 gives 14. Numbers outside the
    // 16-bit range are clamped to its ends, and text that is no number gives 0.
    const Case cases[] = {
        {"MINTACAN 12.5", 12, ""},       {"MINTACAN 13.5", 14, ""},
        {"MINTACAN abc", 0, ""},         {"MINTACAN 99999", 32767, ""},
        {"MINTACAN -99999", -32768, ""}, {"NAME", 0, ""},
        {"NAME\tKorea", 0, ""},          {"  NAME   Korea   KTO  ", 0, "Korea   KTO"},
    };
    for (const auto& c : cases) {
        // The file is replaced by a single line, so fields set by an earlier case must fall back
        // to their defaults.
        falcon.WriteTheaterDefinition("t.tdf", {c.Line});
        Detect();
        ASSERT_EQ(installs.Falcon4Install.Theaters.Count(), 1u);
        EXPECT_EQ(installs.Falcon4Install.Theaters[1].MinTacan, c.MinTacan) << c.Line;
        EXPECT_EQ(installs.Falcon4Install.Theaters[1].Name, c.Name) << c.Line;
    }
}

TEST_F(SimInstallTest, TheaterSizeComesFromTheMapFile)
{
    falcon.Register(store);
    falcon.WriteTheaterList({"t.tdf"});
    falcon.WriteTheaterDefinition("t.tdf", {"TERRAINDIR terrdata\\t"});
    struct Case {
        std::int32_t Value;
        std::size_t Bytes;
        const char* Expected;
    };
    // The product needs more than 32 bits: INT32_MAX times 16 is 34359738352. Negative numbers
    // pass through, so -1 gives -16. The file must hold at least 1072 bytes; at 1071 the size is
    // empty, while a longer file is accepted.
    const Case cases[] = {
        {64, 1072, "1024"},
        {0, 1072, "0"},
        {-1, 1072, "-16"},
        {INT32_MAX, 1072, "34359738352"},
        {INT32_MIN, 2000, "-34359738368"},
        {64, 1071, ""},
        {64, 0, ""},
    };
    for (const auto& c : cases) {
        falcon.WriteTheaterMap("terrdata\\t", c.Value, c.Bytes);
        Detect();
        ASSERT_EQ(installs.Falcon4Install.Theaters.Count(), 1u);
        EXPECT_EQ(installs.Falcon4Install.Theaters[1].SizeText, c.Expected) << c.Value << " in " << c.Bytes;
    }
    // The map is looked up as terrain/theater.map below the definition's terrain folder. Once it
    // is gone, the size must turn empty rather than keep the last case's text.
    std::filesystem::remove(falcon.Base() / "terrdata" / "t" / "terrain" / "theater.map");
    Detect();
    EXPECT_EQ(installs.Falcon4Install.Theaters[1].SizeText, "");
}

TEST(SimInstallTextTest, SplitKeyValueAndFixSlashes)
{
    struct Case {
        const char* Line;
        const char* Key;
        const char* Value;
    };
    // The line is trimmed and split at its first space; the value is trimmed again but keeps inner
    // spaces. Without a space the whole line is the key, tab included. Part 1 is the key, part 2
    // the value, and the neighbouring numbers 0 and 3 give an empty string.
    const Case cases[] = {
        {"name   Korea KTO", "name", "Korea KTO"},
        {"  NAME  ", "NAME", ""},
        {"NAME\tKorea", "NAME\tKorea", ""},
        {"", "", ""},
        {"K  v  ", "K", "v"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitKeyValue(c.Line, 1), c.Key) << c.Line;
        EXPECT_EQ(SplitKeyValue(c.Line, 2), c.Value) << c.Line;
        EXPECT_EQ(SplitKeyValue(c.Line, 3), "") << c.Line;
        EXPECT_EQ(SplitKeyValue(c.Line, 0), "") << c.Line;
    }
    // Each slash is converted on its own, so a double slash becomes two backslashes and is not
    // collapsed.
    EXPECT_EQ(FixSlashes("a/b\\c//d"), "a\\b\\c\\\\d");
}

TEST(SimInstallRegistryTest, QueryKeepsTheTerminatorAndRefusesOtherTypes)
{
    MemoryRegistryStore store;
    store.CreateKey(HkeyLocalMachine, "K");
    store.SetValue(HkeyLocalMachine, "K", "s", RegValueData{RegSz, std::string("C:\\Falcon\0", 10)});
    store.SetValue(HkeyLocalMachine, "K", "d", RegValueData{RegDword, std::string("\x10\x00\x00\x00", 4)});
    store.SetValue(HkeyLocalMachine, "K", "b", RegValueData{RegBinary, "xy"});
    RegVariant value = std::string("untouched");
    EXPECT_EQ(QueryRegValue(store, HkeyLocalMachine, "K", "s", value), 0);
    // The comparison covers all 10 bytes, including the terminator; stripping it is left to the
    // code that uses the value.
    EXPECT_EQ(value, RegVariant{std::string("C:\\Falcon\0", 10)});
    EXPECT_EQ(QueryRegValue(store, HkeyLocalMachine, "K", "d", value), 0);
    // The four bytes are read lowest first, so 10 00 00 00 in hex becomes 16.
    EXPECT_EQ(value, RegVariant{std::int32_t{16}});
    // Reset because the variable now holds 16. Both failing queries below must leave it alone, and
    // they differ in their result: -1 for a refused type, RegFileNotFound for an absent value.
    value = std::string("untouched");
    EXPECT_EQ(QueryRegValue(store, HkeyLocalMachine, "K", "b", value), -1);
    EXPECT_EQ(QueryRegValue(store, HkeyLocalMachine, "K", "none", value), RegFileNotFound);
    EXPECT_EQ(value, RegVariant{std::string("untouched")});
    // This reader has no status to return, so a missing key and a refused type both come back as a
    // default variant.
    EXPECT_EQ(ReadRegValue(store, HkeyLocalMachine, "Missing", "s"), RegVariant{});
    EXPECT_EQ(ReadRegValue(store, HkeyLocalMachine, "K", "b"), RegVariant{});
}

} // namespace
