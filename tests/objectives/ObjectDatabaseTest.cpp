// The readers of the simulator's object database on files made from the documented layouts: the fields
// at their offsets, counts the file cannot hold, short files, the object header's lists and the theater
// string table.
#include "display/theaters/ObjectDatabase.h"
#include "appkit/ScriptedPrompter.h"
#include "tests/objectives/ObjectiveFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One of the three table readers over the fixture: its file name, how to write it with a count, and the
// size of the table it fills.
struct TableReader {
    const char* name;
    // Without a count the true number of entries is written. A given count replaces only that
    // number and leaves the entries alone, so the two can disagree.
    std::function<void(ObjectiveFixture&, std::optional<std::int16_t>)> write;
    std::function<bool(ObjectDatabase&, const SimImportFolders&, Prompter&)> load;
    std::function<std::size_t(const ObjectDatabase&)> size;
};

// The rows let one set of damage cases run over all three readers. The load functions are stored
// directly, so each must keep the parameters (database, folders, prompter) and the bool result.
const TableReader Readers[] = {
    {"FALCON4.CT",
     [](ObjectiveFixture& f, std::optional<std::int16_t> n) {
         f.WriteObjectFile("FALCON4.CT", ClassTableFile(f.classes, n));
     },
     LoadClassTable, [](const ObjectDatabase& db) { return db.ClassTable.size(); }},
    {"Falcon4.OCD",
     [](ObjectiveFixture& f, std::optional<std::int16_t> n) {
         f.WriteObjectFile("Falcon4.OCD", ObjectiveClassFile(f.objectiveClasses, n));
     },
     LoadObjectiveClassData, [](const ObjectDatabase& db) { return db.ObjectiveClassTable.size(); }},
    {"falcon4.fed",
     [](ObjectiveFixture& f, std::optional<std::int16_t> n) {
         f.WriteObjectFile("falcon4.fed", FeatureEntryFile(f.features, n));
     },
     LoadFeatureEntryData, [](const ObjectDatabase& db) { return db.FeatureEntries.size(); }},
};

} // namespace

// Values at the edges of their types show the width and sign of a field as well as its offset.
TEST(ObjectDatabase, TablesTakeTheirFieldsFromTheirOffsets)
{
    ObjectiveFixture f;
    // The text is exactly 20 characters long. A reader that searched for a closing zero byte would
    // run on into the next field.
    f.objectiveClasses[0].Name = "Twenty characters!!!"; // fills its field without a zero byte
    f.features[0] = {-3, -12.5F, 7.25F, 1e6F, -90};
    // 255 and 254 must not turn negative, -2 must stay negative, and 0x7FFFFFFF is lost if fewer
    // than four bytes are read.
    f.classes[0] = {255, 254, -2, 0x7FFFFFFF};
    f.WriteDatabase();
    ObjectDatabase db;
    ScriptedPrompter prompts;
    ASSERT_TRUE(LoadClassTable(db, f.folders, prompts));
    ASSERT_TRUE(LoadObjectiveClassData(db, f.folders, prompts));
    ASSERT_TRUE(LoadFeatureEntryData(db, f.folders, prompts));
    EXPECT_TRUE(prompts.Calls().empty());

    ASSERT_EQ(db.ClassTable.size(), f.classes.size());
    EXPECT_EQ(db.ClassTable[0], (ClassTableEntry{255, 254, -2, 0x7FFFFFFF}));
    // Entries after the first also prove the entry size: a wrong size does no harm at entry 0 but
    // shifts each later one.
    EXPECT_EQ(db.ClassTable[5], (ClassTableEntry{0, 0, 2, -1}));
    ASSERT_EQ(db.ObjectiveClassTable.size(), f.objectiveClasses.size());
    EXPECT_EQ(db.ObjectiveClassTable[0], (ObjectiveClassData{"Twenty characters!!!", 5, 2, 0}));
    // The last two numbers are the feature count and the first feature entry: the headquarters has
    // one feature, at entry 3, and the airbase above has two, from entry 0.
    EXPECT_EQ(db.ObjectiveClassTable[3], (ObjectiveClassData{"HQ class", 0, 1, 3}));
    ASSERT_EQ(db.FeatureEntries.size(), f.features.size());
    EXPECT_EQ(db.FeatureEntries[0], (FeatureEntry{-3, -12.5F, 7.25F, 1e6F, -90}));
    EXPECT_EQ(db.FeatureEntries[2], (FeatureEntry{6, 0.0F, 3279.98F, 0.0F, 90}));
}

