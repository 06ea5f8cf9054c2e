// The objective chooser's list: the loaded objectives narrowed by owning team and by type, sorted by a
// column, with the check marks that choose what is imported. The marks live in the objectives, so a
// filter change keeps them and the count covers the objectives that the filters hide.
#pragma once

#include "display/theaters/CampaignObjectives.h"

#include <cstdint>
#include <string>
#include <vector>

// Filter values: every team, every type, the types above 31.
inline constexpr std::uint8_t AllTeamsFilter = 8;
inline constexpr std::uint8_t AllTypesFilter = 0;
inline constexpr std::uint8_t UnknownTypesFilter = 32;

// The captions of the type filter's buttons 0..32 (the button's index is the type it selects).
const char* TypeFilterCaption(std::uint8_t index);

bool TeamMatches(std::uint8_t teamFilter, std::uint8_t team);
bool TypeMatches(std::uint8_t typeFilter, std::uint8_t type);

// One listed objective.
struct ObjectiveListRow {
    std::size_t Index = 0; // in Objectives
    std::string Key;       // "d" and Index
    std::string Number;    // running number at the last refill, 1..n
    std::string Name;
    std::string TypeName;
    std::string OwnerName;
    // The text of column 1..4 ("#", "Name", "Type", "Owner").
    const std::string& Column(int column) const;
    bool operator==(const ObjectiveListRow&) const = default;
};

// The index an item key ("d17") names; 0 when it names none.
std::size_t ObjectiveIndexFromKey(const std::string& key);
// "Objectives Selected: " and the count.
std::string ObjectivesSelectedText(std::int32_t count);

class ObjectiveChooser {
public:
    explicit ObjectiveChooser(CampaignObjectives& campaign) : campaign_(campaign) {}

    // A newly loaded campaign: every team and type listed.
    void Populate();
    void SetTeamFilter(std::uint8_t filter);
    void SetTypeFilter(std::uint8_t filter);
    std::uint8_t TeamFilter() const { return teamFilter_; }
    std::uint8_t TypeFilter() const { return typeFilter_; }

    // Refills the list from the objectives with the filters, then sorts it by the last column and
    // direction.
    void RefreshObjectiveList();
    // Sorts by column 1..4; with toggle, the same column again flips the direction and another column
    // sorts ascending. "#" sorts by number, the others by their text without regard to case.
    void SortByColumn(int column, bool toggle);
    int SortColumn() const { return sortColumn_; }
    bool Descending() const { return descending_; }

    const std::vector<ObjectiveListRow>& Rows() const { return rows_; }
    bool IsChecked(std::size_t row) const;
    // The check mark of listed row (0-based).
    void SetChecked(std::size_t row, bool checked);
    // Every listed objective; those the filters hide keep their marks.
    void SetAllChecked(bool checked);
    // The checked objectives, listed or not.
    std::int32_t CheckedCount() const;

private:
    CampaignObjectives& campaign_;
    std::uint8_t teamFilter_ = AllTeamsFilter;
    std::uint8_t typeFilter_ = AllTypesFilter;
    int sortColumn_ = 1;
    bool descending_ = false;
    std::vector<ObjectiveListRow> rows_;
};
