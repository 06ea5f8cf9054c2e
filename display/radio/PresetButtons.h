// The three channel buttons of the frequencies window that exchange the custom channels with the
// simulator: "Load BMS defaults", "Load from Falcon" and "Save to Falcon", and the Ok of the callsign
// dialog they open. The window calls these and rebuilds its channel tree when they say so.
#pragma once

#include "appkit/Prompter.h"
#include "common/SimInstall.h"
#include "display/radio/DefaultFrequencies.h"
#include "display/radio/RadioData.h"
#include "display/radio/SimRadioPresets.h"

#include <QString>

#include <functional>
#include <string>

// The callsign dialog's modes.
inline constexpr int CallsignModeLoad = 1;
inline constexpr int CallsignModeSave = 2;

inline constexpr const char* NoBmsInstallText = "No Falcon BMS Installation found on your system";

struct PresetButtonContext {
    RadioData& Data;
    const DefaultFrequencies& Defaults;
    Prompter& Prompts;
    // The title of the box that says there is no installation: the program's title.
    QString ProgramTitle;
    // Reads the simulator installations again and gives the Falcon BMS one.
    std::function<SimInstall()> DetectBms;
    // Where the installation's Windows paths are on this machine.
    const SimPaths& SimFiles;
    // Shows the callsign dialog modally for a mode, filled from the installation's pilots; its Ok calls
    // CallsignChosen.
    std::function<void(int mode, const BmsRadioFiles& files)> ShowCallsigns;
};

class PresetButtons {
public:
    explicit PresetButtons(PresetButtonContext context);

    // cmdLoadBMS: asks, then puts the default channels and team frequencies over the custom ones. True
    // when they were replaced.
    bool LoadBmsClicked();
    // cmdLoadChannels: with an installation, the callsign dialog in load mode. True when the dialog was
    // shown.
    bool LoadChannelsClicked();
    // cmdSaveChannels: with an installation and after a warning, the callsign dialog in save mode.
    void SaveChannelsClicked();

    // The callsign dialog's Ok with a callsign chosen: loads that pilot's presets (mode 1) or writes the
    // custom channels to it (mode 2). A failure is told to the user; on a failed load nothing changes.
    void CallsignChosen(int mode, const BmsRadioFiles& files, const std::string& callsign);

private:
    // Reads the installations again; false (after telling the user) when there is no BMS one.
    bool FindInstallation(BmsRadioFiles& files);
    MsgResult Ask(const QString& text, const QString& title);

    PresetButtonContext ctx_;
};
