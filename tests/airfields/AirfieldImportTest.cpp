// The wizard's airfields mode over a generated simulator theater: the campaign dialog, the airfields and
// team names it gives the radio data, the trees and the map it refreshes, and the failures that leave the
// theater's airfields as they were.
#include "display/radio/AirfieldImport.h"
#include "appkit/ScriptedPrompter.h"
#include "tests/airfields/AirfieldFixture.h"

#include <gtest/gtest.h>

namespace {

// Stands in for both the window hooks and the frequency trees, so that hooking, refreshing and
// drawing land in one list and a test can check their order against each other.
class Recorder : public WindowHooks, public FrequencyTreeView {
public:
    void UnhookWindows() override { calls.push_back("unhook"); }
    void HookWindows() override { calls.push_back("hook"); }
    // Flattens the arguments into one string: tree 2, selection 0 and a collapse start as "refresh
    // 2 0" and end in "collapse", so one comparison checks the call and what it was given.
    void RefreshList(int treeIndex, int selectTree, const std::string& selectKey, bool collapse) override
    {
        calls.push_back("refresh " + std::to_string(treeIndex) + " " + std::to_string(selectTree) + " '" + selectKey +
                        "' " + (collapse ? "collapse" : "open"));
    }
    void UpdateTreeviewCheckBoxes() override { calls.push_back("marks"); }
    void ClearCheckboxes() override { calls.push_back("clear boxes"); }
    std::vector<std::string> calls;
};

// Built anew for each test. The store is filled with recognisable old data first, so both a
// replacement and an unwanted change show up.
class AirfieldImportRun : public ::testing::Test {
protected:
    AirfieldImportRun()
        : radio(RadioContext{f.home.Path(), [] { return nullptr; }}),
          import(radio, [this] { recorder.calls.push_back("draw"); })
    {
        // Must come before any run: the tree refreshes reach the recorder only through the store.
        radio.SetTreeView(&recorder);
        import.Attach(prompts, recorder);
        // One visible airfield and one team name that the generated theater doesn't contain: a
        // successful import must drop both, a failed one must keep both.
        AirfieldRecord old;
        old.Name = "Kept";
        old.Vis = true;
        radio.Data.Airfields.Add(old);
        radio.Data.TeamNames[1] = "Old blue";
        // Copied last, after the old data is in, so that later comparisons cover it.
        before = radio.Data;
    }

    // Runs the mode with the fixture's campaign chosen in the dialog.
    void Run()
    {
        prompts.QueueFile(FileChoice{QString::fromStdString(f.CampaignFile().string()), 1});
        EXPECT_TRUE(import.RunImportMode(ImportModeAirfields, f.folders));
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const PromptRecord& call : prompts.Calls()) {
            // The file dialog is recorded among the calls too; only message boxes count here, so
            // an empty result means that nothing was reported.
            if (call.Kind == PromptKind::Message) {
                texts.push_back(call.Text.toStdString());
            }
        }
        return texts;
    }

    // The order of declaration matters: the store takes its folder from the fixture, and the
    // import takes the store and draws into the recorder. Each is built after, and destroyed
    // before, what it refers to.
    AirfieldFixture f;
    ScriptedPrompter prompts;
    Recorder recorder;
    RadioStore radio;
    AirfieldImport import;
    RadioData before;
};

using Steps = std::vector<std::string>;

