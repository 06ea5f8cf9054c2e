// The campaign-objective loader over a generated simulator theater: names, types, owners, features with
// their model offsets and grouping keys; the files that cannot be loaded; indexes that lead outside the
// tables; header names that are not plain file names.
#include "display/theaters/CampaignObjectives.h"
#include "appkit/ScriptedPrompter.h"
#include "tests/objectives/ObjectiveFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Holds what one load leaves behind in three separate places: the campaign it filled, the prompts
// it raised and the failure it returned. An empty failure does not mean success, because a missing
// table can be reported through prompts alone, so the tests look at more than one of them.
struct Loaded {
    CampaignObjectives campaign;
    ScriptedPrompter prompts;
    std::optional<LoadFailure> failure;
};

// Runs the loader once on the files as the fixture has them at that moment, so a test must finish
// its changes and write them out before the call. Without airfields the loader gets a null
// pointer, which asks for the objectives only.
std::unique_ptr<Loaded> Load(const ObjectiveFixture& f, CampaignAirfieldSteps* airfields = nullptr)
{
    auto loaded = std::make_unique<Loaded>();
    loaded->campaign.Folders = f.folders;
    loaded->failure = LoadCampaignObjectives(loaded->campaign, loaded->prompts, f.CampaignFile(), airfields);
    return loaded;
}

std::vector<std::string> Names(const CampaignObjectives& c)
{
    std::vector<std::string> names;
    for (const ObjectiveRecord& o : c.Objectives) {
        names.push_back(o.Name);
    }
    return names;
}

// Keeps the order of the calls but only their texts; a test that needs a title goes back to the
// prompt record itself.
std::vector<std::string> Messages(const ScriptedPrompter& prompts)
{
    std::vector<std::string> texts;
    for (const PromptRecord& call : prompts.Calls()) {
        texts.push_back(call.Text.toStdString());
    }
    return texts;
}

// Logs each airfield step in call order, so one vector comparison checks both which steps ran and
// their sequence. A runway step also carries the objective's index, as in "runways 1".
class RecordingAirfields : public CampaignAirfieldSteps {
public:
    void ClearAirbases() override { steps.push_back("clear"); }
    bool LoadPointTables() override
    {
        steps.push_back("points");
        return loadPoints;
    }
    std::optional<LoadFailure> BuildAirbaseRunways(std::size_t objectiveIndex) override
    {
        steps.push_back("runways " + std::to_string(objectiveIndex));
        return runwayFailure;
    }
    // When false, the loader must stop before it builds a runway.
    bool loadPoints = true;
    // Empty stands for a runway that was built; a value is handed back for each objective the
    // loader asks about.
    std::optional<LoadFailure> runwayFailure;
    std::vector<std::string> steps;
};

} // namespace

