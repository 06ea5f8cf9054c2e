#include "display/radio/AirfieldImport.h"

#include "appkit/TextConvert.h"
#include "display/radio/FrequenciesFile.h"

#include <QCoreApplication>

AirfieldImport::AirfieldImport(RadioStore& radio, std::function<void()> drawMap)
    : radio_(radio), drawMap_(std::move(drawMap))
{
}

void AirfieldImport::Attach(Prompter& prompts, WindowHooks& hooks)
{
    prompts_ = &prompts;
    hooks_ = &hooks;
}

bool AirfieldImport::RunImportMode(std::int16_t importMode, const SimImportFolders& folders)
{
    if (importMode != ImportModeAirfields || prompts_ == nullptr) {
        return true;
    }
    // A cancelled dialog changes nothing; it and a failed import leave the page open for another choice.
    const std::optional<std::filesystem::path> campaignFile = AskCampaignFile(*prompts_, folders);
    return campaignFile && Import(folders, *campaignFile);
}

bool AirfieldImport::Import(const SimImportFolders& folders, const std::filesystem::path& campaignFile)
{
    if (prompts_ == nullptr) {
        return false;
    }
    // Everything is read before anything changes, so that a failed import leaves the airfields, their
    // visibility and the check marks as they were.
    hooks_->UnhookWindows();
    CampaignObjectives campaign;
    campaign.Folders = folders;
    AirbaseTables tables(campaign, *prompts_);
    std::optional<LoadFailure> failed = LoadCampaignObjectives(campaign, *prompts_, campaignFile, &tables);
    // A load that stopped at a missing table has told the user; the theater's airfields stay.
    std::optional<RadioData> imported;
    if (!failed && campaign.Complete) {
        StationsRead stations = LoadStationsIls(folders, tables.Airbases, campaign.Objectives);
        failed = stations.Failure;
        if (!failed) {
            imported.emplace();
            imported->TeamNames = campaign.CampaignTeamNames;
            imported->Airfields = std::move(stations.Airfields);
        }
    }
    if (failed) {
        prompts_->Message(ToQString(LoadFailureText(*failed)), MsgButtons::Ok, MsgIcon::None,
                          QCoreApplication::applicationName());
    }
    hooks_->HookWindows();
    if (!imported) {
        return false;
    }
    // The select-all boxes are cleared while the tree still holds the airfields they act on.
    radio_.ClearCheckboxes();
    // In memory as in the file, so that nothing drawn from them changes at the next start.
    RadioData kept = AsFileHolds(*imported);
    radio_.Data.TeamNames = std::move(kept.TeamNames);
    radio_.Data.Airfields = std::move(kept.Airfields);
    radio_.RefreshList(2, 0, "", true);
    if (drawMap_) {
        drawMap_();
    }
    return true;
}