TEST_F(AirfieldImportRun, AirbasesAndStationsBecomeTheAirfields)
{
    Run();
    ASSERT_EQ(Messages(), Steps{});
    const PromptRecord& dialog = prompts.Calls().at(0);
    EXPECT_EQ(dialog.File.Title, "Open Campaign File");
    EXPECT_EQ(dialog.File.Filter, "Falcon tac/cam/trn files|*.tac;*.cam;*.trn");
    EXPECT_EQ(dialog.File.FileName, "te_new.tac");
    // The select-all boxes are cleared once everything was read, before the airfields change.
    EXPECT_EQ(recorder.calls, (Steps{"unhook", "hook", "clear boxes", "refresh 2 0 '' collapse", "draw"}));

    const RadioData& d = radio.Data;
    // Teams without a name in the campaign get "Team #" and their index, and "Old blue" gives way
    // to "Blue".
    EXPECT_EQ(d.TeamNames, (std::array<std::string, 8>{"Team #0", "Blue", "Red", "Team #3", "Green", "Team #5",
                                                       "Team #6", "Purple"}));
    // "Kept" is gone. The three entries, counted from 1, stand in the order of the station file:
    // stations 12, 99 and 30.
    ASSERT_EQ(d.Airfields.Count(), 3u);
    const AirfieldRecord& kunsan = d.Airfields[1];
    EXPECT_EQ(kunsan.Name, "Kunsan");
    EXPECT_EQ(kunsan.TeamIndex, 1);
    // The station file's 7 is padded to three digits; in the same way 55Y becomes "055" below,
    // without its band letter.
    EXPECT_EQ(kunsan.Tacan, "007");
    EXPECT_EQ(kunsan.Ils, (std::array<std::string, 4>{"10990", "-", "-", "-"}));
    // End 0 is runway 0 landing west, end 1 runway 0 landing east, ends 2 and 3 runway 1 likewise.
    EXPECT_EQ(kunsan.IlsDes, (std::array<std::string, 4>{"27R", "09L", "27L", "09R"}));
    // Feet to one map unit. For end 0, 4000 / 3279.98 is about 1.21952 and 500 / 3279.98 about
    // 0.15244, which puts it near (101.71952, 200.65244).
    const double ft = 3279.98;
    // Positions as the frequencies file keeps them, to five decimals.
    const double file = 0.000005;
    // Rows follow the order of the designators above. The third value is the direction from the
    // runway out along the approach, counted anticlockwise from east: 27R is approached from the
    // east, so 0, and 09L from the west, so 180.
    const double expected[4][3] = {{100.5 + 4000 / ft, 200.5 + 500 / ft, 0},
                                   {100.5 - 4000 / ft, 200.5 + 500 / ft, 180},
                                   {100.5 + 4000 / ft, 200.5 - 500 / ft, 0},
                                   {100.5 - 4000 / ft, 200.5 - 500 / ft, 180}};
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(kunsan.IlsR[k].X, expected[k][0], file);
        EXPECT_NEAR(kunsan.IlsR[k].Y, expected[k][1], file);
        EXPECT_EQ(kunsan.IlsDrawHeading[k], expected[k][2]);
    }
    EXPECT_EQ(d.Airfields[2].Name, "**Not an Airbase!");
    EXPECT_EQ(d.Airfields[2].Tacan, "055");
    const AirfieldRecord& strip = d.Airfields[3];
    EXPECT_EQ(strip.Name, "Osan");
    EXPECT_EQ(strip.TeamIndex, 2);
    // A runway's first end in the chain takes the second slot of its pair, as 09L does at Kunsan,
    // so a lone end leaves slot 0 empty.
    EXPECT_EQ(strip.IlsDes, (std::array<std::string, 4>{"-", "18", "-", "-"}));
    EXPECT_EQ(strip.IlsDrawHeading[1], 90);
    EXPECT_EQ(strip.IlsR[1].X, 30.5);
    EXPECT_NEAR(strip.IlsR[1].Y, 10.5 + 1000 / ft, file);
}

TEST_F(AirfieldImportRun, ACancelledDialogChangesNothing)
{
    // No file was queued, which the prompter answers as a cancel. The windows aren't even
    // unhooked, since that waits for a chosen file.
    EXPECT_FALSE(import.RunImportMode(ImportModeAirfields, f.folders)) << "the page stays open";
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(radio.Data, before);
    // The objectives mode is not this import's.
    EXPECT_TRUE(import.RunImportMode(ImportModeObjectives, f.folders));
    // The one call is the first run's dialog; the objectives mode returned true without asking
    // anything.
    EXPECT_EQ(prompts.Calls().size(), 1u);
}

TEST_F(AirfieldImportRun, FailuresKeepTheTheatersAirfields)
{
    struct Case {
        const char* what;
        std::function<void(AirfieldFixture&)> damage;
        std::string message;
    };
    const Case cases[] = {
        {"no station file",
         [](AirfieldFixture& x) { std::filesystem::remove(x.CampaignFile().parent_path() / "Stations+ILS.dat"); },
         "An error occured: Error #53. File not found: C:\\Falcon BMS 4.32\\Data\\campaign\\korea\\stations+ils.dat"},
        {"a bad station line", [](AirfieldFixture& x) { x.WriteStations("12 7 X\n14 1 X 0 far\n"); },
         "An error occured: Error #13. Type mismatch: \"far\" is not a number on line 2 of stations+ils.dat"},
        {"a point file shorter than its count",
         [](AirfieldFixture& x) { x.WriteObjectFile("FALCON4.PHD", PointHeaderFile(x.headers, 20)); },
         "Could not load PHD file."},
        {"no point data", [](AirfieldFixture& x) { x.RemoveObjectFile("falcon4.pd"); }, "Could not load PD file."},
        {"a chain past the headers",
         [](AirfieldFixture& x) {
             // Header 10 ends Kunsan's chain, so the walk passes all its valid headers before it
             // meets 99. The table holds headers 0 to 13, hence "of 14" in the message.
             x.headers[10].NextHeader = 99;
             x.WritePointFiles();
         },
         "An error occured: Error #9. Subscript out of range: the runways of objective 1 name point header 99 of 14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Damage stays within its own case because each gets a fresh theater, while the store and
        // the import are shared: every failure must leave them fit for the next case.
        AirfieldFixture broken;
        c.damage(broken);
        prompts.ClearCalls();
        recorder.calls.clear();
        prompts.QueueFile(FileChoice{QString::fromStdString(broken.CampaignFile().string()), 1});
        EXPECT_FALSE(import.RunImportMode(ImportModeAirfields, broken.folders)) << "the page stays open";
        // Exactly one message box, with no second report of the same failure.
        EXPECT_EQ(Messages(), Steps{c.message});
        EXPECT_EQ(radio.Data, before);
        // The windows are hooked again after a failure as well.
        EXPECT_EQ(recorder.calls, (Steps{"unhook", "hook"})) << "no box cleared, nothing drawn";
    }
}

} // namespace