TEST(CampaignObjectives, LoadJoinsTheCampaignWithTheObjectDatabase)
{
    ObjectiveFixture f;
    const auto l = Load(f);
    ASSERT_EQ(l->failure, std::nullopt);
    EXPECT_TRUE(l->prompts.Calls().empty());
    const CampaignObjectives& c = l->campaign;
    // The array counts from 0, so "Blue" is owner 1 and "Red" owner 2 in the rows below. Names
    // such as "Team #3" have the form that TeamNameOrDefault gives an empty name.
    EXPECT_EQ(c.CampaignTeamNames, (std::array<std::string, 8>{"Team #0", "Blue", "Red", "Team #3", "Green", "Team #5",
                                                               "Team #6", "Purple"}));
    EXPECT_EQ(c.Folders.SimTheaterName, "Korea");

    struct Want {
        const char* name;
        std::uint8_t type;
        std::uint8_t subType;
        const char* className;
        std::uint8_t owner;
        std::int16_t nameIndex;
        const char* iconKey;
        // One offset for each feature that is kept, so its size is also the expected feature
        // count.
        std::vector<std::int32_t> lodOffsets;
    };
    // Name index 0 takes the parent's name plus the type, which gives "Kunsan SAM Site". Owner 9
    // is beyond the eight teams, so the key of "Seoul" starts with an empty team name:
    // "_Headquarters". Type 40 has no name of its own; it becomes "Unknown 40", and the key adds
    // an "s".
    const Want want[] = {
        {"Kunsan", 1, 7, "Airbase class", 1, 1, "Blue_Airbases", {2000, 3000}},
        {"Kunsan SAM Site", 31, 0, "SAM class", 2, 0, "Red_SAM Sites", {3000}},
        {"Osan", 11, 0, "Factory class", 1, 2, "Blue_Factorys", {}},
        {"Seoul", 9, 0, "HQ class", 9, 3, "_Headquarters", {2000}},
        {"**Not found in Theater Strings!", 40, 0, "Factory class", 2, -1, "Red_Unknown 40s", {}},
    };
    // The loop indexes want by objective number, so a different count has to stop the test here.
    ASSERT_EQ(c.Objectives.Count(), std::size(want));
    // Objectives are numbered from 1 and want from 0, hence the i - 1 below.
    for (std::size_t i = 1; i <= c.Objectives.Count(); ++i) {
        SCOPED_TRACE(i);
        const ObjectiveRecord& o = c.Objectives[i];
        const Want& w = want[i - 1];
        EXPECT_EQ(o.Name, w.name);
        EXPECT_EQ(o.Type, w.type);
        EXPECT_EQ(o.SubType, w.subType);
        EXPECT_EQ(o.ClassName, w.className);
        EXPECT_EQ(o.Item.Owner, w.owner);
        EXPECT_EQ(o.Item.NameIndex, w.nameIndex);
        EXPECT_EQ(o.IconKey, w.iconKey);
        EXPECT_FALSE(o.Checked);
        // The count and the list are separate values that must agree. Both are checked with ASSERT
        // because the next loop indexes Features without a bound of its own.
        ASSERT_EQ(o.FeatureCount, w.lodOffsets.size());
        ASSERT_EQ(o.Features.size(), w.lodOffsets.size());
        for (std::size_t j = 0; j < w.lodOffsets.size(); ++j) {
            EXPECT_EQ(o.Features[j].LodOffset, w.lodOffsets[j]) << "feature " << j;
        }
    }
    // The airbase's first feature, from feature entry 0.
    const ObjectiveFeature& hangar = c.Objectives[1].Features[0];
    // The last value is the model offset. The feature leads through its class and 3D object to LOD
    // reference 3, which is index (3 - 1) / 2 = 1, the second of the offsets 1000, 2000 and 3000.
    EXPECT_EQ(hangar, (ObjectiveFeature{0, 30.0F, 3279.98F, 6559.96F, 10.0F, 2000}));
    EXPECT_EQ(c.Objectives[1].Item.X, 100);
    EXPECT_EQ(c.Objectives[1].Item.Y, 200);
    // FeatureIndex is a position in the whole feature table, not within the objective: the airbase
    // uses entries 0 and 1, so the next objective starts at 2.
    EXPECT_EQ(c.Objectives[2].Features[0].FeatureIndex, 2);
}

