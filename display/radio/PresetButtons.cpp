/*
 * Carries out the clicks that swap the custom radio channels with a Falcon BMS installation or
 * with the defaults. Loading and saving run in two steps: a click finds the installation's files
 * and hands them with a mode to the callsign dialog, and CallsignChosen later does the transfer
 * for the mode and files it is given. The preset functions do the file work on the shared
 * RadioData; their errors end here as message boxes.
 */
#include "display/radio/PresetButtons.h"

#include "appkit/TextConvert.h"
#include "common/FileUtil.h"

PresetButtons::PresetButtons(PresetButtonContext context) : ctx_(std::move(context)) {}

MsgResult PresetButtons::Ask(const QString& text, const QString& title)
{
    return ctx_.Prompts.Message(text, MsgButtons::YesNo, MsgIcon::None, title);
}

bool PresetButtons::FindInstallation(BmsRadioFiles& files)
{
    // Without a detector the default SimInstall goes through the same test as a detected one.
    const SimInstall bms = ctx_.DetectBms ? ctx_.DetectBms() : SimInstall();
    if (!IsBmsInstalled(bms)) {
        ctx_.Prompts.Message(NoBmsInstallText, MsgButtons::Ok, MsgIcon::None, ctx_.ProgramTitle);
        return false;
    }
    files = FindBmsRadioFiles(bms, ctx_.SimFiles);
    return true;
}

bool PresetButtons::LoadBmsClicked()
{
    if (Ask("All your custom channels will be replaced by BMS default channels. Are you sure?", "Confirm") !=
        MsgResult::Yes) {
        return false;
    }
    LoadBmsDefaults(ctx_.Data, ctx_.Defaults);
    return true;
}

bool PresetButtons::LoadChannelsClicked()
{
    BmsRadioFiles files;
    if (!FindInstallation(files)) {
        return false;
    }
    if (ctx_.ShowCallsigns) {
        ctx_.ShowCallsigns(CallsignModeLoad, files);
    }
    return true;
}

void PresetButtons::SaveChannelsClicked()
{
    BmsRadioFiles files;
    if (!FindInstallation(files)) {
        return;
    }
    // Asked after the installation is found, so nobody confirms a save that has nowhere to go.
    if (Ask("The Channels in your Falcon installation will be replaced. This means that, unless everyone has the "
            "same values in a multiplayer environment, you won't be able to communicate using channels. Are you "
            "sure?",
            "Attention") != MsgResult::Yes) {
        return;
    }
    if (ctx_.ShowCallsigns) {
        ctx_.ShowCallsigns(CallsignModeSave, files);
    }
}

void PresetButtons::CallsignChosen(int mode, const BmsRadioFiles& files, const std::string& callsign)
{
    // The dialog offers only plain names found in the pilot folder.
    if (files.PilotFolder.empty() || !IsPlainName(callsign)) {
        return;
    }
    const std::filesystem::path iniPath = PilotIniPath(files.PilotFolder, callsign);
    // A mode other than these two leaves the default Status, which counts as success, so no box
    // appears.
    Status done;
    if (mode == CallsignModeLoad) {
        done = LoadPilotRadioPresets(ctx_.Data, iniPath, files.ConfigFile);
    } else if (mode == CallsignModeSave) {
        done = WritePilotRadioPresets(ctx_.Data, iniPath, files.ConfigFile);
    }
    if (!done) {
        ctx_.Prompts.Message(ToQString(done.Error()), MsgButtons::Ok, MsgIcon::Exclamation, "Error");
    }
}
