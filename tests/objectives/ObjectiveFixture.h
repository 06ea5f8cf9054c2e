// A simulator installation in a Wine prefix (the one WINEPREFIX names) with one BMS theater "Korea" whose
// object database, string table, campaign
// file and scenario file the test writes from editable specs: an airbase with two features, a SAM site
// named after its parent, a factory without features, a headquarters of a team outside 0..7 and an
// objective of an unknown type whose name is not in the string table.
#pragma once

#include "common/RegistryMemoryStore.h"
#include "common/SimInstall.h"
#include "display/theaters/ImportWizardModes.h"
#include "display/theaters/ObjectiveImport.h"
#include "tests/support/TempHome.h"
#include "tools/simwriters/CampaignWriter.h"
#include "tools/simwriters/FakeSimInstall.h"
#include "tools/simwriters/ObjectDatabaseWriter.h"
#include "tools/simwriters/WinePrefix.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct ObjectiveFixture {
    ObjectiveFixture();

    // Writes every file from the specs below.
    void WriteAll() const;
    void WriteDatabase() const;
    void WriteStrings() const;
    void WriteCampaign() const;

    // A file of a folder of the theater, as the simulator stores it (the letter case differs from the
    // theater definition's on purpose).
    void WriteObjectFile(const std::string& name, const std::string& bytes) const;
    void Write3dFile(const std::string& name, const std::string& bytes) const;
    void WriteCampaignFile(const std::string& name, const std::string& bytes) const;
    void RemoveObjectFile(const std::string& name) const;

    // The chosen campaign file (in the campaign folder).
    std::filesystem::path CampaignFile() const;

    TempHome home;
    FakeWinePrefix prefix;
    FakeSimInstall sim;
    MemoryRegistryStore store;
    SimInstalls installs;
    SimImportFolders folders;

    std::vector<ClassEntrySpec> classes;
    std::vector<ObjectiveClassSpec> objectiveClasses;
    std::vector<FeatureEntrySpec> features;
    ObjectHeaderSpec header;
    std::vector<std::string> strings;
    CampaignHeaderSpec chosenHeader;
    std::vector<CampaignOwnerSpec> chosenOwners;
    CampaignHeaderSpec scenarioHeader;
    std::vector<CampaignObjectiveSpec> scenario;
};

// An objective record of the scenario file.
CampaignObjectiveSpec ScenarioObjective(std::int32_t id, std::int16_t classIndex, std::int16_t x, std::int16_t y,
                                        std::uint8_t owner, std::int16_t nameIndex, std::int32_t parentId = 0);

// An outline source that hands out prepared segments per model offset and records every call.
class FakeOutlines : public OutlineSource {
public:
    struct Call {
        std::filesystem::path File;
        std::int32_t Offset;
        float X, Y, Angle, Tolerance, ZMax;
    };
    void Open() override { events.push_back("open"); }
    void Close() override { events.push_back("close"); }
    std::optional<std::vector<LodSegment>> GroundOutline(const std::filesystem::path& modelFile, std::int32_t lodOffset,
                                                         float x, float y, float angleDeg, float tolerance,
                                                         float zMax) override;
    std::map<std::int32_t, std::vector<LodSegment>> segments;
    std::vector<Call> calls;
    std::vector<std::string> events;
    // Runs inside every outline call (to act while an import is under way).
    std::function<void()> during;
};
