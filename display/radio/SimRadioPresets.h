// The exchange of the custom channels with a Falcon BMS installation: a pilot's twenty UHF and twenty VHF
// presets in the [Radio] section of its pilot file, and the two team UI frequencies in the "set" lines of
// the simulator's configuration file. Simulator files are found through SimPaths, in any letter case.
#pragma once

#include "common/AtomicFile.h"
#include "common/OneBasedList.h"
#include "common/Result.h"
#include "common/SimInstall.h"
#include "common/SimPaths.h"
#include "display/radio/DefaultFrequencies.h"
#include "display/radio/RadioData.h"

#include <filesystem>
#include <string>
#include <string_view>

inline constexpr const char* PilotFolderPath = "User\\Config\\";
inline constexpr const char* BmsConfigPath = "user\\config\\falcon bms.cfg";
inline constexpr const char* BmsConfigBackupSuffix = "_backup";
inline constexpr const char* F1TeamUiFreqSetting = "g_nF1TeamUiFreq";
inline constexpr const char* F2TeamUiFreqSetting = "g_nF2TeamUiFreq";

// The installation's files of the exchange; a path is empty when the installation lacks it.
struct BmsRadioFiles {
    std::filesystem::path PilotFolder; // "User\Config\"
    std::filesystem::path ConfigFile;  // "user\config\falcon bms.cfg"
    bool operator==(const BmsRadioFiles&) const = default;
};
BmsRadioFiles FindBmsRadioFiles(const SimInstall& bms, const SimPaths& paths);

// The pilots of folder, in name order: a name ending in "lbk" (any case) gives the callsign of the name
// less its last four characters, offered when the folder also holds that callsign's ".ini" file. Slot 0
// is empty. A missing folder gives none.
OneBasedList<std::string> ListPilotCallsigns(const std::filesystem::path& folder);
// The pilot file of callsign in folder: the existing ".ini" in any letter case, else the name as written.
std::filesystem::path PilotIniPath(const std::filesystem::path& folder, const std::string& callsign);

// The value of the last "set" line of the team's setting (names compared exactly), comment removed;
// empty when no line sets it or the file (or path) is missing. A file that cannot be read is an error.
Result<std::string> ReadCfgTeamUiFreq(const std::filesystem::path& cfgPath, bool teamOne);
// The configuration text with the team's setting set to newValue: in every line that sets it only the
// value changes (keyword, name, blanks and comment stay); with no such line one setting line is appended.
// Every line of the result ends with CR LF.
std::string PatchCfgTeamUiFreq(std::string_view text, bool teamOne, std::string_view newValue);
// Patches the configuration file: the file is copied to its "_backup" first, unless that exists, and
// then replaced atomically. A missing or unreadable file is an error and nothing is written.
Status WriteCfgTeamUiFreq(const std::filesystem::path& cfgPath, bool teamOne, std::string_view newValue,
                          FileWriter& writer = ActiveFileWriter());

// "Load BMS defaults": the default channels and team frequencies over the custom ones.
void LoadBmsDefaults(RadioData& data, const DefaultFrequencies& defaults);
// The pilot's [Radio] UHF_n and VHF_n ("000000" when missing or empty) into the custom channels and the
// configuration's team frequencies into the custom ones, values as they stand. On an error nothing
// changes.
Status LoadPilotRadioPresets(RadioData& data, const std::filesystem::path& iniPath,
                             const std::filesystem::path& cfgPath);
// The custom channels into the pilot's [Radio] section (the rest of the file stays), then the team
// frequencies into the configuration file (team 1, then team 2). Nothing is written when the
// configuration file is missing.
Status WritePilotRadioPresets(const RadioData& data, const std::filesystem::path& iniPath,
                              const std::filesystem::path& cfgPath, FileWriter& writer = ActiveFileWriter());
