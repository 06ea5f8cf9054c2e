// The windowless objective import: icon areas by one icon or by type, ground outlines from a fake outline
// source (exact coordinates) and from the library over a generated model file, groups found by key in
// any folder, and the campaign tables freed afterwards.
#include "display/theaters/ObjectiveImport.h"
#include "appkit/ScriptedPrompter.h"
#include "tests/objectives/ObjectiveFixture.h"
#include "tests/support/LodWriter.h"

#include <gtest/gtest.h>

namespace {

// Keeps each reported value and label pair in order, so tests can compare the whole course of the
// bar, not just its end.
class RecordingProgress : public ObjectiveImportProgress {
public:
    void SetProgress(float percent) override { values.push_back(percent); }
    void SetLabels(const std::string& label1, const std::string& label2) override
    {
        labels.push_back(label1 + " | " + label2);
    }
    void ProcessEvents() override { ++events; }
    std::vector<float> values;
    std::vector<std::string> labels;
    int events = 0;
};

// All three notices go into one list, which lets a test check their order relative to each other.
class Observer : public AreaObserver {
public:
    void AreaTreeChanged(const std::string& key) override { seen.push_back("tree " + key); }
    void AreaGroupListChanged() override { seen.push_back("list"); }
    void AreaDrawingChanged() override { seen.push_back("draw"); }
    std::vector<std::string> seen;
};

// The fixture's campaign loaded, with objectives 1 (Kunsan), 2 (its SAM site) and 4 (Seoul) checked.
struct Loaded {
    ObjectiveFixture f;
    CampaignObjectives campaign;
    ScriptedPrompter prompts;
    AreaModel areas;
    // gtest's ASSERT macros return from the function and cannot be used in a constructor, so a
    // failed load is reported with EXPECT and the body runs on. Objectives are numbered from 1, in
    // the order of the fixture's scenario.
    Loaded()
    {
        campaign.Folders = f.folders;
        EXPECT_EQ(LoadCampaignObjectives(campaign, prompts, f.CampaignFile()), std::nullopt);
        for (std::size_t i : {1, 2, 4}) {
            campaign.Objectives[i].Checked = true;
        }
    }
    // The comparison is exact, including letter case, unlike the import's own search for a group.
    // The result points into areas, and is nullptr when no group has the name.
    const AreaGroup* Group(const std::string& name) const
    {
        for (const AreaGroup& g : areas.AreaGroups) {
            if (g.Name == name) {
                return &g;
            }
        }
        return nullptr;
    }
};

} // namespace

