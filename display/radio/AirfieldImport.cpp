#include "display/radio/AirfieldImport.h"

#include "appkit/TextConvert.h"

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
    radio_.ClearCheckboxes();
    hooks_->UnhookWindows();
    CampaignObjectives campaign;
    campaign.Folders = folders;
    AirbaseTables tables(campaign, *prompts_);
    std::optional<LoadFailure> failed = LoadCampaignObjectives(campaign, *prompts_, campaignFile, &tables);
    // A load that stopped at a missing table has told the user; the theater's airfields stay.
    bool replaced = false;
    if (!failed && campaign.Complete) {
        StationsRead stations = LoadStationsIls(folders, tables.Airbases, campaign.Objectives);
        failed = stations.Failure;
        if (!failed) {
            radio_.Data.TeamNames = campaign.CampaignTeamNames;
            radio_.Data.Airfields = std::move(stations.Airfields);
            replaced = true;
        }
    }
    if (failed) {
        prompts_->Message(ToQString(LoadFailureText(*failed)), MsgButtons::Ok, MsgIcon::None,
                          QCoreApplication::applicationName());
    }
    hooks_->HookWindows();
    if (replaced) {
        radio_.RefreshList(2, 0, "", true);
        if (drawMap_) {
            drawMap_();
        }
    }
    return replaced;
}
