/*
 * Turns tree node keys into the airfields' visibility flags and derives the select-all and team
 * marks from those flags. NodeFlag and SetNodeFlag share one lookup, FlagOf, so they accept the
 * same keys. SummarizeChecks keeps no state, so its result holds only until a flag changes.
 */
#include "display/radio/AirfieldChecks.h"

#include "display/radio/FrequencyTrees.h"

namespace {

// The flag of an airfield node's key, with the airfield number after the key's prefix.
template <typename Data> auto FlagOf(Data& data, std::string_view key) -> decltype(&data.Airfields[0].Vis)
{
    if (key.empty()) {
        return nullptr;
    }
    // A prefix of 0 means the key shows no flag. "I312" has prefix 2 and gives IlsVis[2] of
    // airfield 12.
    std::size_t prefix = 0;
    switch (key[0]) {
    case 'A':
        prefix = 1;
        break;
    case 'T':
        prefix = key.size() > 1 && key[1] == 'C' ? 2 : 0;
        break;
    case 'I':
        prefix = key.size() > 1 && key[1] >= '1' && key[1] <= '4' ? 2 : 0;
        break;
    default:
        break;
    }
    const auto i = prefix > 0 ? KeyNumber(key, prefix) : std::nullopt;
    if (!i || *i < 1 || *i > data.Airfields.Count()) {
        return nullptr;
    }
    auto& a = data.Airfields[*i];
    switch (key[0]) {
    case 'A':
        return &a.Vis;
    case 'T':
        return &a.TacanVis;
    default:
        return &a.IlsVis[static_cast<std::size_t>(key[1] - '1')];
    }
}

} // namespace

bool KeyOfKind(std::string_view key, SelectAllBox box)
{
    if (key.empty()) {
        return false;
    }
    switch (box) {
    case SelectAllBox::Airfields:
        return key[0] == 'A';
    case SelectAllBox::Tacans:
        return key[0] == 'T';
    default:
        // The digit follows from the enum's order: for Ils3 it is '1' + (4 - 2) = '3'.
        return key.size() > 1 && key[0] == 'I' &&
               key[1] == static_cast<char>('1' + (static_cast<int>(box) - static_cast<int>(SelectAllBox::Ils1)));
    }
}

std::optional<bool> NodeFlag(const RadioData& data, std::string_view key)
{
    const bool* flag = FlagOf(data, key);
    return flag != nullptr ? std::optional<bool>(*flag) : std::nullopt;
}

bool SetNodeFlag(RadioData& data, std::string_view key, bool on)
{
    bool* flag = FlagOf(data, key);
    if (flag == nullptr) {
        return false;
    }
    *flag = on;
    return true;
}

CheckSummary SummarizeChecks(const RadioData& data)
{
    CheckSummary s;
    // Marks start true and are only cleared, so without airfields the boxes stay checked.
    s.Boxes.fill(true);
    std::array<bool, TeamCount> hasAirfields{};
    s.Teams.fill(true);
    for (const AirfieldRecord& a : data.Airfields) {
        // The result indexes both team arrays, so it must stay below TeamCount.
        const std::size_t team = ShownTeam(a.TeamIndex);
        hasAirfields[team] = true;
        if (!a.Vis) {
            s.Boxes[0] = false;
            s.Teams[team] = false;
        }
        s.Boxes[1] = s.Boxes[1] && a.TacanVis;
        for (std::size_t k = 0; k < RunwayEndCount; ++k) {
            s.Boxes[2 + k] = s.Boxes[2 + k] && a.IlsVis[k];
        }
    }
    // A team without airfields still has its initial true here and is unchecked.
    for (std::size_t t = 0; t < TeamCount; ++t) {
        s.Teams[t] = s.Teams[t] && hasAirfields[t];
    }
    return s;
}