// A reader replaces its table only after a complete read. Each failure returns false, but a count
// of 0 or less does so without a prompt, while a missing or short file raises one.
TEST(ObjectDatabase, TableFilesThatCannotBeReadKeepTheTable)
{
    struct Case {
        const char* what;
        std::optional<std::int16_t> count; // written in place of the number of entries
        bool remove;
        bool message;
    };
    // Count 9 is more than any of the three fixture tables holds, so each reader runs out of
    // bytes. 32767 is the largest value a signed 16-bit count can have.
    const Case cases[] = {
        {"count 0", 0, false, false},
        {"negative count", -4, false, false},
        {"count beyond the entries (short file)", 9, false, true},
        {"largest count", 32767, false, true},
        {"missing file", std::nullopt, true, true},
    };
    for (const TableReader& reader : Readers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(reader.name) + ": " + c.what);
            ObjectiveFixture f;
            ObjectDatabase db;
            ScriptedPrompter prompts;
            // The first load must succeed, because an empty table could not show whether the
            // failed load kept the old entries.
            ASSERT_TRUE(reader.load(db, f.folders, prompts));
            const ObjectDatabase before = db;
            if (c.remove) {
                f.RemoveObjectFile(reader.name);
            } else {
                reader.write(f, c.count);
            }
            EXPECT_FALSE(reader.load(db, f.folders, prompts));
            // All three tables are compared for each reader, which also shows that a reader does
            // not touch the tables of the others.
            EXPECT_EQ(db.ClassTable, before.ClassTable);
            EXPECT_EQ(db.ObjectiveClassTable, before.ObjectiveClassTable);
            EXPECT_EQ(db.FeatureEntries, before.FeatureEntries);
            // The good load raised no prompt, so the one counted here, and read as Calls()[0]
            // below, belongs to the failed load.
            ASSERT_EQ(prompts.Calls().size(), c.message ? 1u : 0u);
            if (c.message) {
                const std::string text = prompts.Calls()[0].Text.toStdString();
                EXPECT_EQ(text.substr(0, 3), "err");
                EXPECT_NE(text.find(c.remove ? "File not found" : "Input past end of file"), std::string::npos) << text;
                EXPECT_EQ(prompts.Calls()[0].Bracket, ModalBracket::HideAndFlag);
            }
        }
    }
}

// Cuts each file at every length from 0 to one byte short of the whole. This also means that the
// builders must not add bytes at the end that the parser does not need, since cutting those off
// would still parse.
TEST(ObjectDatabase, EveryShortPrefixOfAFileFails)
{
    ObjectiveFixture f;
    const TheaterStringFiles strings = MakeTheaterStrings(f.strings);
    struct File {
        const char* what;
        std::string bytes;
        std::function<bool(std::string_view)> parses;
    };
    // The two string files are cut one at a time while the other stays whole, so a failure comes
    // from the shortened one. Their lambdas hold a reference to strings, which has to outlive this
    // array.
    const File files[] = {
        {"class table", ClassTableFile(f.classes), [](std::string_view b) { return ParseClassTable(b).Ok(); }},
        {"objective classes", ObjectiveClassFile(f.objectiveClasses),
         [](std::string_view b) { return ParseObjectiveClassData(b).Ok(); }},
        {"feature entries", FeatureEntryFile(f.features),
         [](std::string_view b) { return ParseFeatureEntries(b).Ok(); }},
        {"object header", ObjectHeaderFile(f.header), [](std::string_view b) { return ParseObjectHeader(b).Ok(); }},
        {"string offsets", strings.Idx,
         [&strings](std::string_view b) { return ParseTheaterStrings(b, strings.Wch).Ok(); }},
        {"string bytes", strings.Wch,
         [&strings](std::string_view b) { return ParseTheaterStrings(strings.Idx, b).Ok(); }},
    };
    for (const File& file : files) {
        SCOPED_TRACE(file.what);
        // The whole file must parse first; otherwise a parser that refuses everything would pass
        // the loop below.
        EXPECT_TRUE(file.parses(file.bytes));
        for (std::size_t n = 0; n < file.bytes.size(); ++n) {
            // ASSERT stops at the first length that is wrongly accepted, so the number in the
            // message is the shortest such prefix.
            ASSERT_FALSE(file.parses(std::string_view(file.bytes).substr(0, n))) << n << " bytes";
        }
    }
}