// Runs the same three objectives through both icon drawings and compares complete area records,
// then the progress, the closing notices and the emptied campaign.
TEST(ObjectiveImport, IconDrawingsMakeOneIconAreaPerCheckedObjective)
{
    struct Case {
        ObjectiveDrawing drawing;
        std::vector<std::int16_t> icons; // Kunsan, its SAM site, Seoul
        bool showWaypointAlt;
    };
    // The automatic icons follow from the types: airbase 1 gives 4, SAM site 31 gives 3 and
    // headquarters 9 gives 9.
    const Case cases[] = {
        {ObjectiveDrawing::SingleIcon, {12, 12, 12}, true},
        {ObjectiveDrawing::AutoIcon, {4, 3, 9}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.drawing));
        Loaded l;
        Observer observer;
        l.areas.AddObserver(observer);
        FakeOutlines outlines;
        RecordingProgress progress;
        ObjectiveImportOptions options;
        options.Drawing = c.drawing;
        // Set in both cases, so the automatic drawing must be seen to ignore it.
        options.Icon = 12;
        options.Color = 0x123456;
        // The bar's divisor: with 3, each checked objective adds a third.
        options.SelectedCount = 3;
        RunObjectiveImport(l.campaign, l.areas, outlines, options, progress);

        ASSERT_EQ(l.areas.AreaFolders.Count(), 1u);
        EXPECT_EQ(l.areas.AreaFolders[1], (AreaFolder{"Imported Objectives", FlagTrue}));
        ASSERT_EQ(l.areas.AreaGroups.Count(), 3u);
        // A group name is the owner's team name, an underscore, and the type name with an "s".
        // Team 9 has no name, so Seoul's group starts with the underscore.
        const char* groups[] = {"Blue_Airbases", "Red_SAM Sites", "_Headquarters"};
        const char* names[] = {"Kunsan", "Kunsan SAM Site", "Seoul"};
        // Positions are the centres of the scenario's 1 km cells: 100, 200 becomes 100.5, 200.5.
        const std::pair<double, double> at[] = {{100.5, 200.5}, {101.5, 202.5}, {5.5, 6.5}};
        for (std::size_t k = 0; k < 3; ++k) {
            const AreaGroup& g = l.areas.AreaGroups[k + 1];
            EXPECT_EQ(g.Name, groups[k]);
            EXPECT_EQ(g.FolderIndex, 1);
            EXPECT_EQ(g.Visible, FlagTrue);
            ASSERT_EQ(g.Areas.Count(), 1u);
            // Starting from a fresh record makes the comparison below also catch a field the
            // import changes without being expected to.
            AreaRecord want = NewAreaRecord();
            want.Name = names[k];
            want.Kind = AreaKindIcon;
            want.X = at[k].first;
            want.Y = at[k].second;
            want.IconIndex = c.icons[k];
            want.Color = 0x123456;
            want.ShowWaypointAlt = c.showWaypointAlt;
            // An icon's bounds reach 20 to each side of its position, so Kunsan's run from 80.5 to
            // 120.5 in x and from 180.5 to 220.5 in y.
            want.Bounds = {want.X - 20, want.Y - 20, want.X + 20, want.Y + 20};
            EXPECT_EQ(g.Areas[1], want);
        }
        // Icon drawings need no model, so the outline source is not even opened.
        EXPECT_TRUE(outlines.events.empty());
        // The bar moves once per checked objective; the events run after every objective.
        ASSERT_EQ(progress.values.size(), 4u);
        EXPECT_FLOAT_EQ(progress.values[0], 0.0F);
        EXPECT_FLOAT_EQ(progress.values[1], 100.0F / 3.0F);
        EXPECT_FLOAT_EQ(progress.values[3], 100.0F);
        // Five objectives are loaded and three checked: unchecked ones still let events run but do
        // not move the bar.
        EXPECT_EQ(progress.events, 5);
        // The tree, the group list and the map are told at the end; the campaign is gone.
        ASSERT_GE(observer.seen.size(), 3u);
        // Only the last three notices are fixed, since adding the folder and groups may send
        // others first. The size check above keeps end() - 3 valid.
        EXPECT_EQ(std::vector<std::string>(observer.seen.end() - 3, observer.seen.end()),
                  (std::vector<std::string>{"tree ", "list", "draw"}));
        EXPECT_EQ(l.campaign.Objectives.Count(), 0u);
        EXPECT_TRUE(l.campaign.Tables.ClassTable.empty());
        EXPECT_TRUE(l.campaign.Tables.ObjectiveClassTable.empty());
        EXPECT_TRUE(l.campaign.Tables.FeatureEntries.empty());
        EXPECT_TRUE(l.campaign.Tables.TheaterStrings.empty());
        EXPECT_EQ(l.campaign.Tables.Header.ObjectLods.size(), 3u) << "the object header stays";
        // The observer was declared after l and so is destroyed first; it has to be detached while
        // the model still exists.
        l.areas.RemoveObserver(observer);
    }
}

// With a count of 2 each objective is worth 50, so the third would bring the bar to 150; that
// value is not reported, yet the objective is still imported.
TEST(ObjectiveImport, SelectedCountBelowTheCheckedLeavesTheBarAlone)
{
    Loaded l;
    FakeOutlines outlines;
    RecordingProgress progress;
    ObjectiveImportOptions options;
    options.SelectedCount = 2; // less than the three checked objectives
    RunObjectiveImport(l.campaign, l.areas, outlines, options, progress);
    EXPECT_EQ(progress.values, (std::vector<float>{0.0F, 50.0F, 100.0F}));
    EXPECT_EQ(l.areas.AreaGroups.Count(), 3u) << "all checked objectives are imported";
}

