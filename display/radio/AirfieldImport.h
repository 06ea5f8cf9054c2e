// The import wizard's airfields mode: the user picks a campaign file of the chosen simulator theater; its
// airbases with their runways and the theater's station file become the airfields of the current theater,
// and the campaign's team names its team names.
#pragma once

#include "appkit/Prompter.h"
#include "display/base/WindowHooks.h"
#include "display/radio/AirbaseRunways.h"
#include "display/radio/RadioStore.h"
#include "display/radio/StationsIls.h"
#include "display/theaters/CampaignObjectives.h"
#include "display/theaters/ImportWizardModes.h"

#include <filesystem>
#include <functional>

class AirfieldImport : public ImportWizardModes {
public:
    // The radio data receive the airfields; drawMap redraws the map after an import.
    AirfieldImport(RadioStore& radio, std::function<void()> drawMap);

    // The program's boxes and its hooks that the long load takes away. Until then the mode only closes
    // the page.
    void Attach(Prompter& prompts, WindowHooks& hooks);

    // Mode 2: asks for the campaign file and imports it. The page closes once the airfields were
    // imported; after a cancelled dialog or a failure it stays open, as in the objectives mode.
    bool RunImportMode(std::int16_t importMode, const SimImportFolders& folders) override;

    // Imports the airfields of campaignFile of the theater's folders. The airfields and team names are
    // replaced only when the campaign and the whole station file were read, with the values the
    // frequencies file will hold; a failure is told and changes nothing, the visibility flags and the
    // check marks included. The campaign's tables live for the import only. True when the airfields were
    // replaced.
    bool Import(const SimImportFolders& folders, const std::filesystem::path& campaignFile);

private:
    RadioStore& radio_;
    std::function<void()> drawMap_;
    Prompter* prompts_ = nullptr;
    WindowHooks* hooks_ = nullptr;
};
