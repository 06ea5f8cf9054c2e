// What the campaign functions of the library's interface deliver from a read campaign.
#pragma once

#include "simdata/CampaignData.h"
#include "simdata/molvy.h"

#include <array>
#include <cstdint>
#include <filesystem>

// Copies team i's name (20 bytes) into teams[i] and the four header names (40 bytes) into names[i],
// exactly as stored. Without a header the buffers are filled with zeros. Null buffers are skipped.
void CopyCountryNames(const CampaignData& data, const std::array<char*, 8>& teams, const std::array<char*, 4>& names);

// Fills one TacObjective per objective read and one ObjectiveOwnerEntry per state record read; bytes the
// records leave unwritten keep what the caller had. Either array may be null.
void FillTacObjectives(const CampaignData& data, TacObjective* objectives, ObjectiveOwnerEntry* ownerEntries);

struct ObjectiveCallbacks {
    MolvyCountCallback Count = nullptr;
    MolvyObjectiveCallback Objective = nullptr;
    MolvyByteCallback Byte = nullptr;
    MolvyLinkCallback Link = nullptr;
};

// Reports the objectives through the callbacks (any may be null) and returns their number.
std::int16_t ReportObjectives(const CampaignData& data, const ObjectiveCallbacks& callbacks);

// Writes the header section's packed bytes to rawPath and its expanded bytes to expandedPath; both are
// created empty when there is no header section. Returns false when a file could not be written.
bool WriteHeaderSection(const CampaignData& data, const std::filesystem::path& rawPath,
                        const std::filesystem::path& expandedPath);