// Imports four objectives as outlines. Kunsan has two features, its SAM site one, Osan none, and
// Seoul one whose offset has no prepared segments. This covers lines merged from several features,
// regions without lines, and a group found outside the import folder.
TEST(ObjectiveImport, OutlinesGiveExactLinesAndReuseGroupsOfTheKeyElsewhere)
{
    Loaded l;
    // A group of Kunsan's key, in another case, in the user's own folder.
    const std::int32_t mine = l.areas.FindOrAddAreaFolder("Mine");
    // Differs from the import's "Blue_Airbases" only in letter case, so the area lands here only
    // if keys are matched without regard to case.
    const std::int32_t existing = l.areas.FindOrAddAreaGroup("BLUE_AIRBASES", mine);
    // An area already in the group shows that the import appends: Kunsan must become area 2.
    l.areas.AreaGroups[static_cast<std::size_t>(existing)].Areas.Add(NewAreaRecord());
    // Seoul's feature yields no model at all; objective 3 (Osan, no features) is checked too.
    l.campaign.Objectives[4].Features[0].LodOffset = 5000;
    l.campaign.Objectives[3].Checked = true;
    // The file has to exist because equivalent() below reports an error for missing paths. Its
    // content does not matter, as the fake source does not read it.
    const std::filesystem::path modelFile = l.f.sim.WriteFile("Data\\Terrdata\\Korea\\3DData\\KOREAOBJ.LOD", "model");
    FakeOutlines outlines;
    // Offset 2000 serves Kunsan's first feature; 3000 serves both its second feature and the SAM
    // site's only one.
    outlines.segments[2000] = {{0.25F, 0.5F, 1.0F, -2.0F}};
    outlines.segments[3000] = {{-1.0F, 0.0F, 0.0F, 1.0F}, {3.0F, 3.0F, 4.0F, 5.0F}};
    RecordingProgress progress;
    ObjectiveImportOptions options;
    options.Drawing = ObjectiveDrawing::Outline;
    options.Icon = 30; // not used by outlines
    options.Color = 255;
    // A decimal comma must read as 12.5, and in the next option the trailing unit must be dropped,
    // leaving 0.25.
    options.MaxZText = "12,5";
    options.SimplFactorText = "0.25km";
    options.SelectedCount = 4;
    RunObjectiveImport(l.campaign, l.areas, outlines, options, progress);

    // The import folder is there beside "Mine" although Kunsan's area went elsewhere; the other
    // three groups are new.
    ASSERT_EQ(l.areas.AreaFolders.Count(), 2u);
    EXPECT_EQ(l.areas.AreaFolders[2].Name, "Imported Objectives");
    const AreaGroup& airbases = l.areas.AreaGroups[static_cast<std::size_t>(existing)];
    EXPECT_EQ(airbases.FolderIndex, mine) << "the group of that key in another folder takes the area";
    ASSERT_EQ(airbases.Areas.Count(), 2u);
    const AreaRecord& kunsan = airbases.Areas[2];
    EXPECT_EQ(kunsan.Kind, AreaKindRegion);
    // The automatic icon of an airbase, not the 30 from the options: a region still carries an
    // icon index.
    EXPECT_EQ(kunsan.IconIndex, 4);
    EXPECT_EQ(kunsan.Color, 255);
    EXPECT_FALSE(kunsan.ShowWaypointAlt);
    EXPECT_EQ(kunsan.X, 100.5);
    EXPECT_EQ(kunsan.Y, 200.5);
    // Segment ends are added to x and taken from y: feature 0 (model 2000), then feature 1 (model 3000).
    const std::vector<AreaLine> want = {
        {100.5 + 0.25F, 200.5 - 0.5F, 100.5 + 1.0F, 200.5 + 2.0F},
        {100.5 - 1.0F, 200.5, 100.5, 200.5 - 1.0F},
        {100.5 + 3.0F, 200.5 - 3.0F, 100.5 + 4.0F, 200.5 - 5.0F},
    };
    // Lines of all features are gathered in one area: one from the first feature and two from the
    // second.
    ASSERT_EQ(kunsan.Lines.Count(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(kunsan.Lines[k + 1], want[k]) << "line " << k + 1;
    }
    // The box fits the line ends tightly, without the margin of 20 that icons get. In y the
    // extremes are 200.5 + 2.0 = 202.5 and 200.5 - 5.0 = 195.5.
    EXPECT_EQ(kunsan.Bounds, (BoundingBox{99.5, 195.5, 104.5, 202.5}));

    // The library is asked with the feature's offset in km (y negated), 90 - facing, and the options'
    // numbers read with either decimal mark.
    ASSERT_EQ(outlines.calls.size(), 4u);
    // The four calls are Kunsan's two features, the SAM site's one and Seoul's one. Seoul's is
    // asked for although it yields nothing; Osan has no feature to ask about.
    const FakeOutlines::Call& first = outlines.calls[0];
    EXPECT_EQ(first.Offset, 2000);
    // The expected value repeats the division in double and narrows it to float, so exact equality
    // can be required. The offsets come to 1 km in x and -2 km in y.
    EXPECT_EQ(first.X, static_cast<float>(3279.98F / 3279.98));
    EXPECT_EQ(first.Y, static_cast<float>(-(6559.96F / 3279.98)));
    // The first feature faces 30, and 90 - 30 = 60.
    EXPECT_EQ(first.Angle, 60.0F);
    EXPECT_EQ(first.Tolerance, 0.25F);
    EXPECT_EQ(first.ZMax, 12.5F);
    EXPECT_TRUE(std::filesystem::equivalent(first.File, modelFile)) << first.File;
    // Half a kilometre to the negative side, about -0.5; this feature's facing of 0 turns into 90.
    EXPECT_EQ(outlines.calls[1].X, static_cast<float>(-1639.99F / 3279.98));
    EXPECT_EQ(outlines.calls[1].Angle, 90.0F);
    // The source is opened before the first outline and closed after the last, once for the whole
    // import.
    EXPECT_EQ(outlines.events.front(), "open");
    EXPECT_EQ(outlines.events.back(), "close");

    // The SAM site (model 3000) lands in its own group; Osan and Seoul are regions without lines.
    ASSERT_NE(l.Group("Red_SAM Sites"), nullptr);
    const AreaRecord& sam = l.Group("Red_SAM Sites")->Areas[1];
    EXPECT_EQ(sam.Name, "Kunsan SAM Site");
    EXPECT_EQ(sam.IconIndex, 3);
    EXPECT_EQ(sam.Lines.Count(), 2u);
    // No features and no model come to the same result: the area is still created, with no lines
    // and default bounds.
    for (const char* name : {"Blue_Factorys", "_Headquarters"}) {
        SCOPED_TRACE(name);
        const AreaGroup* g = l.Group(name);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->Areas.Count(), 1u);
        EXPECT_EQ(g->Areas[1].Kind, AreaKindRegion);
        EXPECT_EQ(g->Areas[1].Lines.Count(), 0u);
        EXPECT_EQ(g->Areas[1].Bounds, BoundingBox{});
    }
    EXPECT_EQ(l.Group("_Headquarters")->Areas[1].IconIndex, 9);
    // Both labels are blanked before the first objective is named.
    EXPECT_EQ(progress.labels.front(), " | ");
    EXPECT_EQ(progress.labels[1], "Proccessing Objective 1 of total 4 | (* Kunsan *)");
    EXPECT_EQ(progress.labels.back(), "Proccessing Objective 4 of total 4 | (* Seoul *)");
    // The bar follows the features of each objective; a feature without a model does not move it.
    EXPECT_EQ(progress.values, (std::vector<float>{0.0F, 50.0F, 100.0F, 100.0F}));
}

