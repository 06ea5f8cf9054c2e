// The frequencies window's trees as rows, the editing operations on the radio data with the node each
// selects afterwards, and the summaries behind the airfield check marks.
#include "display/radio/FrequencyTrees.h"
#include "display/radio/AirfieldChecks.h"
#include "display/radio/FrequenciesFile.h"
#include "display/radio/FrequencyEditing.h"
#include "tools/simwriters/RadioFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs the fixture text through the file parser, so a test may change the result freely. The tests
// count on its contents: "Tower" with three frequencies, "Empty folder" with none, and two
// airfields, Osan of team 2 and Kunsan of team 1.
RadioData Sample()
{
    return ParseFrequenciesFile(SampleFrequencies().Text());
}

// The result refers into rows, so the vector must outlive it. A missing key records a failure
// without ending the test; the caller then compares against a placeholder row.
const TreeRow& Row(const std::vector<TreeRow>& rows, const std::string& key)
{
    const auto it = std::find_if(rows.begin(), rows.end(), [&key](const TreeRow& r) { return r.Key == key; });
    if (it == rows.end()) {
        static const TreeRow none{"(none)", "", "", 0, false};
        ADD_FAILURE() << "no row " << key;
        return none;
    }
    return *it;
}

std::vector<std::string> Keys(const std::vector<TreeRow>& rows)
{
    std::vector<std::string> keys;
    for (const TreeRow& r : rows) {
        keys.push_back(r.Key);
    }
    return keys;
}

// The descriptions of folder i's entries, in order.
std::vector<std::string> Descs(const RadioData& data, std::size_t i)
{
    std::vector<std::string> d;
    for (const FreqEntry& e : data.FreqFolders[i].Entries) {
        d.push_back(e.Desc);
    }
    return d;
}

std::vector<std::string> FolderNames(const RadioData& data)
{
    std::vector<std::string> d;
    for (const FreqFolder& f : data.FreqFolders) {
        d.push_back(f.Name);
    }
    return d;
}

// One folder "F" holding the frequencies "1" to "n" (descriptions and values alike).
RadioData OneFolder(int n)
{
    RadioData data;
    FreqFolder folder{"F", {}};
    for (int k = 1; k <= n; ++k) {
        folder.Entries.Add({std::to_string(k), std::to_string(k)});
    }
    data.FreqFolders.Add(folder);
    return data;
}

// The answer expected from a folder or frequency edit that leaves something to select: rebuild the
// folder tree alone and select key in that same tree.
TreeRebuild Select(const std::string& key)
{
    return TreeRebuild{FolderTree, FolderTree, key, true};
}

} // namespace

// The value 0 passes the UHF, VHF and ILS rules alike, so its ILS picture shows that the ILS rule
// overrides the others. A value that passes none of them gets the invalid picture.
TEST(FrequencyTrees, PictureOfAFrequencyIsTheLastRuleThatPasses)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"243000", ImageUhf},     {"116000", ImageVhf}, {"10810", ImageIls}, {"0", ImageIls},
        {"000000", ImageInvalid}, {"", ImageInvalid},   {"-", ImageInvalid}, {"123", ImageInvalid},
    };
    for (const auto& [value, image] : cases) {
        EXPECT_EQ(FreqValToIcon(value), image) << value;
    }
}

TEST(FrequencyTrees, ChannelTreeRows)
{
    RadioData data = Sample();
    data.CustomUhf[3] = " 251000 ";
    ChannelTable names;
    names[3] = "  Tower ";
    const std::vector<TreeRow> rows = ChannelTreeRows(data, names);
    // Three roots, then 20 UHF and 20 VHF channels, then the two UI channels. UHF and VHF rows
    // alternate, so channel n stands at 3 + 2(n - 1) and the next index: FV20 is row 42 and FI1
    // follows at 43.
    ASSERT_EQ(rows.size(), 3u + 40u + 2u);
    EXPECT_EQ(rows[0], (TreeRow{"U", "", "UHF Channels", ImageFolder, false}));
    EXPECT_EQ(rows[1], (TreeRow{"V", "", "VHF Channels", ImageFolder, false}));
    EXPECT_EQ(rows[2], (TreeRow{"I", "", "UI Channels", ImageFolder, false}));
    EXPECT_EQ(rows[3].Key, "FU1");
    EXPECT_EQ(rows[4].Key, "FV1");
    EXPECT_EQ(Row(rows, "FU3"), (TreeRow{"FU3", "U", "[3](Tower): 251000", ImageUhf, false}));
    EXPECT_EQ(Row(rows, "FV3"), (TreeRow{"FV3", "V", "[3](Tower): 120025", ImageVhf, false}));
    // An unnamed channel keeps its empty parentheses. The picture follows the value and not the
    // branch, so a 0 under VHF shows the ILS picture.
    EXPECT_EQ(Row(rows, "FV20"), (TreeRow{"FV20", "V", "[20](): 0", ImageIls, false}));
    EXPECT_EQ(rows[43], (TreeRow{"FI1", "I", "[F1]: 251000", ImageUhf, false}));
    EXPECT_EQ(rows[44], (TreeRow{"FI2", "I", "[F2]: 252500", ImageUhf, false}));
}

