// The objectives of a simulator campaign with the names of its teams, joined from the campaign file (read
// by the simulator data library) and the theater's object database: each objective gets its type, name,
// class name, owner, features with their model offsets and its grouping key.
#pragma once

#include "appkit/Prompter.h"
#include "common/OneBasedList.h"
#include "display/theaters/ImportWizardModes.h"
#include "display/theaters/ObjectDatabase.h"
#include "simdata/molvy.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// One 3D feature of an objective.
struct ObjectiveFeature {
    std::int32_t FeatureIndex = 0; // index into FeatureEntries
    float Facing = 0;              // degrees
    float OffsetX = 0;             // feet, from the objective's position
    float OffsetY = 0;
    float OffsetZ = 0;
    std::int32_t LodOffset = 0; // byte offset of the feature's model in "KoreaObj.LOD"
    bool operator==(const ObjectiveFeature&) const = default;
};

struct ObjectiveRecord {
    std::uint8_t Type = 0; // objective type, 1..31 for the known types
    std::string Name;
    std::uint8_t SubType = 0;
    std::string ClassName;
    // FeatureCount items; a feature whose entries do not lead to a model is left out.
    std::vector<ObjectiveFeature> Features;
    std::uint8_t FeatureCount = 0;
    TacObjective Item{}; // the library's record; X and Y are the position in whole km
    bool Checked = false;
    std::string IconKey; // team name, "_", type name, plural "s"
};

// The campaign data of the last load, shared by the objective and airfield imports.
struct CampaignObjectives {
    // The chosen simulator theater; the load replaces SimTheaterName by the campaign's theater name.
    SimImportFolders Folders;
    ObjectDatabase Tables;
    OneBasedList<ObjectiveRecord> Objectives;
    std::array<std::string, 8> CampaignTeamNames;
    // The last load ran to its end: no table was missing and nothing failed.
    bool Complete = false;

    // What an import frees when it is done: the objectives and the campaign tables.
    void Release();
};

// The steps that only the airfield import adds to a load.
class CampaignAirfieldSteps {
public:
    virtual ~CampaignAirfieldSteps() = default;
    // At the start of every load: the airbases of an earlier load go.
    virtual void ClearAirbases() = 0;
    // Loads the point files after the feature entries; false (having told the user) ends the load.
    virtual bool LoadPointTables() = 0;
    // The runways of airbase or airstrip objectiveIndex; a failure ends the load.
    virtual std::optional<LoadFailure> BuildAirbaseRunways(std::size_t objectiveIndex) = 0;
};

// name, or "Team #" and the team's number when it is empty.
std::string TeamNameOrDefault(const std::string& name, std::uint8_t team);
// teamName "_" typeName, and "s" unless the text already ends in "s" or "S".
std::string ObjectiveIconKey(const std::string& teamName, const std::string& typeName);

// Loads the objectives of the campaign file into campaign.Objectives and its team names (airfields given
// for the airfield import, else nullptr). A database file that cannot be loaded is told to the user and
// ends the load with the objectives empty (nothing is returned). A failure that the import wizard reports
// is returned: a missing or damaged object header or string table, or an objective whose class leads
// outside the tables; the objectives are then empty.
std::optional<LoadFailure> LoadCampaignObjectives(CampaignObjectives& campaign, Prompter& prompts,
                                                  const std::filesystem::path& campaignFile,
                                                  CampaignAirfieldSteps* airfields = nullptr);
