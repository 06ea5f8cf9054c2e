/*
 * Builds and sorts the rows that a chooser window lists, and passes check marks through to the
 * campaign's own records. A filter change refills the rows from the campaign and then sorts them,
 * while a column sort only rearranges the rows already there. Each row carries the 1-based index
 * of its objective, and the check mark methods go through that index, so they work in whatever
 * order the rows stand. The rows must be refilled when the campaign's list changes, because their
 * indexes are not compared with its current length.
 */
#include "display/theaters/ObjectiveChooser.h"

#include "common/Cp1252.h"
#include "common/NumberText.h"

#include <algorithm>
#include <charconv>

namespace {

// The position of a caption is its type number, so the order must stay; the first and last match
// AllTypesFilter (0) and UnknownTypesFilter (32).
constexpr const char* TypeCaptions[] = {
    "All Types",      "Airbase",     "Airstrip",      "Army Base",     "Beach",     "Border",  "Bridge",
    "Chemical Plant", "City",        "Headquarters",  "Depot",         "Factory",   "Ford",    "Fortification",
    "Hill Top",       "Junction",    "Nav Beacon",    "Nuclear Plant", "TYPE_PASS", "Port",    "Power Plant",
    "Radar Site",     "Radio Tower", "Rail Terminal", "Railroad",      "Refinery",  "Highway", "Sea",
    "Town",           "Village",     "HART Site",     "SAM Site",      "Unknown"};

// The hidden sort key of a row: "#" as eight digits so that text order is number order.
std::string SortKey(const ObjectiveListRow& row, int column)
{
    // As plain text "10" would come before "2"; as keys, "00000002" comes before "00000010".
    if (column == 1) {
        return FormatNumberDot(ParseLeadingNumber(row.Number), "00000000");
    }
    return Cp1252Upper(row.Column(column));
}

} // namespace

const char* TypeFilterCaption(std::uint8_t index)
{
    return index < std::size(TypeCaptions) ? TypeCaptions[index] : "";
}

bool TeamMatches(std::uint8_t teamFilter, std::uint8_t team)
{
    return teamFilter == AllTeamsFilter || teamFilter == team;
}

bool TypeMatches(std::uint8_t typeFilter, std::uint8_t type)
{
    if (typeFilter == AllTypesFilter) {
        return true;
    }
    // This filter takes in types 32 to 255. Type 0 is matched by AllTypesFilter alone.
    if (typeFilter == UnknownTypesFilter) {
        return type > 31;
    }
    return type == typeFilter;
}

const std::string& ObjectiveListRow::Column(int column) const
{
    switch (column) {
    case 2:
        return Name;
    case 3:
        return TypeName;
    case 4:
        return OwnerName;
    default:
        return Number;
    }
}

std::size_t ObjectiveIndexFromKey(const std::string& key)
{
    std::size_t index = 0;
    if (key.size() < 2) {
        return 0;
    }
    // The first character is skipped unread and the rest must be digits to the end: "d17" gives
    // 17, while "d17x" or a number too large for size_t gives 0.
    const auto [end, error] = std::from_chars(key.data() + 1, key.data() + key.size(), index);
    return error == std::errc() && end == key.data() + key.size() ? index : 0;
}

std::string ObjectivesSelectedText(std::int32_t count)
{
    return "Objectives Selected: " + FormatNumberDot(count, "0");
}

void ObjectiveChooser::Populate()
{
    teamFilter_ = AllTeamsFilter;
    typeFilter_ = AllTypesFilter;
    RefreshObjectiveList();
}

void ObjectiveChooser::SetTeamFilter(std::uint8_t filter)
{
    teamFilter_ = filter;
    RefreshObjectiveList();
}

void ObjectiveChooser::SetTypeFilter(std::uint8_t filter)
{
    typeFilter_ = filter;
    RefreshObjectiveList();
}

void ObjectiveChooser::RefreshObjectiveList()
{
    rows_.clear();
    const OneBasedList<ObjectiveRecord>& objectives = campaign_.Objectives;
    for (std::size_t i = 1; i <= objectives.Count(); ++i) {
        const ObjectiveRecord& objective = objectives[i];
        if (!TeamMatches(teamFilter_, objective.Item.Owner) || !TypeMatches(typeFilter_, objective.Type)) {
            continue;
        }
        ObjectiveListRow row;
        row.Index = i;
        // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
        // falsely (-Wrestrict) about a one-character literal copied into a string.
        row.Key = 'd' + std::to_string(i);
        // Numbers are given in campaign order, before the sort: if only objectives 2 and 5 pass
        // the filters, they get numbers 1 and 2.
        row.Number = FormatNumberDot(static_cast<double>(rows_.size() + 1), "0");
        row.Name = objective.Name;
        row.TypeName = ObjectiveTypeName(objective.Type);
        row.OwnerName = TeamName(campaign_.CampaignTeamNames, objective.Item.Owner);
        rows_.push_back(std::move(row));
    }
    SortByColumn(sortColumn_, false);
}

void ObjectiveChooser::SortByColumn(int column, bool toggle)
{
    column = std::clamp(column, 1, 4);
    if (toggle) {
        descending_ = column == sortColumn_ ? !descending_ : false;
    }
    sortColumn_ = column;
    std::vector<std::pair<std::string, ObjectiveListRow>> keyed;
    keyed.reserve(rows_.size());
    for (ObjectiveListRow& row : rows_) {
        // The key is a finished string before emplace_back moves the row, so it is not taken from
        // an emptied row.
        keyed.emplace_back(SortKey(row, column), std::move(row));
    }
    const bool descending = descending_;
    // Swapping the operands, not reversing the result, keeps rows with equal keys in their former
    // order in both directions. Sorting by name and then by type thus leaves the names in order
    // within each type.
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
        return descending ? b.first < a.first : a.first < b.first;
    });
    rows_.clear();
    for (auto& [key, row] : keyed) {
        rows_.push_back(std::move(row));
    }
}

bool ObjectiveChooser::IsChecked(std::size_t row) const
{
    return row < rows_.size() && campaign_.Objectives[rows_[row].Index].Checked;
}

void ObjectiveChooser::SetChecked(std::size_t row, bool checked)
{
    if (row < rows_.size()) {
        campaign_.Objectives[rows_[row].Index].Checked = checked;
    }
}

void ObjectiveChooser::SetAllChecked(bool checked)
{
    for (const ObjectiveListRow& row : rows_) {
        campaign_.Objectives[row.Index].Checked = checked;
    }
}

std::int32_t ObjectiveChooser::CheckedCount() const
{
    const OneBasedList<ObjectiveRecord>& objectives = campaign_.Objectives;
    return static_cast<std::int32_t>(
        std::count_if(objectives.begin(), objectives.end(), [](const ObjectiveRecord& o) { return o.Checked; }));
}