TEST(ObjectDatabase, ObjectHeaderGivesLodsParentsAndTheirLists)
{
    ObjectiveFixture f;
    ObjectDatabase db;
    ASSERT_EQ(LoadObjectHeader(db, f.folders), std::nullopt);
    const ObjectHeader& h = db.Header;
    ASSERT_EQ(h.ObjectLods.size(), 3u);
    EXPECT_EQ(h.ObjectLods[2].FileOffset, 3000);
    ASSERT_EQ(h.ObjectParents.size(), 4u);
    EXPECT_EQ(h.ObjectParents[1], (ObjectParentRecord{2, 2, 1}));
    EXPECT_EQ(h.ObjectParents[3], (ObjectParentRecord{1, 1, 0}));
    // There is one list entry for each parent, at the same index, so both vectors must have the
    // same size.
    ASSERT_EQ(h.ObjectParentLists.size(), 4u);
    // Parent 0 has three empty lists: one item of zeros each, and nothing of the file was read for it.
    EXPECT_EQ(h.ObjectParentLists[0].SlotPositions, std::vector<ParentPosition>(1));
    EXPECT_EQ(h.ObjectParentLists[0].DynamicPositions, std::vector<ParentPosition>(1));
    EXPECT_EQ(h.ObjectParentLists[0].LodRefs, std::vector<ObjectLodRef>(1));
    const ObjectParentListEntry& p1 = h.ObjectParentLists[1];
    EXPECT_EQ(p1.SlotPositions.size(), 1u);
    EXPECT_EQ(p1.DynamicPositions.size(), 2u);
    EXPECT_EQ(p1.SlotPositions[0][0], ObjectDatabaseFiller);
    // Reference 99 is far beyond the three LODs, yet the reader keeps it. References are checked
    // only when an objective's features are joined with their models.
    EXPECT_EQ(p1.LodRefs, (std::vector<ObjectLodRef>{{3}, {99}}));
    EXPECT_EQ(h.ObjectParentLists[2].SlotPositions.size(), 3u);
    EXPECT_EQ(h.ObjectParentLists[2].LodRefs, (std::vector<ObjectLodRef>{{4}}));
    EXPECT_EQ(h.ObjectParentLists[3].LodRefs, (std::vector<ObjectLodRef>{{6}}));
}