TEST(FrequencyTrees, AirfieldTreeRows)
{
    RadioData data = Sample();
    data.TeamNames[1] = " USA ";
    data.Airfields[1].Name = "  Osan AB ";
    AirfieldRecord stray = data.Airfields[2];
    stray.Name = "Stray";
    stray.TeamIndex = 9;
    data.Airfields.Add(stray);
    data.Airfields.Add(data.Airfields[2]); // a second airfield of team 1, after the first

    const std::vector<TreeRow> rows = AirfieldTreeRows(data);
    // Eight team rows come first. An airfield adds eight more: itself, UHF, VHF, TACAN and four
    // ILS ends.
    ASSERT_EQ(rows.size(), 8u + 4u * 8u);
    for (std::size_t t = 0; t < 8; ++t) {
        EXPECT_EQ(rows[t].Key, "R" + std::to_string(t));
        EXPECT_EQ(rows[t].Parent, "");
        EXPECT_FALSE(rows[t].Checked);
    }
    EXPECT_EQ(rows[1].Text, " USA "); // team names as stored
    const std::vector<std::string> keys = Keys(rows);
    // The first airfield's block starts at index 8, right after the teams. In an ILS key the first
    // digit is the end and the rest the airfield number, so I21 is end 2 of airfield 1.
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 8, keys.begin() + 16),
              (std::vector<std::string>{"A1", "UF1", "VF1", "TC1", "I11", "I21", "I31", "I41"}));
    EXPECT_EQ(Row(rows, "A1"), (TreeRow{"A1", "R2", "Osan AB", ImageAirfield, true}));
    EXPECT_EQ(Row(rows, "UF1"), (TreeRow{"UF1", "A1", "308800", ImageUhf, false}));
    EXPECT_EQ(Row(rows, "VF1"), (TreeRow{"VF1", "A1", "126200", ImageVhf, false}));
    EXPECT_EQ(Row(rows, "TC1"), (TreeRow{"TC1", "A1", "094X [150nm]", ImageTacan, true}));
    EXPECT_EQ(Row(rows, "I11"), (TreeRow{"I11", "A1", "[09R]: 10950", ImageIls, true}));
    EXPECT_EQ(Row(rows, "I21"), (TreeRow{"I21", "A1", "[27L]: 11030", ImageIls, false}));
    // Visibility and validity are separate: this end has no frequency, hence the invalid picture,
    // yet its row is checked because its flag is set.
    EXPECT_EQ(Row(rows, "I31"), (TreeRow{"I31", "A1", "[09L]: -", ImageInvalid, true}));
    EXPECT_EQ(Row(rows, "I41"), (TreeRow{"I41", "A1", "[-]: -", ImageInvalid, false}));
    EXPECT_EQ(Row(rows, "TC2"), (TreeRow{"TC2", "A2", "075Y [40nm]", ImageTacan, false}));
    EXPECT_EQ(Row(rows, "A2").Parent, "R1");
    EXPECT_EQ(Row(rows, "A4").Parent, "R1");
    EXPECT_EQ(Row(rows, "A3").Parent, "R0"); // a team above 7 is shown under team 0
    EXPECT_LT(std::find(keys.begin(), keys.end(), "A2"), std::find(keys.begin(), keys.end(), "A4"));

    // With no airfields the tree holds the eight teams alone.
    data.Airfields.Clear();
    EXPECT_EQ(AirfieldTreeRows(data).size(), 8u);
}

