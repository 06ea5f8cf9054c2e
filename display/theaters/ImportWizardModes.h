// The two imports that start on the import wizard's first page besides the theater import: a campaign's
// objectives as areas and a campaign's airfields into the frequencies window. Their owners implement this
// interface; the first page hands over the chosen simulator theater's folders.
#pragma once

#include "common/SimInstall.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class Prompter;

// The wizard's modes.
enum ImportWizardMode : std::int16_t {
    ImportModeTheater = 0,
    ImportModeObjectives = 1,
    ImportModeAirfields = 2,
};

// The folders of the chosen simulator theater, each the installation folder & "Data\" & the folder the
// theater definition names, ending with "\"; and the theater's NAME. Files finds the simulator's paths on
// this machine.
struct SimImportFolders {
    SimPaths Files;
    std::string SimCampaignDir;
    std::string SimObjectDir;
    std::string Sim3dDataDir;
    std::string SimTheaterName;
    bool operator==(const SimImportFolders&) const = default;
};

// Theater theaterIndex (1-based) of the BMS installation; empty folders for an index outside its list.
SimImportFolders MakeSimImportFolders(const SimInstall& bms, const SimPaths& paths, std::int32_t theaterIndex);

// The campaign file that modes 1 and 2 load: the "Open Campaign File" dialog in the theater's campaign
// folder, proposing "te_new.tac". Nothing when the user cancels.
std::optional<std::filesystem::path> AskCampaignFile(Prompter& prompts, const SimImportFolders& folders);

class ImportWizardModes {
public:
    virtual ~ImportWizardModes() = default;
    // Asks for a campaign file and loads it for the objective chooser (1) or for the airfields (2),
    // telling the user of any failure itself. True when the first page is to close.
    virtual bool RunImportMode(std::int16_t importMode, const SimImportFolders& folders) = 0;
};

// Hands mode 1 to the objective import and mode 2 to the airfield import; any other mode closes the page.
class ImportModeSwitch : public ImportWizardModes {
public:
    ImportModeSwitch(ImportWizardModes& objectives, ImportWizardModes& airfields)
        : objectives_(objectives), airfields_(airfields)
    {
    }
    bool RunImportMode(std::int16_t importMode, const SimImportFolders& folders) override;

private:
    ImportWizardModes& objectives_;
    ImportWizardModes& airfields_;
};