// Each case first loads a good header and then a changed one into the same database, so a failure
// can be compared with the earlier content and a success must replace it.
TEST(ObjectDatabase, ObjectHeaderCountsAndFailures)
{
    struct Case {
        const char* what;
        std::function<void(ObjectHeaderSpec&)> change;
        std::optional<std::int32_t> error; // nothing: read
        std::size_t lods;
        std::size_t parents;
    };
    // Negative counts read as 0 and are no error. Counts that are too large must end with the
    // file's last byte: room reserved up front for 0x7FFFFFFF parents would take gigabytes.
    const Case cases[] = {
        {"no LOD records, no parents",
         [](ObjectHeaderSpec& h) {
             h.LodFileOffsets.clear();
             h.Parents.clear();
         },
         std::nullopt, 0, 0},
        {"negative counts are empty ranges",
         [](ObjectHeaderSpec& h) {
             h.LodFileOffsets.clear();
             h.LodCountOverride = -7;
             h.Parents.clear();
             h.ParentCountOverride = -1;
             h.ColourCount = -3;
         },
         std::nullopt, 0, 0},
        {"more LOD records than the file holds", [](ObjectHeaderSpec& h) { h.LodCountOverride = 1000; },
         RunTimeErrorNumber::InputPastEnd, 0, 0},
        {"a huge parent count", [](ObjectHeaderSpec& h) { h.ParentCountOverride = 0x7FFFFFFF; },
         RunTimeErrorNumber::InputPastEnd, 0, 0},
        {"a parent whose lists are not stored",
         [](ObjectHeaderSpec& h) {
             // The new parent has 200 positions and no LODs, so its positions are the last bytes
             // of its lists and can be cut off below.
             h.Parents.push_back({0, 200, {}});
         },
         RunTimeErrorNumber::InputPastEnd, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectiveFixture f;
        ObjectDatabase db;
        ASSERT_EQ(LoadObjectHeader(db, f.folders), std::nullopt);
        const ObjectHeader before = db.Header;
        c.change(f.header);
        std::string bytes = ObjectHeaderFile(f.header);
        // The header spec can only describe whole lists, so the missing bytes have to be removed
        // from the finished file. One position takes 12 bytes.
        if (std::string(c.what) == "a parent whose lists are not stored") {
            bytes.resize(bytes.size() - 12); // the last parent's last slot position is missing
        }
        f.Write3dFile("koreaobj.hdr", bytes);
        const std::optional<LoadFailure> failed = LoadObjectHeader(db, f.folders);
        if (c.error) {
            ASSERT_TRUE(failed.has_value());
            EXPECT_EQ(failed->Number, *c.error);
            // The failure names the file in the loader's own spelling, although it was written as
            // koreaobj.hdr.
            EXPECT_NE(failed->Description.find("KoreaObj.HDR"), std::string::npos) << failed->Description;
            EXPECT_EQ(db.Header, before) << "a failed read changes nothing";
        } else {
            ASSERT_EQ(failed, std::nullopt);
            EXPECT_EQ(db.Header.ObjectLods.size(), c.lods);
            EXPECT_EQ(db.Header.ObjectParents.size(), c.parents);
        }
    }
    ObjectiveFixture f;
    std::filesystem::remove_all(f.sim.Base() / "Data" / "Terrdata" / "Korea" / "3DData");
    ObjectDatabase db;
    const std::optional<LoadFailure> missing = LoadObjectHeader(db, f.folders);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->Number, RunTimeErrorNumber::FileNotFound);
    // The 31 characters end with the "Fi" of "File not found", and 53 is that error's number. The
    // spelling "occured" is part of the expected text, so correcting it in the loader would break
    // this check.
    EXPECT_EQ(LoadFailureText(*missing).substr(0, 31), "An error occured: Error #53. Fi");
}

