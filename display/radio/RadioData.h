// The radio data of the current theater: its UHF and VHF channels, the two team UI frequencies, the
// user's folders of named frequencies, the airfields and the names of the eight teams. Every frequency is
// a text (FrequencyRules.h); no validity test is applied when data come in, only where they are shown
// or used.
#pragma once

#include "common/OneBasedList.h"
#include "display/radio/AirfieldRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Slots 1..20 are the channels; slot 0 holds nothing.
inline constexpr std::size_t ChannelCount = 20;
using ChannelTable = std::array<std::string, ChannelCount + 1>;

// The eight teams that own airfields.
inline constexpr std::size_t TeamCount = 8;

// What the frequencies file reader puts where the file lacks a channel or frequency; it is valid in
// none of the frequency rules.
inline constexpr const char* MissingFrequency = "000000";

struct FreqEntry {
    std::string Desc;
    std::string Value;
    bool operator==(const FreqEntry&) const = default;
};

struct FreqFolder {
    std::string Name;
    OneBasedList<FreqEntry> Entries;
    bool operator==(const FreqFolder&) const = default;
};

struct RadioData {
    ChannelTable CustomUhf;
    ChannelTable CustomVhf;
    // The team UI voice frequencies that go to the simulator's g_nF1TeamUiFreq and g_nF2TeamUiFreq.
    std::string CustomF1Freq;
    std::string CustomF2Freq;
    OneBasedList<FreqFolder> FreqFolders;
    OneBasedList<AirfieldRecord> Airfields;
    std::array<std::string, TeamCount> TeamNames;
    bool operator==(const RadioData&) const = default;
};

// The team an airfield is shown under: its own for 0..7. Any other index is kept in the data and the
// file as it is but shown under team 0, since only teams 0..7 have a name and a node.
inline std::size_t ShownTeam(std::uint8_t teamIndex)
{
    return teamIndex < TeamCount ? teamIndex : 0;
}
