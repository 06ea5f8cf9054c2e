// The objective chooser's list: filters that combine, check marks that survive filters and are counted
// whether listed or not, and sorting by column.
#include "display/theaters/ObjectiveChooser.h"

#include <gtest/gtest.h>

namespace {

// Twelve objectives: owners 0..2 and 9, types 1, 9, 31, 0 and 40.
CampaignObjectives Sample()
{
    CampaignObjectives c;
    c.CampaignTeamNames = {"Neutral", "Blue", "Red", "T3", "T4", "T5", "T6", "T7"};
    struct O {
        const char* name;
        std::uint8_t type;
        std::uint8_t owner;
    };
    const O objectives[] = {
        {"Kunsan", 1, 1}, {"osan", 1, 2}, {"Seoul", 9, 1}, {"Pyongyang", 9, 2}, {"Site A", 31, 1}, {"Site B", 31, 2},
        {"Zero", 0, 1},   {"Odd", 40, 2}, {"Lost", 1, 9},  {"Daegu", 1, 1},     {"Busan", 1, 1},   {"Aerial", 31, 0},
    };
    for (const O& o : objectives) {
        ObjectiveRecord r;
        r.Name = o.name;
        r.Type = o.type;
        r.Item.Owner = o.owner;
        c.Objectives.Add(r);
    }
    return c;
}

std::vector<std::string> Column(const ObjectiveChooser& chooser, int column)
{
    std::vector<std::string> texts;
    for (const ObjectiveListRow& row : chooser.Rows()) {
        texts.push_back(row.Column(column));
    }
    return texts;
}

} // namespace

TEST(ObjectiveChooser, FiltersCombine)
{
    CampaignObjectives c = Sample();
    ObjectiveChooser chooser(c);
    chooser.Populate();
    EXPECT_EQ(chooser.Rows().size(), 12u);
    struct Case {
        std::uint8_t team;
        std::uint8_t type;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {1, 1, {"Kunsan", "Daegu", "Busan"}},
        {2, AllTypesFilter, {"osan", "Pyongyang", "Site B", "Odd"}},
        {AllTeamsFilter, 31, {"Site A", "Site B", "Aerial"}},
        {AllTeamsFilter, UnknownTypesFilter, {"Odd"}},
        {2, UnknownTypesFilter, {"Odd"}},
        {1, UnknownTypesFilter, {}},
        {0, 1, {}},
        // Type 0 shows only under all types, an owner outside 0..7 only under all teams.
        {1, AllTypesFilter, {"Kunsan", "Seoul", "Site A", "Zero", "Daegu", "Busan"}},
        {AllTeamsFilter, 1, {"Kunsan", "osan", "Lost", "Daegu", "Busan"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.team) + "/" + std::to_string(k.type));
        chooser.SetTeamFilter(k.team);
        chooser.SetTypeFilter(k.type);
        EXPECT_EQ(Column(chooser, 2), k.names);
        // The running number counts the listed items; keys name the objectives.
        for (std::size_t i = 0; i < chooser.Rows().size(); ++i) {
            EXPECT_EQ(chooser.Rows()[i].Number, std::to_string(i + 1));
            EXPECT_EQ(ObjectiveIndexFromKey(chooser.Rows()[i].Key), chooser.Rows()[i].Index);
        }
    }
    chooser.SetTeamFilter(AllTeamsFilter);
    chooser.SetTypeFilter(AllTypesFilter);
    const ObjectiveListRow& lost = chooser.Rows()[8];
    EXPECT_EQ(lost.Key, "d9");
    EXPECT_EQ(lost.TypeName, "Airbase");
    EXPECT_EQ(lost.OwnerName, "");
    EXPECT_EQ(chooser.Rows()[7].TypeName, "Unknown 40");
    EXPECT_EQ(chooser.Rows()[11].OwnerName, "Neutral");
}