TEST(ObjectDatabase, TheaterStringsFollowTheirEndOffsets)
{
    // 40000 is stored as a negative 16-bit value; an offset not above the previous one gives an empty
    // string and the next string goes on where the last one ended.
    std::string wch = "First";
    wch += '\0';
    // "First" and its zero byte take 6 bytes, so 40000 - 6 - 4 = 39990 letters follow. With "abc"
    // and its zero byte the second text ends exactly at 40000, and "next" with its zero byte ends
    // at 40005.
    wch += std::string(40000 - wch.size() - 4, 'x');
    wch += "abc";
    wch += '\0';
    wch += "next";
    wch += '\0';
    const auto end2 = static_cast<std::uint16_t>(40000);
    const auto end3 = static_cast<std::uint16_t>(40005);
    struct Case {
        const char* what;
        TheaterStringFiles files;
        std::vector<std::string> strings;
    };
    // Each offset marks the end of a string, zero byte included. With {6, 6, 40000, 3, 40005} the
    // strings cover 0 to 6, nothing, 6 to 40000, nothing, and 40000 to 40005. Offset 3 must not
    // move the start back, or the last string would begin inside "First".
    const Case cases[] = {
        {"first string is entry 0", MakeTheaterStrings({"Seoul", "", "Osan"}), {"Seoul", "", "Osan"}},
        {"offset 40000 read unsigned, repeated offsets empty",
         RawTheaterStrings({6, 6, end2, 3, end3}, wch),
         {"First", "", std::string(40000 - 10, 'x') + "abc", "", "next"}},
        {"zero offsets", RawTheaterStrings({0, 0}, ""), {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result<std::vector<std::string>> got = ParseTheaterStrings(c.files.Idx, c.files.Wch);
        ASSERT_TRUE(got) << got.Error();
        EXPECT_EQ(got.Value(), c.strings);
    }
    // A negative 16-bit value stands for itself plus 65536: -25536 + 65536 = 40000 and -1 + 65536
    // = 65535. From 0 to 32767 nothing changes.
    EXPECT_EQ(UInt16ToLong(-25536), 40000);
    EXPECT_EQ(UInt16ToLong(-1), 65535);
    EXPECT_EQ(UInt16ToLong(32767), 32767);
}

// There are three results: read, not read without a failure, and not read with one. Only strings
// that run past their file give a failure; a missing file, an empty table or a name that is a path
// does not.
TEST(ObjectDatabase, LoadCampaignStringsReadsTheTheatersTable)
{
    struct Case {
        const char* what;
        std::function<void(ObjectiveFixture&)> change;
        bool read;
        bool failure;
        std::vector<std::string> strings;
    };
    // Without a usable table the list still holds this one string, so index 0, the fallback for
    // objectives without a parent, stays valid.
    const std::vector<std::string> nowhere{"Nowhere"};
    const Case cases[] = {
        {"read", [](ObjectiveFixture&) {}, true, false, {"Nowhere", "Kunsan", "Osan", "Seoul"}},
        {"count 0",
         [](ObjectiveFixture& f) {
             const TheaterStringFiles files = RawTheaterStrings({}, "");
             f.WriteCampaignFile("KOREA.IDX", files.Idx);
         },
         false, false, nowhere},
        {"no .wch file",
         [](ObjectiveFixture& f) { std::filesystem::remove(f.sim.Base() / "Data/Campaign/Korea/Korea.wch"); }, false,
         false, nowhere},
        {"a theater name that is a path", [](ObjectiveFixture& f) { f.folders.SimTheaterName = "..\\Korea\\Korea"; },
         false, false, nowhere},
        {"strings past the end of the .wch file", [](ObjectiveFixture& f) { f.WriteCampaignFile("Korea.wch", "Now"); },
         false, true, nowhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectiveFixture f;
        c.change(f);
        ObjectDatabase db;
        // An earlier theater's strings must be gone after the call, whether or not the new table
        // could be read.
        db.TheaterStrings = {"old"};
        const StringsLoad load = LoadCampaignStrings(db, f.folders);
        EXPECT_EQ(load.Read, c.read);
        EXPECT_EQ(load.Failure.has_value(), c.failure);
        if (load.Failure) {
            EXPECT_EQ(load.Failure->Number, RunTimeErrorNumber::InputPastEnd);
        }
        EXPECT_EQ(db.TheaterStrings, c.strings);
    }
}

TEST(ObjectDatabase, TeamAndTypeNames)
{
    // The rows check both ends of the named types: 1 and 31 have names, while 0 and 32 give
    // "Unknown" with their number. The type is an int here so that a failed check prints a number;
    // a std::uint8_t would be printed as a character.
    const std::pair<int, const char*> types[] = {{0, "Unknown 0"},    {1, "Airbase"},     {3, "Armybase"},
                                                 {9, "Headquarters"}, {18, "TYPE_PASS"},  {30, "HART Site"},
                                                 {31, "SAM Site"},    {32, "Unknown 32"}, {255, "Unknown 255"}};
    for (const auto& [type, name] : types) {
        EXPECT_EQ(ObjectiveTypeName(static_cast<std::uint8_t>(type)), name) << type;
    }
    const std::array<std::string, 8> teams{"A", "B", "C", "D", "E", "F", "G", "H"};
    EXPECT_EQ(TeamName(teams, 0), "A");
    EXPECT_EQ(TeamName(teams, 7), "H");
    // An owner beyond the eight teams gives an empty name instead of an index outside the array,
    // which is how owner 9 gets the key "_Headquarters".
    EXPECT_EQ(TeamName(teams, 8), "");
    EXPECT_EQ(TeamName(teams, 255), "");
}