TEST(FrequencyTrees, FolderTreeRowsAndKeys)
{
    RadioData data = Sample();
    data.FreqFolders[1].Name = " Tower ";
    data.FreqFolders[1].Entries[1].Desc = " Osan tower ";
    const std::vector<TreeRow> rows = FolderTreeRows(data);
    // Comparing the whole list also fixes the order: a folder's entries follow it before the next
    // folder comes. An entry key holds the entry number, then the folder number, both counted from
    // 1.
    EXPECT_EQ(rows, (std::vector<TreeRow>{
                        {"C1", "", "Tower", ImageFolder, false},
                        {"D1_C1", "C1", "[Osan tower]: 308800", ImageUhf, false},
                        {"D2_C1", "C1", "[Kunsan ground]: 121900", ImageVhf, false},
                        {"D3_C1", "C1", "[Odd]: 12345", ImageInvalid, false},
                        {"C2", "", "Empty folder", ImageFolder, false},
                    }));
    EXPECT_EQ(EntryOfKey("D12_C5"), (EntryRef{12, 5}));
    EXPECT_EQ(FolderOfKey("C17"), 17u);
    for (const char* bad : {"", "C", "Cx", "D1", "D1_X2", "D_C1", "C1_", "U"}) {
        EXPECT_FALSE(FolderOfKey(bad)) << bad;
        EXPECT_FALSE(EntryOfKey(bad)) << bad;
    }
    EXPECT_FALSE(FolderOfKey("D1_C1"));
}

