// The operations of the areas window and the group window on the lists: moves of folders and groups,
// deletions, drops and the moves and copies of a group's areas.
#include "display/areas/AreaOrganizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Folders F1..F4; groups A (F1), B (F2), C (F1), D (F3), E (F4), G (F3), in that order.
AreaModel Sample()
{
    AreaModel m;
    for (const char* name : {"F1", "F2", "F3", "F4"}) {
        m.AreaFolders.Add(AreaFolder{name, FlagTrue});
    }
    // Folder numbers count from 1. Groups of one folder are deliberately not all neighbours in the
    // list: B stands between A and C, and E between D and G.
    const std::pair<const char*, int> groups[] = {{"A", 1}, {"B", 2}, {"C", 1}, {"D", 3}, {"E", 4}, {"G", 3}};
    for (const auto& [name, folder] : groups) {
        AreaGroup g;
        g.Name = name;
        g.Visible = FlagTrue;
        g.FolderIndex = folder;
        AreaRecord a;
        // One area named after its group, such as "A1", lets a test see whether areas stay with
        // their group when the list is reordered.
        a.Name = std::string(name) + "1";
        g.Areas.Add(a);
        m.AreaGroups.Add(g);
    }
    return m;
}

// Each folder in order with its groups in the order of the group list: "F1:A,C F2:B ...".
std::string Tree(const AreaModel& m)
{
    std::string out;
    for (std::size_t i = 1; i <= m.AreaFolders.Count(); ++i) {
        out += (out.empty() ? "" : " ") + m.AreaFolders[i].Name + ":";
        std::string names;
        for (const AreaGroup& g : m.AreaGroups) {
            // Membership rests on FolderIndex alone, so a group that was not renumbered after a
            // folder change shows up under the wrong folder or drops out of the text.
            if (g.FolderIndex == static_cast<std::int32_t>(i)) {
                names += (names.empty() ? "" : ",") + g.Name;
            }
        }
        out += names;
    }
    return out;
}

// The flat order of the group list, which Tree cannot tell apart across folders: "CBADEG" and
// "BCADEG" would both read "F1:C,A F2:B".
std::string Groups(const AreaModel& m)
{
    std::string out;
    for (const AreaGroup& g : m.AreaGroups) {
        out += g.Name;
    }
    return out;
}

std::string Areas(const AreaGroup& g)
{
    std::string out;
    for (const AreaRecord& a : g.Areas) {
        out += a.Name;
    }
    return out;
}

} // namespace

TEST(AreaOrganizer, MovesFoldersWithTheirGroupsAndGroupsWithinTheirFolder)
{
    struct Case {
        const char* What;
        bool Folder;
        std::int32_t Index;
        ListMove Move;
        const char* Selected; // nullptr: nothing moves
        const char* Tree;
        const char* Groups;
    };
    // The key is "C" for a folder or "D" for a group, followed by its position after the move.
    // Moving a folder leaves the group list in place and only renumbers: with F3 on top, D and G
    // go from 3 to 1, A and C to 2, B to 3. Moving C up exchanges it with A, the previous group of
    // its own folder, and B keeps position 2. ToTop and ToBottom return a key even for an item
    // already there, while Up and Down at the end return nothing.
    const Case cases[] = {
        {"F3 to the top", true, 3, ListMove::ToTop, "C1", "F3:D,G F1:A,C F2:B F4:E", "ABCDEG"},
        {"F2 to the bottom", true, 2, ListMove::ToBottom, "C4", "F1:A,C F3:D,G F4:E F2:B", "ABCDEG"},
        {"F2 up", true, 2, ListMove::Up, "C1", "F2:B F1:A,C F3:D,G F4:E", "ABCDEG"},
        {"F3 down", true, 3, ListMove::Down, "C4", "F1:A,C F2:B F4:E F3:D,G", "ABCDEG"},
        {"F1 to the top stays", true, 1, ListMove::ToTop, "C1", "F1:A,C F2:B F3:D,G F4:E", "ABCDEG"},
        {"F1 up: nothing", true, 1, ListMove::Up, nullptr, "F1:A,C F2:B F3:D,G F4:E", "ABCDEG"},
        {"F4 down: nothing", true, 4, ListMove::Down, nullptr, "F1:A,C F2:B F3:D,G F4:E", "ABCDEG"},
        {"C up passes over B of another folder", false, 3, ListMove::Up, "D1", "F1:C,A F2:B F3:D,G F4:E", "CBADEG"},
        {"B up: first of its folder", false, 2, ListMove::Up, nullptr, "F1:A,C F2:B F3:D,G F4:E", "ABCDEG"},
        {"D down swaps with G", false, 4, ListMove::Down, "D6", "F1:A,C F2:B F3:G,D F4:E", "ABCGED"},
        {"G to the top of F3", false, 6, ListMove::ToTop, "D4", "F1:A,C F2:B F3:G,D F4:E", "ABCGED"},
        {"A to the bottom of F1", false, 1, ListMove::ToBottom, "D3", "F1:C,A F2:B F3:D,G F4:E", "CBADEG"},
        {"E to the bottom stays", false, 5, ListMove::ToBottom, "D5", "F1:A,C F2:B F3:D,G F4:E", "ABCDEG"},
    };
    for (const Case& c : cases) {
        AreaModel m = Sample();
        const std::optional<std::string> selected =
            c.Folder ? MoveAreaFolder(m, c.Index, c.Move) : MoveAreaGroup(m, c.Index, c.Move);
        // Both sides turn "nothing moved" into the same word, which cannot be mistaken for a key.
        EXPECT_EQ(selected.value_or("none"), c.Selected != nullptr ? c.Selected : "none") << c.What;
        EXPECT_EQ(Tree(m), c.Tree) << c.What;
        EXPECT_EQ(Groups(m), c.Groups) << c.What;
        // The areas travel with their groups.
        for (const AreaGroup& g : m.AreaGroups) {
            EXPECT_EQ(Areas(g), g.Name + "1") << c.What;
        }
    }
}

