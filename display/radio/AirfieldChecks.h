// The airfield tree's check marks and the six select-all boxes as faces of the airfields' visibility
// flags: Vis (the airfield), TacanVis and IlsVis of runway ends 0..3, which the map reads.
#pragma once

#include "display/radio/RadioData.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The select-all boxes, in the order they are set.
enum class SelectAllBox { Airfields, Tacans, Ils1, Ils2, Ils3, Ils4 };
inline constexpr std::size_t SelectAllBoxCount = 6;
inline constexpr std::array<SelectAllBox, SelectAllBoxCount> SelectAllBoxes{
    SelectAllBox::Airfields, SelectAllBox::Tacans, SelectAllBox::Ils1,
    SelectAllBox::Ils2,      SelectAllBox::Ils3,   SelectAllBox::Ils4};

// Whether the node of key is of the box's kind: "A" airfields, "T" TACANs, "I1".."I4" the ILS of runway
// ends 0..3.
bool KeyOfKind(std::string_view key, SelectAllBox box);

// The flag an airfield, TACAN or ILS node shows; none for every other node and for numbers that name no
// airfield.
std::optional<bool> NodeFlag(const RadioData& data, std::string_view key);
// Sets the flag an airfield, TACAN or ILS node shows; false (nothing changed) for other nodes.
bool SetNodeFlag(RadioData& data, std::string_view key, bool on);

// What the boxes and the team nodes show after the marks were set from the flags: a box is checked when
// every node of its kind is (also when there is none); a team's node when the team has airfields and all
// of them are shown.
struct CheckSummary {
    std::array<bool, SelectAllBoxCount> Boxes{};
    std::array<bool, TeamCount> Teams{};
    bool operator==(const CheckSummary&) const = default;
};
CheckSummary SummarizeChecks(const RadioData& data);
