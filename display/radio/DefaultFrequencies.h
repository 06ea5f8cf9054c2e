// "DefFreq.ini": the default channel tables, read once at start-up.
#pragma once

#include "common/Result.h"
#include "display/radio/RadioData.h"

#include <filesystem>
#include <string>

inline constexpr const char* DefaultFrequenciesFileName = "DefFreq.ini";

struct DefaultFrequencies {
    ChannelTable DefaultUhf;   // [UHF] U_1..U_20
    ChannelTable DefaultVhf;   // [VHF] V_1..V_20
    ChannelTable ChannelNames; // [NAMES] N_1..N_20
    std::string DefaultF1Freq; // [UI] F1
    std::string DefaultF2Freq; // [UI] F2
    bool operator==(const DefaultFrequencies&) const = default;
};

// A missing file, section or key leaves the text empty; a file that cannot be read is an error.
Result<DefaultFrequencies> LoadDefaultFrequencies(const std::filesystem::path& appPath);