TEST(ObjectiveChooser, CheckMarksLiveInTheObjectivesAndAreAllCounted)
{
    CampaignObjectives c = Sample();
    ObjectiveChooser chooser(c);
    chooser.Populate();
    EXPECT_EQ(chooser.CheckedCount(), 0);
    chooser.SetChecked(0, true); // Kunsan
    chooser.SetChecked(1, true); // osan
    EXPECT_EQ(chooser.CheckedCount(), 2);

    // Select all under Red: only the listed objectives change, the hidden Kunsan stays checked.
    chooser.SetTeamFilter(2);
    EXPECT_TRUE(chooser.IsChecked(0)) << "osan keeps its mark under the filter";
    chooser.SetAllChecked(true);
    EXPECT_EQ(chooser.CheckedCount(), 5);
    chooser.SetAllChecked(true); // again: nothing counted twice
    EXPECT_EQ(chooser.CheckedCount(), 5);
    chooser.SetTypeFilter(9);
    chooser.SetAllChecked(false); // Pyongyang only
    EXPECT_EQ(chooser.CheckedCount(), 4);
    EXPECT_TRUE(c.Objectives[1].Checked);
    EXPECT_FALSE(c.Objectives[4].Checked);
    EXPECT_TRUE(c.Objectives[6].Checked);

    // A mark changed behind the list is counted too: the count is taken from the objectives.
    c.Objectives[12].Checked = true;
    EXPECT_EQ(chooser.CheckedCount(), 5);
    chooser.SetTeamFilter(AllTeamsFilter);
    chooser.SetTypeFilter(AllTypesFilter);
    std::vector<bool> marks;
    for (std::size_t i = 0; i < chooser.Rows().size(); ++i) {
        marks.push_back(chooser.IsChecked(i));
    }
    EXPECT_EQ(marks,
              (std::vector<bool>{true, true, false, false, false, true, false, true, false, false, false, true}));
    EXPECT_EQ(ObjectivesSelectedText(chooser.CheckedCount()), "Objectives Selected: 5");

    // Nothing loaded: an empty list and no count.
    CampaignObjectives none;
    ObjectiveChooser empty(none);
    empty.Populate();
    EXPECT_TRUE(empty.Rows().empty());
    EXPECT_EQ(empty.CheckedCount(), 0);
}

TEST(ObjectiveChooser, SortsByColumnAndKeepsTheSortOnRefill)
{
    CampaignObjectives c = Sample();
    ObjectiveChooser chooser(c);
    chooser.Populate();
    EXPECT_EQ(chooser.SortColumn(), 1);
    EXPECT_FALSE(chooser.Descending());
    // "#" sorts by number: 2 before 10.
    EXPECT_EQ(Column(chooser, 1),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
    chooser.SortByColumn(1, true);
    EXPECT_TRUE(chooser.Descending()) << "the first click on # after opening sorts descending";
    EXPECT_EQ(Column(chooser, 1).front(), "12");
    EXPECT_EQ(Column(chooser, 1).back(), "1");

    // Another column sorts ascending, without regard to case; the same again flips.
    chooser.SortByColumn(2, true);
    EXPECT_FALSE(chooser.Descending());
    EXPECT_EQ(Column(chooser, 2), (std::vector<std::string>{"Aerial", "Busan", "Daegu", "Kunsan", "Lost", "Odd", "osan",
                                                            "Pyongyang", "Seoul", "Site A", "Site B", "Zero"}));
    chooser.SortByColumn(2, true);
    EXPECT_TRUE(chooser.Descending());
    EXPECT_EQ(Column(chooser, 2).front(), "Zero");

    // A refill keeps column and direction; the numbers are those of the refill, in objective order.
    chooser.SetTypeFilter(31);
    EXPECT_EQ(chooser.SortColumn(), 2);
    EXPECT_TRUE(chooser.Descending());
    EXPECT_EQ(Column(chooser, 2), (std::vector<std::string>{"Site B", "Site A", "Aerial"}));
    EXPECT_EQ(Column(chooser, 1), (std::vector<std::string>{"2", "1", "3"}));

    chooser.SetTypeFilter(AllTypesFilter);
    chooser.SortByColumn(4, true);
    const std::vector<std::string> owners = Column(chooser, 4);
    EXPECT_EQ(owners.front(), "");
    EXPECT_EQ(owners.back(), "Red");
}

TEST(ObjectiveChooser, KeysAndCaptions)
{
    const std::pair<const char*, std::size_t> keys[] = {{"d17", 17}, {"d1", 1}, {"d", 0},
                                                        {"", 0},     {"dx", 0}, {"d3x", 0}};
    for (const auto& [key, index] : keys) {
        EXPECT_EQ(ObjectiveIndexFromKey(key), index) << key;
    }
    EXPECT_STREQ(TypeFilterCaption(0), "All Types");
    EXPECT_STREQ(TypeFilterCaption(3), "Army Base");
    EXPECT_STREQ(TypeFilterCaption(31), "SAM Site");
    EXPECT_STREQ(TypeFilterCaption(32), "Unknown");
    EXPECT_TRUE(TeamMatches(AllTeamsFilter, 200));
    EXPECT_FALSE(TeamMatches(3, 4));
    EXPECT_TRUE(TypeMatches(UnknownTypesFilter, 255));
    EXPECT_FALSE(TypeMatches(UnknownTypesFilter, 31));
}