TEST(FrequencyTrees, RebuildCoversAndSelects)
{
    EXPECT_EQ(TreesToRebuild(0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(TreesToRebuild(7), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(TreesToRebuild(2), (std::vector<int>{2}));

    const RadioData withFolders = Sample();
    const RadioData none;
    struct Case {
        int tree, selectTree;
        std::string key;
        const RadioData* data;
        std::string selected;
    };
    // The requested key counts when it is meant for the tree being rebuilt and is not empty.
    // Otherwise a default applies: U for tree 1, nothing for tree 2, the first folder, if there is
    // one, for tree 3. So {1, 3, "C2"} gives U, as C2 belongs to another tree.
    const std::vector<Case> cases = {
        {1, 1, "FU5", &withFolders, "FU5"},     {1, 3, "C2", &withFolders, "U"},
        {1, 0, "", &withFolders, "U"},          {2, 0, "", &withFolders, ""},
        {2, 2, "A1", &withFolders, "A1"},       {3, 3, "", &withFolders, "C1"},
        {3, 1, "FU5", &withFolders, "C1"},      {3, 0, "", &none, ""},
        {3, 3, "D2_C1", &withFolders, "D2_C1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelectionAfterRebuild(c.tree, c.selectTree, c.key, *c.data), c.selected)
            << c.tree << " " << c.selectTree << " " << c.key;
    }
}

TEST(FrequencyEditing, Channels)
{
    RadioData data = Sample();
    data.CustomF2Freq = " 252500 ";
    EXPECT_EQ(ChannelEditText(data, "FI2"), "252500");
    for (const char* root : {"U", "V", "I", "FU0", "FU21", "FI3", "FX1"}) {
        EXPECT_FALSE(ChannelEditText(data, root)) << root;
        EXPECT_FALSE(EditChannel(data, root, "1")) << root;
    }
    // Editing stores what it is given without checking it as a frequency: 123 fits no range and is
    // still kept, and below a leading blank survives.
    EXPECT_EQ(EditChannel(data, "FI2", "123"), (TreeRebuild{ChannelTree, ChannelTree, "FI2", true}));
    EXPECT_EQ(data.CustomF2Freq, "123");
    EXPECT_EQ(data.CustomF1Freq, "251000");
    EXPECT_EQ(EditChannel(data, "FV20", " 121500"), (TreeRebuild{ChannelTree, ChannelTree, "FV20", true}));
    EXPECT_EQ(data.CustomVhf[20], " 121500");
}

TEST(FrequencyEditing, AddingFoldersAndFrequencies)
{
    RadioData data = Sample();
    EXPECT_EQ(AddFolder(data), Select("C3"));
    EXPECT_EQ(data.FreqFolders[3], (FreqFolder{"New Folder", {}}));

    // Nothing selected: a new folder takes the frequency, even though folders exist.
    EXPECT_EQ(AddFrequency(data, "", "New Frequency", "243000"), Select("D1_C4"));
    EXPECT_EQ(FolderNames(data), (std::vector<std::string>{"Tower", "Empty folder", "New Folder", "New Folder"}));
    EXPECT_EQ(data.FreqFolders[4].Entries[1], (FreqEntry{"New Frequency", "243000"}));
    // A frequency selected: the end of its folder; a folder selected: that folder.
    EXPECT_EQ(AddFrequency(data, "D1_C1", "", ""), Select("D4_C1"));
    EXPECT_EQ(data.FreqFolders[1].Entries[4], (FreqEntry{"", ""}));
    EXPECT_EQ(AddFrequency(data, "C2", "d", "v"), Select("D1_C2"));
    EXPECT_EQ(data.FreqFolders.Count(), 4u);

    EXPECT_EQ(EditFrequency(data, "D2_C1", " x ", "y"), Select("D2_C1"));
    EXPECT_EQ(data.FreqFolders[1].Entries[2], (FreqEntry{" x ", "y"}));
    EXPECT_FALSE(EditFrequency(data, "C1", "x", "y"));
    EXPECT_FALSE(EditFrequency(data, "D9_C1", "x", "y"));
}

TEST(FrequencyEditing, DeletingSelectsWhatTookThePlace)
{
    RadioData data = OneFolder(3);
    // Of 1, 2, 3 the second goes, and 3 slides into its place under the same key D2_C1. Deleting
    // that key again removes the last entry, so the selection steps back to D1_C1; once the folder
    // is empty it falls to the folder itself.
    EXPECT_EQ(DeleteFrequency(data, "D2_C1"), Select("D2_C1"));
    EXPECT_EQ(Descs(data, 1), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(DeleteFrequency(data, "D2_C1"), Select("D1_C1"));
    EXPECT_EQ(DeleteFrequency(data, "D1_C1"), Select("C1"));
    EXPECT_TRUE(data.FreqFolders[1].Entries.Empty());
    EXPECT_FALSE(DeleteFrequency(data, "C1"));

    data = Sample();
    data.FreqFolders.Add({"Third", {}});
    // A folder is handed back for confirmation when it holds frequencies; an empty one gives null,
    // as does an entry key. DeleteFolder itself does not ask, so the question has to come before
    // it.
    EXPECT_EQ(FolderToConfirm(data, "C1"), &data.FreqFolders[1]);
    EXPECT_EQ(FolderToConfirm(data, "C2"), nullptr);
    EXPECT_EQ(FolderToConfirm(data, "D1_C1"), nullptr);
    EXPECT_FALSE(DeleteFolder(data, "D1_C1"));
    EXPECT_EQ(DeleteFolder(data, "C1"), Select("C1"));
    EXPECT_EQ(FolderNames(data), (std::vector<std::string>{"Empty folder", "Third"}));
    // Deleting the last folder in the list selects the one before it. When none remains, the
    // rebuild names no key to select.
    EXPECT_EQ(DeleteFolder(data, "C2"), Select("C1"));
    EXPECT_EQ(DeleteFolder(data, "C1"), (TreeRebuild{FolderTree, 0, "", false}));
    EXPECT_TRUE(data.FreqFolders.Empty());
}

// To-top and to-bottom return a selection even when the item is already there, whereas a one-step
// move at the end of the list returns nothing, so no rebuild is asked for.
TEST(FrequencyEditing, MovesWithinTheirList)
{
    using Move = std::optional<TreeRebuild> (*)(RadioData&, const std::string&);
    struct Case {
        const char* name;
        Move move;
        std::string key;
        std::vector<std::string> order;
        std::optional<TreeRebuild> rebuild;
    };
    // Moving D3_C1 to the top turns 1, 2, 3, 4 into 3, 1, 2, 4, and the selection follows the
    // moved entry to D1_C1. Entry 5 and folder 0 do not exist, so nothing moves.
    const std::vector<Case> cases = {
        {"third to top", &MoveSelectedToTop, "D3_C1", {"3", "1", "2", "4"}, Select("D1_C1")},
        {"second to bottom", &MoveSelectedToBottom, "D2_C1", {"1", "3", "4", "2"}, Select("D4_C1")},
        {"first to top", &MoveSelectedToTop, "D1_C1", {"1", "2", "3", "4"}, Select("D1_C1")},
        {"last to bottom", &MoveSelectedToBottom, "D4_C1", {"1", "2", "3", "4"}, Select("D4_C1")},
        {"up", &MoveSelectedUp, "D3_C1", {"1", "3", "2", "4"}, Select("D2_C1")},
        {"down", &MoveSelectedDown, "D3_C1", {"1", "2", "4", "3"}, Select("D4_C1")},
        {"first up", &MoveSelectedUp, "D1_C1", {"1", "2", "3", "4"}, std::nullopt},
        {"last down", &MoveSelectedDown, "D4_C1", {"1", "2", "3", "4"}, std::nullopt},
        {"beyond", &MoveSelectedDown, "D5_C1", {"1", "2", "3", "4"}, std::nullopt},
        {"no folder", &MoveSelectedToTop, "D1_C0", {"1", "2", "3", "4"}, std::nullopt},
        {"nothing", &MoveSelectedToTop, "", {"1", "2", "3", "4"}, std::nullopt},
    };
    for (const Case& c : cases) {
        RadioData data = OneFolder(4);
        EXPECT_EQ(c.move(data, c.key), c.rebuild) << c.name;
        EXPECT_EQ(Descs(data, 1), c.order) << c.name;
    }

    // A folder moves with its frequencies; a single folder takes no one-step move.
    RadioData data = Sample();
    data.FreqFolders.Add({"Third", {}});
    EXPECT_EQ(MoveSelectedToBottom(data, "C1"), Select("C3"));
    EXPECT_EQ(FolderNames(data), (std::vector<std::string>{"Empty folder", "Third", "Tower"}));
    EXPECT_EQ(Descs(data, 3), (std::vector<std::string>{"Osan tower", "Kunsan ground", "Odd"}));
    EXPECT_EQ(MoveSelectedUp(data, "C3"), Select("C2"));
    // Starts from Empty folder, Tower, Third, the outcome of the move up; Empty folder steps down
    // past Tower. The names checked next therefore cover both moves.
    EXPECT_EQ(MoveSelectedDown(data, "C1"), Select("C2"));
    EXPECT_EQ(FolderNames(data), (std::vector<std::string>{"Tower", "Empty folder", "Third"}));
    EXPECT_EQ(MoveSelectedToTop(data, "C3"), Select("C1"));
    EXPECT_EQ(FolderNames(data), (std::vector<std::string>{"Third", "Tower", "Empty folder"}));
    RadioData single = OneFolder(1);
    EXPECT_FALSE(MoveSelectedUp(single, "C1"));
    EXPECT_FALSE(MoveSelectedDown(single, "C1"));
    EXPECT_FALSE(MoveSelectedUp(single, "D1_C1"));
    EXPECT_FALSE(MoveSelectedDown(single, "D1_C1"));
    EXPECT_EQ(MoveSelectedToBottom(single, "C1"), Select("C1"));
    EXPECT_EQ(MoveSelectedToTop(single, "D1_C1"), Select("D1_C1"));
}

TEST(FrequencyEditing, NamesAndMovesBetweenFolders)
{
    RadioData data = Sample();
    EXPECT_TRUE(CanEditLabel("C2"));
    EXPECT_FALSE(CanEditLabel("D1_C1"));
    EXPECT_TRUE(RenameFolder(data, "C2", "  any text, kept "));
    EXPECT_EQ(data.FreqFolders[2].Name, "  any text, kept ");
    EXPECT_FALSE(RenameFolder(data, "D1_C1", "x"));
    EXPECT_FALSE(RenameFolder(data, "C3", "x"));

    // Onto its own folder nothing moves.
    EXPECT_FALSE(MoveEntryToFolder(data, "D2_C1", "C1"));
    EXPECT_FALSE(MoveEntryToFolder(data, "D2_C1", "D1_C1"));
    EXPECT_FALSE(MoveEntryToFolder(data, "D9_C1", "C2"));
    // The entry goes to the end of the target folder, and the selection names its new place. Those
    // left behind are renumbered, so D1_C1 below is first Osan tower and then, once that has gone,
    // Odd.
    EXPECT_EQ(MoveEntryToFolder(data, "D2_C1", "C2"), Select("D1_C2"));
    EXPECT_EQ(Descs(data, 1), (std::vector<std::string>{"Osan tower", "Odd"}));
    EXPECT_EQ(MoveEntryToFolder(data, "D1_C1", "C2"), Select("D2_C2"));
    EXPECT_EQ(Descs(data, 2), (std::vector<std::string>{"Kunsan ground", "Osan tower"}));
    EXPECT_EQ(data.FreqFolders[2].Entries[2], (FreqEntry{"Osan tower", "308800"}));
    // The only entry leaves its folder empty; the folder stays.
    EXPECT_EQ(MoveEntryToFolder(data, "D1_C1", "C2"), Select("D3_C2"));
    EXPECT_EQ(data.FreqFolders.Count(), 2u);
    EXPECT_TRUE(data.FreqFolders[1].Entries.Empty());
}

TEST(AirfieldChecks, FlagsOfNodes)
{
    RadioData data = Sample();
    // The key splits into end 2 and airfield 2; ends are stored from index 0, so IlsVis[1] of
    // Airfields[2] changes.
    EXPECT_TRUE(SetNodeFlag(data, "I22", true));
    EXPECT_TRUE(data.Airfields[2].IlsVis[1]);
    EXPECT_TRUE(SetNodeFlag(data, "TC1", false));
    EXPECT_FALSE(data.Airfields[1].TacanVis);
    EXPECT_TRUE(SetNodeFlag(data, "A2", false));
    EXPECT_FALSE(data.Airfields[2].Vis);
    EXPECT_EQ(NodeFlag(data, "I11"), true);
    // Frequency and team rows have no flag. Other keys fail on their numbers: the sample has no
    // airfield 3, there is no end 5, I1 and A lack a number, and airfields start at 1.
    for (const char* other : {"UF1", "VF1", "R1", "A3", "I51", "I1", "A", "TC0", "D1_C1"}) {
        EXPECT_FALSE(SetNodeFlag(data, other, true)) << other;
        EXPECT_FALSE(NodeFlag(data, other)) << other;
    }
    // The key is judged without the data, so airfield 4 matches although the sample has two. For
    // ILS keys the first digit picks the box: I31 belongs to end 3.
    EXPECT_TRUE(KeyOfKind("I31", SelectAllBox::Ils3));
    EXPECT_FALSE(KeyOfKind("I31", SelectAllBox::Ils1));
    EXPECT_TRUE(KeyOfKind("TC4", SelectAllBox::Tacans));
    EXPECT_TRUE(KeyOfKind("A4", SelectAllBox::Airfields));
    EXPECT_FALSE(KeyOfKind("R4", SelectAllBox::Airfields));
}

TEST(AirfieldChecks, SummaryOfBoxesAndTeams)
{
    // No airfields: every box checked, no team.
    RadioData data;
    CheckSummary s = SummarizeChecks(data);
    // A box means that no airfield lacks the mark, which holds for an empty list; a team needs an
    // airfield of its own to be checked.
    EXPECT_EQ(s.Boxes, (std::array<bool, 6>{true, true, true, true, true, true}));
    EXPECT_EQ(s.Teams, (std::array<bool, 8>{}));

    // Osan (team 2: TACAN, ILS ends 0 and 2 shown), Kunsan (team 1: ILS end 0 shown).
    data = Sample();
    s = SummarizeChecks(data);
    // Both airfields are visible and show ILS end 0, so boxes 0 and 2 are checked. The TACAN box
    // is not, because Kunsan's is hidden, and end 2 is shown by Osan alone.
    EXPECT_EQ(s.Boxes, (std::array<bool, 6>{true, false, true, false, false, false}));
    EXPECT_EQ(s.Teams, (std::array<bool, 8>{false, true, true, false, false, false, false, false}));
    data.Airfields[2].Vis = false;
    s = SummarizeChecks(data);
    EXPECT_FALSE(s.Boxes[0]);
    // Hiding Kunsan clears its team even though its ILS end is still shown: a team's mark looks at
    // the airfield's own flag.
    EXPECT_EQ(s.Teams, (std::array<bool, 8>{false, false, true, false, false, false, false, false}));
}