TEST(AreaOrganizer, DeletingAFolderTakesItsGroupsAndRenumbersTheLaterOnes)
{
    AreaModel m = Sample();
    DeleteAreaFolder(m, 2);
    EXPECT_EQ(Tree(m), "F1:A,C F3:D,G F4:E");
    EXPECT_EQ(Groups(m), "ACDEG");
    // In the remaining list A, C, D, E, G the third group is D, whose folder went from 3 to 2, and
    // the fourth is E, from 4 to 3.
    EXPECT_EQ(m.AreaGroups[3].FolderIndex, 2);
    EXPECT_EQ(m.AreaGroups[4].FolderIndex, 3);

    DeleteAreaGroup(m, 1);
    EXPECT_EQ(Tree(m), "F1:C F3:D,G F4:E");
    // Indexes that name nothing change nothing.
    DeleteAreaFolder(m, 4);
    // Positions count from 1, so 0 names no group, just as 4 is past the three folders left.
    DeleteAreaGroup(m, 0);
    EXPECT_EQ(Tree(m), "F1:C F3:D,G F4:E");
}

TEST(AreaOrganizer, NewItemsAndDropsOntoFolders)
{
    AreaModel m = Sample();
    EXPECT_EQ(AddAreaFolder(m), 5);
    EXPECT_EQ(m.AreaFolders[5], (AreaFolder{"New Folder", FlagTrue}));
    EXPECT_EQ(AddAreaGroup(m, 5), 7);
    EXPECT_EQ(m.AreaGroups[7].Name, "New Area Group");
    EXPECT_EQ(m.AreaGroups[7].Visible, FlagTrue);
    EXPECT_TRUE(m.AreaGroups[7].Areas.Empty());

    // A drop is refused when the group is already in that folder, and also when the folder does
    // not exist: here there are five, so 6 fails.
    EXPECT_FALSE(MoveGroupToFolder(m, 1, 1));
    EXPECT_FALSE(MoveGroupToFolder(m, 1, 6));
    // Only the folder number changes. A keeps position 1 in the list and therefore comes before D
    // and G in F3.
    EXPECT_TRUE(MoveGroupToFolder(m, 1, 3));
    EXPECT_EQ(m.AreaGroups[1].Name, "A");
    EXPECT_EQ(Tree(m), "F1:C F2:B F3:A,D,G F4:E New Folder:New Area Group");

    // Folders and groups have separate flags: hiding every folder leaves the groups' own flags
    // set, and only those of folder 3 are cleared by the next call.
    SetAllFoldersVisible(m, false);
    SetFolderGroupsVisible(m, 3, false);
    for (const AreaFolder& f : m.AreaFolders) {
        EXPECT_EQ(f.Visible, FlagFalse);
    }
    for (const AreaGroup& g : m.AreaGroups) {
        EXPECT_EQ(g.Visible, g.FolderIndex == 3 ? FlagFalse : FlagTrue) << g.Name;
    }
}

TEST(AreaOrganizer, MovesAndCopiesTheAreasOfAGroup)
{
    AreaGroup g;
    for (const char* name : {"1", "2", "3", "4"}) {
        AreaRecord a;
        a.Name = name;
        g.Areas.Add(a);
    }
    // The result is the new position. The areas passed over shift by one and keep their order,
    // giving 3124, where an exchange would give 3214.
    EXPECT_EQ(MoveGroupArea(g, 3, ListMove::ToTop), 1);
    EXPECT_EQ(Areas(g), "3124");
    EXPECT_EQ(MoveGroupArea(g, 2, ListMove::ToBottom), 4);
    EXPECT_EQ(Areas(g), "3241");
    EXPECT_EQ(MoveGroupArea(g, 1, ListMove::Up), std::nullopt);
    EXPECT_EQ(MoveGroupArea(g, 4, ListMove::Down), std::nullopt);
    EXPECT_EQ(MoveGroupArea(g, 2, ListMove::Down), 3);
    EXPECT_EQ(Areas(g), "3421");
    // The group has four areas, so position 5 names none and the call reports no move.
    EXPECT_EQ(MoveGroupArea(g, 5, ListMove::Up), std::nullopt);

    AreaModel m = Sample();
    // A line inside the area gives the copies nested data, which the last check needs to tell a
    // full copy from a shared one.
    m.AreaGroups[1].Areas[1].Lines.Add(AreaLine{1, 2, 3, 4});
    // Source and target are the same group here, so the list grows by a copy of its own first
    // area.
    CopyAreasToGroup(m, 1, {1}, 1);
    // Group 1 already holds two areas by now, so 2 and 1 are both copied, while 9 names nothing
    // and is skipped without stopping the rest.
    CopyAreasToGroup(m, 1, {2, 1, 9}, 2);
    EXPECT_EQ(Areas(m.AreaGroups[1]), "A1A1");
    EXPECT_EQ(Areas(m.AreaGroups[2]), "B1A1A1");
    // The copies are independent of what they were copied from.
    m.AreaGroups[1].Areas[1].Lines[1].X1 = 9;
    EXPECT_EQ(m.AreaGroups[2].Areas[2].Lines[1].X1, 1);
}