// Takes the real outline source through a model file written here, from the object database to the
// finished lines on the map.
TEST(ObjectiveImport, LibraryOutlinesOfAGeneratedModelFile)
{
    struct Case {
        const char* what;
        const char* maxZ;
        std::size_t lines;
    };
    // The square lies at height 0, so a limit of 0 keeps it and a limit of -1 removes all of it.
    const Case cases[] = {
        {"every segment on the ground", "0", 4},
        {"a height limit below the model", "-1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectiveFixture f;
        // A square of 1 km at model offset 2000, with facing 90 (no turn) at the objective's position.
        constexpr float Km = 3280.84F;
        LodModelWriter model;
        // The face below refers to these four corners by their position in this list, so their
        // order sets the order of the edges expected later.
        const int root = model.AddVertexNode(1, {{0, 0, 0}, {Km, 0, 0}, {Km, Km, 0}, {0, Km, 0}});
        model.SetChild1(root, model.AddIndexNode(7, {0, 1, 2, 3}));
        // The offset must equal the one the fixture's header gives for LOD 1, which feature 0
        // reaches through class 4 and parent 1.
        f.Write3dFile("KOREAOBJ.lod", model.File(2000));
        f.features[0] = {4, 0, 0, 0, 90};
        // Drops the airbase's second feature, whose offset 3000 is not the one the model is
        // written at.
        f.objectiveClasses[0].FeatureCount = 1;
        // Loading reads the files, not the specs, so the edits above have to be written out first.
        f.WriteDatabase();
        CampaignObjectives campaign;
        campaign.Folders = f.folders;
        ScriptedPrompter prompts;
        ASSERT_EQ(LoadCampaignObjectives(campaign, prompts, f.CampaignFile()), std::nullopt);
        campaign.Objectives[1].Checked = true;
        AreaModel areas;
        LibraryOutlineSource library;
        RecordingProgress progress;
        ObjectiveImportOptions options;
        options.Drawing = ObjectiveDrawing::Outline;
        options.MaxZText = c.maxZ;
        options.SelectedCount = 1;
        RunObjectiveImport(campaign, areas, library, options, progress);
        // The group and its area exist in both cases, even when the height limit leaves no line.
        ASSERT_EQ(areas.AreaGroups.Count(), 1u);
        const AreaRecord& area = areas.AreaGroups[1].Areas[1];
        ASSERT_EQ(area.Lines.Count(), c.lines);
        if (c.lines == 4) {
            // The model's y axis is mirrored into the map's y.
            const AreaLine square[] = {{100.5, 200.5, 101.5, 200.5},
                                       {101.5, 200.5, 101.5, 199.5},
                                       {101.5, 199.5, 100.5, 199.5},
                                       {100.5, 199.5, 100.5, 200.5}};
            for (std::size_t k = 0; k < 4; ++k) {
                // The corners pass through float scaling in the library, so they are compared to
                // within 1e-4 km, which is 10 cm, instead of exactly.
                EXPECT_NEAR(area.Lines[k + 1].X1, square[k].X1, 1e-4) << k;
                EXPECT_NEAR(area.Lines[k + 1].Y1, square[k].Y1, 1e-4) << k;
                EXPECT_NEAR(area.Lines[k + 1].X2, square[k].X2, 1e-4) << k;
                EXPECT_NEAR(area.Lines[k + 1].Y2, square[k].Y2, 1e-4) << k;
            }
        }
    }
}

// Types without an icon of their own fall back to 1, as 0, 30, 32 and 255 do; 16, 23 and 27 share
// icon 2.
TEST(ObjectiveImport, AutoIconsByType)
{
    const std::pair<int, std::int16_t> icons[] = {{0, 1},   {1, 4},   {2, 5},   {3, 6},  {6, 7},   {7, 11},
                                                  {8, 8},   {9, 9},   {11, 10}, {16, 2}, {17, 12}, {19, 13},
                                                  {20, 19}, {21, 14}, {22, 15}, {23, 2}, {25, 16}, {27, 2},
                                                  {28, 17}, {29, 18}, {30, 1},  {31, 3}, {32, 1},  {255, 1}};
    // The type is held as an int so that a failure prints it as a number; a std::uint8_t would be
    // streamed as a character.
    for (const auto& [type, icon] : icons) {
        EXPECT_EQ(AutoIconForType(static_cast<std::uint8_t>(type)), icon) << type;
    }
}