// Owner entries are matched to objectives by ID, and only when the third header name differs. That
// comparison respects case, as "SCEN" against "scen" shows.
TEST(CampaignObjectives, OwnersOfTheChosenFileApplyWhenItsThirdNameDiffers)
{
    struct Case {
        const char* what;
        const char* third;
        std::vector<CampaignOwnerSpec> owners;
        std::vector<std::uint8_t> want;
    };
    // Here IDs 10, 11 and 12 are the first three objectives. Entry 11 with owner 7 and entry 12
    // with owner 4 turn {1, 2, 1, 9, 2} into {1, 7, 4, 9, 2}, and entry 99 matches nothing. Owner
    // 0 is a real value: the entry for ID 10 replaces owner 1 with 0.
    const Case cases[] = {
        {"same third name: the scenario's owners", "scen", {{11, 0, 0, 7, {}, {}}}, {1, 2, 1, 9, 2}},
        {"third name differs",
         "own",
         {{11, 0, 0, 7, {}, {}}, {12, 0, 0, 4, {}, {}}, {99, 0, 0, 3, {}, {}}},
         {1, 7, 4, 9, 2}},
        {"third name in another case differs", "SCEN", {{10, 0, 0, 0, {}, {}}}, {0, 2, 1, 9, 2}},
        {"no owner entries change nothing", "own", {}, {1, 2, 1, 9, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectiveFixture f;
        f.chosenHeader.Names[2] = c.third;
        f.chosenOwners = c.owners;
        // An objective with ID 0 is not touched by a missing owner entry.
        f.scenario[4].Field2 = 0;
        // The load reads files, so the changed header, owners and scenario have no effect until
        // they are written.
        f.WriteCampaign();
        const auto l = Load(f);
        ASSERT_EQ(l->failure, std::nullopt);
        std::vector<std::uint8_t> owners;
        for (const ObjectiveRecord& o : l->campaign.Objectives) {
            owners.push_back(o.Item.Owner);
        }
        EXPECT_EQ(owners, c.want);
    }
}

TEST(CampaignObjectives, NamesFromStringsParentsAndTeams)
{
    ObjectiveFixture f;
    // The first argument is the ID, the second the class index plus 100, the sixth the name index
    // and the optional seventh the parent's ID. Name index 0 asks for the parent's name plus the
    // type, and falls back to string 0, "Nowhere", if there is no such parent. Row order matters:
    // 4 becomes "Seoul SAM Site" before 5 builds "Seoul SAM Site Airbase" on it.
    f.scenario = {
        ScenarioObjective(1, 100, 0, 0, 0, 0),     // "Nowhere": no parent
        ScenarioObjective(2, 101, 0, 0, 0, 0, 99), // parent 99 does not exist
        ScenarioObjective(3, 100, 0, 0, 0, 3),     // Seoul
        ScenarioObjective(4, 101, 0, 0, 0, 0, 3),  // Seoul SAM Site
        ScenarioObjective(5, 100, 0, 0, 0, 0, 4),  // named after 4, which was renamed first
        ScenarioObjective(6, 100, 0, 0, 0, -2),    // below -1: not found
        ScenarioObjective(7, 100, 0, 0, 0, 4),     // one beyond the strings: not found
        ScenarioObjective(8, 100, 0, 0, 0, -1),    // not found
    };
    f.chosenHeader.TeamNames[0] = "  ";
    f.WriteCampaign();
    const auto l = Load(f);
    ASSERT_EQ(l->failure, std::nullopt);
    EXPECT_EQ(Names(l->campaign),
              (std::vector<std::string>{"Nowhere", "Nowhere", "Seoul", "Seoul SAM Site", "Seoul SAM Site Airbase",
                                        "**Not found in Theater Strings!", "**Not found in Theater Strings!",
                                        "**Not found in Theater Strings!"}));
    // Both kinds of bad index, -2 here and 4 in the next objective, are stored as -1, which leaves
    // one value that means "not found".
    EXPECT_EQ(l->campaign.Objectives[6].Item.NameIndex, -1);
    EXPECT_EQ(l->campaign.Objectives[7].Item.NameIndex, -1);
    EXPECT_EQ(l->campaign.CampaignTeamNames[0], "  ") << "a name of blanks stays";
    // Only an empty team name gets a numbered default, so the two blanks go into the key as they
    // are.
    EXPECT_EQ(l->campaign.Objectives[1].IconKey, "  _Airbases");

    EXPECT_EQ(TeamNameOrDefault("", 3), "Team #3");
    EXPECT_EQ(TeamNameOrDefault("Red", 2), "Red");
    // The key is team, underscore, type and a bare "s" without spelling rules, hence "Factorys".
    // "Headquarters" and "TYPE_PASS" get no further "s".
    const std::tuple<const char*, const char*, const char*> keys[] = {
        {"Blue", "Airbase", "Blue_Airbases"},
        {"Blue", "Factory", "Blue_Factorys"},
        {"Blue", "Headquarters", "Blue_Headquarters"},
        {"Blue", "TYPE_PASS", "Blue_TYPE_PASS"},
        {"", "SAM Site", "_SAM Sites"},
        {"Red", "Unknown 0", "Red_Unknown 0s"},
    };
    for (const auto& [team, type, key] : keys) {
        EXPECT_EQ(ObjectiveIconKey(team, type), key);
    }
}

TEST(CampaignObjectives, TablesThatDoNotLoadEndTheLoad)
{
    struct Case {
        const char* what;
        std::function<void(ObjectiveFixture&)> damage;
        // An empty text accepts a message that starts with "err"; other texts must match exactly
        // and carry the title "Error".
        std::vector<std::string> messages;
        // Empty means that the load ends without returning a failure, although it did not succeed.
        std::optional<std::int32_t> error;
    };
    // A missing or short table gives two messages, first the reader's and then the loader's. A
    // table with no entries gives only the loader's, because the reader stays silent about count
    // 0. A missing object header and damaged strings raise no prompt and come back as a failure
    // instead.
    const Case cases[] = {
        {"no class table",
         [](ObjectiveFixture& f) { f.RemoveObjectFile("FALCON4.CT"); },
         {"", "Could not load CT file."},
         std::nullopt},
        {"empty objective class data",
         [](ObjectiveFixture& f) { f.WriteObjectFile("Falcon4.OCD", ObjectiveClassFile({})); },
         {"Could not load OCD file."},
         std::nullopt},
        {"short feature entries",
         [](ObjectiveFixture& f) { f.WriteObjectFile("falcon4.fed", FeatureEntryFile(f.features, 5)); },
         {"", "Could not load FED file."},
         std::nullopt},
        {"no object header",
         [](ObjectiveFixture& f) { std::filesystem::remove_all(f.sim.Base() / "Data/Terrdata/Korea/3DData"); },
         {},
         RunTimeErrorNumber::FileNotFound},
        {"no theater strings",
         [](ObjectiveFixture& f) { std::filesystem::remove(f.sim.Base() / "Data/Campaign/Korea/KOREA.IDX"); },
         {"Could not load Theater strings."},
         std::nullopt},
        {"damaged theater strings",
         [](ObjectiveFixture& f) { f.WriteCampaignFile("Korea.wch", "x"); },
         {},
         RunTimeErrorNumber::InputPastEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectiveFixture f;
        c.damage(f);
        const auto l = Load(f);
        const std::vector<std::string> got = Messages(l->prompts);
        ASSERT_EQ(got.size(), c.messages.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            if (c.messages[k].empty()) {
                EXPECT_EQ(got[k].substr(0, 3), "err");
            } else {
                EXPECT_EQ(got[k], c.messages[k]);
                EXPECT_EQ(l->prompts.Calls()[k].Title, "Error");
            }
        }
        EXPECT_EQ(l->failure.has_value(), c.error.has_value());
        if (l->failure && c.error) {
            EXPECT_EQ(l->failure->Number, *c.error);
        }
        // No blank objectives are left behind; the team names come before the string table.
        EXPECT_EQ(l->campaign.Objectives.Count(), 0u);
        if (std::string(c.what) == "no theater strings") {
            EXPECT_EQ(l->campaign.CampaignTeamNames[1], "Blue");
        }
    }
}

// Two outcomes are kept apart: a bad feature is dropped and the load goes on, while a bad
// objective ends the load.
TEST(CampaignObjectives, IndexesIntoOtherTablesAreChecked)
{
    // A feature whose entry, class, 3D object or model is not in its table is left out.
    struct FeatureCase {
        const char* what;
        std::function<void(ObjectiveFixture&)> damage;
        std::vector<std::int32_t> airbaseLods;
    };
    // Undamaged, the airbase uses two feature entries and gives {2000, 3000}. FirstFeature 3 asks
    // for entries 3 and 4, and only entry 3 exists. FirstFeature -1 asks for entries -1 and 0, and
    // only entry 0 is kept.
    const FeatureCase features[] = {
        {"feature entry beyond the table", [](ObjectiveFixture& f) { f.objectiveClasses[0].FirstFeature = 3; }, {2000}},
        {"negative feature entry", [](ObjectiveFixture& f) { f.objectiveClasses[0].FirstFeature = -1; }, {2000}},
        {"feature class beyond the class table", [](ObjectiveFixture& f) { f.features[0].ClassIndex = 8; }, {3000}},
        {"3D object beyond the parents", [](ObjectiveFixture& f) { f.classes[4].VisualType = 4; }, {3000}},
        {"negative 3D object", [](ObjectiveFixture& f) { f.classes[4].VisualType = -1; }, {3000}},
        {"LOD reference beyond the LODs",
         [](ObjectiveFixture& f) {
             // Only the first reference counts. Reference 8 gives index 3.5, beyond the three
             // LODs, and the usable reference 1 after it is not tried; otherwise 1000 would be in
             // the result.
             f.header.Parents[1].LodNumbers = {8, 1};
         },
         {3000}},
        {"LOD reference 0 (index -0.5 rounds to 0)",
         [](ObjectiveFixture& f) { f.header.Parents[1].LodNumbers = {0}; },
         {1000, 3000}},
        {"negative LOD reference", [](ObjectiveFixture& f) { f.header.Parents[1].LodNumbers = {-3}; }, {3000}},
        {"no LODs at all", [](ObjectiveFixture& f) { f.header.LodFileOffsets.clear(); }, {}},
    };
    for (const FeatureCase& c : features) {
        SCOPED_TRACE(c.what);
        ObjectiveFixture f;
        c.damage(f);
        f.WriteDatabase();
        const auto l = Load(f);
        ASSERT_EQ(l->failure, std::nullopt);
        ASSERT_EQ(l->campaign.Objectives.Count(), f.scenario.size());
        const ObjectiveRecord& airbase = l->campaign.Objectives[1];
        std::vector<std::int32_t> lods;
        for (const ObjectiveFeature& feature : airbase.Features) {
            lods.push_back(feature.LodOffset);
        }
        EXPECT_EQ(lods, c.airbaseLods);
        // The count follows the features that were kept, not the number the class data asks for,
        // so a loop up to FeatureCount stays inside Features.
        EXPECT_EQ(airbase.FeatureCount, c.airbaseLods.size());
    }

    // An objective whose class or class data is not in its table fails the load cleanly.
    struct ObjectiveCase {
        const char* what;
        std::function<void(ObjectiveFixture&)> damage;
    };
    // Field1 is the class index plus 100, so 99 means index -1 and 108 means index 8, one beyond
    // the last class. DataIndex 4 is likewise one beyond the last class data entry.
    const ObjectiveCase objectives[] = {
        {"class index below 100", [](ObjectiveFixture& f) { f.scenario[2].Field1 = 99; }},
        {"class index beyond the class table", [](ObjectiveFixture& f) { f.scenario[2].Field1 = 108; }},
        {"class data beyond its table", [](ObjectiveFixture& f) { f.classes[2].DataIndex = 4; }},
        {"negative class data", [](ObjectiveFixture& f) { f.classes[2].DataIndex = -1; }},
    };
    for (const ObjectiveCase& c : objectives) {
        SCOPED_TRACE(c.what);
        ObjectiveFixture f;
        c.damage(f);
        f.WriteAll();
        const auto l = Load(f);
        ASSERT_TRUE(l->failure.has_value());
        EXPECT_EQ(l->failure->Number, RunTimeErrorNumber::SubscriptOutOfRange);
        // The failure counts objectives from 1, so scenario[2] is reported as objective 3.
        EXPECT_NE(l->failure->Description.find("objective 3"), std::string::npos) << l->failure->Description;
        // The two good objectives before the bad one must not stay behind either.
        EXPECT_EQ(l->campaign.Objectives.Count(), 0u);
        EXPECT_TRUE(l->prompts.Calls().empty());
    }
}

// A header name with a folder part, or an empty scenario name, leads to no file. A bad scenario
// name ends in an empty list without a prompt, whereas a bad theater name gives the same message
// as missing strings.
TEST(CampaignObjectives, HeaderNamesArePlainFileNamesOnly)
{
    struct Case {
        const char* what;
        const char* theater;
        const char* scenario;
        std::vector<std::string> messages;
        std::size_t objectives;
    };
    const Case cases[] = {
        {"scenario in a parent folder", "Korea", "..\\Korea\\scen", {}, 0},
        {"scenario by a slash path", "Korea", "sub/scen", {}, 0},
        {"empty scenario name", "Korea", "", {}, 0},
        {"theater strings by a path", "..\\Korea\\Korea", "scen", {"Could not load Theater strings."}, 0},
        {"theater strings by an absolute path", "/tmp/Korea", "scen", {"Could not load Theater strings."}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectiveFixture f;
        // Files that the names would reach if they were taken as paths.
        f.sim.WriteFile("Data\\Campaign\\Korea\\sub\\scen.tac", f.sim.Base().string());
        f.chosenHeader.Names[0] = c.theater;
        f.chosenHeader.Names[1] = c.scenario;
        f.chosenHeader.Names[2] = c.scenario;
        f.WriteCampaign();
        const auto l = Load(f);
        EXPECT_EQ(l->failure, std::nullopt);
        EXPECT_EQ(Messages(l->prompts), c.messages);
        EXPECT_EQ(l->campaign.Objectives.Count(), c.objectives);
    }
}

// The unreadable file is not reported as such: the load goes on with an empty header, and the
// first visible sign is the message about the strings.
TEST(CampaignObjectives, UnreadableCampaignFileGivesDefaultTeamsAndNoObjectives)
{
    ObjectiveFixture f;
    f.WriteCampaignFile("te_new.tac", "not a campaign");
    const auto l = Load(f);
    // The theater strings are then looked for under an empty name.
    EXPECT_EQ(Messages(l->prompts), std::vector<std::string>{"Could not load Theater strings."});
    EXPECT_EQ(l->campaign.Objectives.Count(), 0u);
    EXPECT_EQ(l->campaign.CampaignTeamNames[7], "Team #7");
}

TEST(CampaignObjectives, AirfieldStepsRunOnlyForTheAirfieldImport)
{
    ObjectiveFixture f;
    RecordingAirfields airfields;
    const auto l = Load(f, &airfields);
    ASSERT_EQ(l->failure, std::nullopt);
    // The order is part of the contract: clear, then the point tables, then the runways. Only
    // objective 1 has the airbase type 1, so there is a single runway step.
    EXPECT_EQ(airfields.steps, (std::vector<std::string>{"clear", "points", "runways 1"}));
    EXPECT_TRUE(l->campaign.Complete);

    RecordingAirfields failing;
    failing.loadPoints = false;
    const auto stopped = Load(f, &failing);
    EXPECT_EQ(failing.steps, (std::vector<std::string>{"clear", "points"}));
    // No failure is needed to stop here: the false result alone empties the objectives and leaves
    // Complete unset.
    EXPECT_EQ(stopped->campaign.Objectives.Count(), 0u);
    EXPECT_FALSE(stopped->campaign.Complete);

    // A runway that cannot be built ends the load with its failure.
    RecordingAirfields broken;
    broken.runwayFailure = LoadFailure{RunTimeErrorNumber::SubscriptOutOfRange, "Subscript out of range"};
    const auto ended = Load(f, &broken);
    EXPECT_EQ(ended->failure, broken.runwayFailure);
    // The airbase had been read by the time its runway failed, so the loader has to take the
    // objectives out again.
    EXPECT_EQ(ended->campaign.Objectives.Count(), 0u);
    EXPECT_FALSE(ended->campaign.Complete);
}
