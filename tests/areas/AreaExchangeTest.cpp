// What the export takes from the theater's lists and what the import adds to them.
#include "display/areas/AreaExchange.h"

#include <gtest/gtest.h>

namespace {

// Builds a group whose first area is shown and whose second is hidden, so that tests can tell
// whether hidden areas travel with it. The folder is a one-based position in the folder list that
// goes with the group.
AreaGroup Group(const std::string& name, std::int32_t folder, std::int16_t visible = FlagTrue)
{
    AreaGroup g;
    g.Name = name;
    g.Visible = visible;
    g.FolderIndex = folder;
    AreaRecord shown = NewAreaRecord();
    shown.Name = name + " shown";
    AreaRecord hidden = NewAreaRecord();
    hidden.Name = name + " hidden";
    hidden.Visible = FlagFalse;
    g.Areas.Add(shown);
    g.Areas.Add(hidden);
    return g;
}

OneBasedList<AreaFolder> Folders(const std::vector<std::pair<std::string, std::int16_t>>& folders)
{
    OneBasedList<AreaFolder> list;
    for (const auto& [name, visible] : folders) {
        list.Add(AreaFolder{name, visible});
    }
    return list;
}

// Reduces each group to its name and folder index, so that one comparison covers selection, order
// and renumbering.
std::vector<std::pair<std::string, std::int32_t>> NamesAndFolders(const OneBasedList<AreaGroup>& groups)
{
    std::vector<std::pair<std::string, std::int32_t>> out;
    for (const AreaGroup& g : groups) {
        out.emplace_back(g.Name, g.FolderIndex);
    }
    return out;
}

} // namespace

TEST(AreaExport, TakesVisibleGroupsOfVisibleFoldersAndNumbersTheFoldersByFirstUse)
{
    // F4 and "group flag 1" carry a visibility of 1, which is neither FlagTrue nor FlagFalse: only
    // FlagTrue counts as visible here.
    const OneBasedList<AreaFolder> folders =
        Folders({{"F1", FlagTrue}, {"F2", FlagTrue}, {"F3", FlagFalse}, {"F4", 1}, {"F5", FlagTrue}});
    OneBasedList<AreaGroup> groups;
    groups.Add(Group("first", 5));
    groups.Add(Group("hidden group", 1, FlagFalse));
    groups.Add(Group("second", 2));
    groups.Add(Group("in hidden folder", 3));
    groups.Add(Group("folder flag 1", 4));
    groups.Add(Group("group flag 1", 1, 1));
    groups.Add(Group("third", 5));

    const AreaLists selected = SelectVisibleAreas(folders, groups);
    // Folder 5 is met first, through "first", and becomes 1; folder 2 becomes 2; "third" uses
    // folder 5 again and gets 1. F1 is visible but stays out, because neither of its groups is
    // selected.
    EXPECT_EQ(selected.Folders, Folders({{"F5", FlagTrue}, {"F2", FlagTrue}}));
    const std::vector<std::pair<std::string, std::int32_t>> expected = {{"first", 1}, {"second", 2}, {"third", 1}};
    EXPECT_EQ(NamesAndFolders(selected.Groups), expected);
    // Every area goes with its group, hidden ones too.
    EXPECT_EQ(selected.Groups[3].Areas, groups[7].Areas);
}

TEST(AreaExport, NothingVisibleSelectsNothing)
{
    // Visibility is needed on both levels: a visible folder is not taken for the sake of a hidden
    // group, nor a visible group out of a hidden folder.
    const OneBasedList<AreaFolder> folders = Folders({{"Shown", FlagTrue}, {"Hidden", FlagFalse}});
    OneBasedList<AreaGroup> groups;
    groups.Add(Group("hidden", 1, FlagFalse));
    groups.Add(Group("in hidden folder", 2));
    const AreaLists selected = SelectVisibleAreas(folders, groups);
    EXPECT_TRUE(selected.Groups.Empty());
    EXPECT_TRUE(selected.Folders.Empty());
}

TEST(AreaImport, AppendsGroupsAndTheFoldersTheyUseAfterWhatIsThere)
{
    AreaModel model;
    model.AreaFolders = Folders({{"Mine", FlagTrue}, {"Twice", FlagTrue}});
    model.AreaGroups.Add(Group("existing", 2));
    // Copies taken before the import, so that a change to the existing entries would show.
    const OneBasedList<AreaFolder> existingFolders = model.AreaFolders;
    const AreaGroup existingGroup = model.AreaGroups[1];

    AreaLists imported;
    // "a" brings Third in as folder 3, "b" brings Twice in as 4, and "c" finds Third already
    // copied and gets 3. No group uses Unused, so it is not added.
    imported.Folders = Folders({{"Twice", FlagTrue}, {"Unused", FlagTrue}, {"Third", FlagFalse}});
    imported.Groups.Add(Group("a", 3));
    imported.Groups.Add(Group("b", 1, FlagFalse));
    imported.Groups.Add(Group("c", 3));

    // The result counts the groups added, not the two folders.
    EXPECT_EQ(AppendImportedAreas(model, imported), 3u);
    ASSERT_EQ(model.AreaFolders.Count(), 4u);
    EXPECT_EQ(model.AreaFolders[1], existingFolders[1]);
    EXPECT_EQ(model.AreaFolders[2], existingFolders[2]);
    // No merging: a second "Twice" follows the copy of "Third", in the order of first use.
    EXPECT_EQ(model.AreaFolders[3], (AreaFolder{"Third", FlagFalse}));
    EXPECT_EQ(model.AreaFolders[4], (AreaFolder{"Twice", FlagTrue}));
    EXPECT_EQ(model.AreaGroups[1], existingGroup);
    const std::vector<std::pair<std::string, std::int32_t>> expected = {{"existing", 2}, {"a", 3}, {"b", 4}, {"c", 3}};
    EXPECT_EQ(NamesAndFolders(model.AreaGroups), expected);
    // Everything else of a group as read: its visibility and its areas, the hidden one hidden.
    EXPECT_EQ(model.AreaGroups[3].Visible, FlagFalse);
    EXPECT_EQ(model.AreaGroups[3].Areas, imported.Groups[2].Areas);
    EXPECT_EQ(model.AreaGroups[3].Areas[2].Visible, FlagFalse);
}

TEST(AreaImport, ExportedAreasComeBackThroughTheFileAsTheyWere)
{
    AreaModel source;
    source.AreaFolders = Folders({{"F", FlagTrue}});
    source.AreaGroups.Add(Group("g", 1));
    // Editing is a passing state that the file does not hold, so this flag must be gone after the
    // round trip.
    source.AreaGroups[1].Areas[1].BeingEdited = true;
    const AreaFileRead read =
        DecodeAreaExchange(EncodeAreaExchange(SelectVisibleAreas(source.AreaFolders, source.AreaGroups)));
    ASSERT_EQ(read.What, AreaFileRead::Outcome::Loaded) << read.Error;

    AreaModel target;
    // The target starts empty, so the folder lands at position 1 again and the group can be
    // compared whole, folder index included.
    AppendImportedAreas(target, read.Lists);
    AreaGroup expected = source.AreaGroups[1];
    expected.Areas[1].BeingEdited = false;
    ASSERT_EQ(target.AreaGroups.Count(), 1u);
    EXPECT_EQ(target.AreaGroups[1], expected);
    EXPECT_EQ(target.AreaFolders, source.AreaFolders);
}
