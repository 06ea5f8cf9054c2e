/*
 * Moves radio presets between RadioData and two simulator files: a pilot's ini file holds the
 * channels, and "set" lines in the configuration hold the two team frequencies. Loading gathers
 * what it reads before it touches the data, so a failed read leaves the data alone. Saving goes
 * through the pilot file, then the configuration once for each team, and stops at the first error
 * with the earlier steps already on disk. The configuration is patched as text so that its other
 * lines and comments survive.
 */
#include "display/radio/SimRadioPresets.h"

#include "common/ConfigLines.h"
#include "common/Cp1252.h"
#include "common/FileUtil.h"
#include "common/IniDocument.h"
#include "common/TextUtil.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace {

// The configuration file is a text of some hundred lines; anything far larger is not one.
constexpr std::uintmax_t MaxCfgBytes = 16 * 1024 * 1024;

const char* SettingName(bool teamOne)
{
    return teamOne ? F1TeamUiFreqSetting : F2TeamUiFreqSetting;
}

// Whether line sets the team's setting.
bool IsTeamSetting(std::string_view line, bool teamOne)
{
    std::string name;
    std::string value;
    return HasValue(std::string(line), false) && ParseSetLine(StripComment(line), name, value) &&
           name == SettingName(teamOne);
}

// A setting line with its value replaced: the spaces around the old value and the comment stay.
std::string ReplaceValue(std::string_view line, std::string_view newValue)
{
    // The length of the uncommented part marks where the comment begins, so StripComment must
    // return an unchanged prefix of the line.
    const std::string setting = StripComment(line);
    const std::string_view comment = line.substr(setting.size());
    // The search starts behind "set " and finds the blank after the name: in "set g_nF1TeamUiFreq
    // 1234" that is index 19, so the value starts at 20.
    const std::size_t valueStart = setting.find(' ', 4) + 1;
    const std::string_view rest = std::string_view(setting).substr(valueStart);
    const std::size_t first = rest.find_first_not_of(' ');
    std::string out = setting.substr(0, valueStart);
    if (first == std::string_view::npos) {
        // With no old value the new one goes before the blanks, which still part it from the
        // comment.
        out += newValue;
        out += rest;
    } else {
        // For a rest of "  1234 " first is 2 and last is 5, so two blanks go before the new value
        // and one after it.
        const std::size_t last = rest.find_last_not_of(' ');
        out += rest.substr(0, first);
        out += newValue;
        out += rest.substr(last + 1);
    }
    out += comment;
    return out;
}

bool IsFile(const std::filesystem::path& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool Exists(const std::filesystem::path& path)
{
    std::error_code ec;
    // Looks at a link itself and not at its target, so a dangling link counts as existing and a
    // configuration behind it is not passed off as missing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

Status MissingConfig(const std::filesystem::path& cfgPath)
{
    const std::string name = cfgPath.empty() ? std::string(BmsConfigPath) : FromFsPath(cfgPath);
    return Status::Fail("The simulator's configuration file " + name +
                        " was not found; the team frequencies were not saved.");
}

} // namespace

BmsRadioFiles FindBmsRadioFiles(const SimInstall& bms, const SimPaths& paths)
{
    BmsRadioFiles files;
    if (bms.BaseDir.empty()) {
        return files;
    }
    files.PilotFolder = paths.ToFsPath(bms.BaseDir + PilotFolderPath);
    std::error_code ec;
    // A path that is not a directory is cleared, because callers take an empty path as no folder.
    if (!files.PilotFolder.empty() && !std::filesystem::is_directory(files.PilotFolder, ec)) {
        files.PilotFolder.clear();
    }
    files.ConfigFile = paths.FindFile(bms.BaseDir + BmsConfigPath);
    return files;
}

OneBasedList<std::string> ListPilotCallsigns(const std::filesystem::path& folder)
{
    OneBasedList<std::string> callsigns;
    if (folder.empty()) {
        return callsigns;
    }
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms do not throw; a folder that cannot be opened or read further ends the
    // loop with the names found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError)) {
            names.push_back(FromFsPath(it->path().filename()));
        }
    }
    // Directory order is unspecified, so sorting gives the list a fixed order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // "Viper.LBK" has nine characters and gives "Viper"; ".lbk" has four and is skipped, since
        // no callsign would be left.
        if (name.size() <= 4 || !EqualsNoCase(std::string_view(name).substr(name.size() - 3), "lbk")) {
            continue;
        }
        const std::string callsign = name.substr(0, name.size() - 4);
        if (!IsPlainName(callsign)) {
            continue;
        }
        if (IsFile(ResolveSimPath(folder, callsign + ".ini"))) {
            callsigns.Add(callsign);
        }
    }
    return callsigns;
}

std::filesystem::path PilotIniPath(const std::filesystem::path& folder, const std::string& callsign)
{
    const std::filesystem::path found = ResolveSimPath(folder, callsign + ".ini");
    return IsFile(found) ? found : folder / ToFsPath(callsign + ".ini");
}

Result<std::string> ReadCfgTeamUiFreq(const std::filesystem::path& cfgPath, bool teamOne)
{
    if (cfgPath.empty() || !Exists(cfgPath)) {
        return std::string();
    }
    Result<std::string> bytes = ReadWholeFile(cfgPath, MaxCfgBytes);
    if (!bytes) {
        return Result<std::string>::Fail(bytes.Error());
    }
    std::string result;
    for (std::string_view line : SplitLines(bytes.Value())) {
        const std::string setting = StripComment(line);
        std::string name;
        std::string value;
        if (HasValue(setting, false) && ParseSetLine(setting, name, value) && name == SettingName(teamOne)) {
            // No break here: a later line replaces an earlier result, so of 1234 and then 5678 the
            // answer is 5678.
            result = value;
        }
    }
    return result;
}

std::string PatchCfgTeamUiFreq(std::string_view text, bool teamOne, std::string_view newValue)
{
    // A line end inside the value would add a line of its own to the simulator's configuration.
    const std::string value = OneLine(newValue);
    std::string out;
    bool found = false;
    for (std::string_view line : SplitLines(text)) {
        // Each matching line is changed, so the reader, which takes the last one, finds the new
        // value wherever it stands.
        if (IsTeamSetting(line, teamOne)) {
            out += ReplaceValue(line, value);
            found = true;
        } else {
            out += line;
        }
        out += "\r\n";
    }
    if (!found) {
        const std::string team = teamOne ? "F1" : "F2";
        out += "set " + std::string(SettingName(teamOne)) + " " + value + " //Added by Kestrav - Frequency for " +
               team + " UI voice comms (for Force on Force type missions).\r\n";
    }
    return out;
}

Status WriteCfgTeamUiFreq(const std::filesystem::path& cfgPath, bool teamOne, std::string_view newValue,
                          FileWriter& writer)
{
    if (!IsFile(cfgPath)) {
        return MissingConfig(cfgPath);
    }
    Result<std::string> bytes = ReadWholeFile(cfgPath, MaxCfgBytes);
    if (!bytes) {
        return Status::Fail(bytes.Error());
    }
    std::filesystem::path backup = cfgPath;
    backup += BmsConfigBackupSuffix;
    // An existing backup is left alone, so it keeps the text it was made from; the write for team
    // 2 would otherwise store a copy that already holds team 1's change.
    if (!Exists(backup)) {
        if (Status s = WriteFileAtomic(backup, bytes.Value(), writer); !s) {
            return s;
        }
    }
    return WriteFileAtomic(cfgPath, PatchCfgTeamUiFreq(bytes.Value(), teamOne, newValue), writer);
}

void LoadBmsDefaults(RadioData& data, const DefaultFrequencies& defaults)
{
    for (std::size_t n = 1; n <= ChannelCount; ++n) {
        data.CustomUhf[n] = defaults.DefaultUhf[n];
        data.CustomVhf[n] = defaults.DefaultVhf[n];
    }
    data.CustomF1Freq = defaults.DefaultF1Freq;
    data.CustomF2Freq = defaults.DefaultF2Freq;
}

Status LoadPilotRadioPresets(RadioData& data, const std::filesystem::path& iniPath,
                             const std::filesystem::path& cfgPath)
{
    // An empty path stands for a pilot file without entries, so every channel becomes
    // MissingFrequency.
    Result<IniDocument> doc = iniPath.empty() ? Result<IniDocument>(IniDocument()) : IniDocument::Load(iniPath);
    if (!doc) {
        return Status::Fail(doc.Error());
    }
    Result<std::string> f1 = ReadCfgTeamUiFreq(cfgPath, true);
    if (!f1) {
        return Status::Fail(f1.Error());
    }
    Result<std::string> f2 = ReadCfgTeamUiFreq(cfgPath, false);
    if (!f2) {
        return Status::Fail(f2.Error());
    }
    const IniIndex pilot(doc.Value());
    for (std::size_t n = 1; n <= ChannelCount; ++n) {
        data.CustomUhf[n] = pilot.Read("Radio", "UHF_" + std::to_string(n), MissingFrequency);
        data.CustomVhf[n] = pilot.Read("Radio", "VHF_" + std::to_string(n), MissingFrequency);
    }
    // A setting absent from the configuration arrives as empty text and clears the old frequency.
    data.CustomF1Freq = std::move(f1.Value());
    data.CustomF2Freq = std::move(f2.Value());
    return {};
}

Status WritePilotRadioPresets(const RadioData& data, const std::filesystem::path& iniPath,
                              const std::filesystem::path& cfgPath, FileWriter& writer)
{
    // Tested before the pilot file is saved; WriteCfgTeamUiFreq repeats the test, but by then the
    // channels would already be written.
    if (!IsFile(cfgPath)) {
        return MissingConfig(cfgPath);
    }
    if (iniPath.empty()) {
        return Status::Fail("No pilot file was given; the channels were not saved.");
    }
    Result<IniDocument> doc = IniDocument::Load(iniPath);
    if (!doc) {
        return Status::Fail(doc.Error());
    }
    for (std::size_t n = 1; n <= ChannelCount; ++n) {
        doc.Value().Set("Radio", "UHF_" + std::to_string(n), data.CustomUhf[n]);
        doc.Value().Set("Radio", "VHF_" + std::to_string(n), data.CustomVhf[n]);
    }
    if (Status s = doc->Save(iniPath, writer); !s) {
        return s;
    }
    if (Status s = WriteCfgTeamUiFreq(cfgPath, true, data.CustomF1Freq, writer); !s) {
        return s;
    }
    // Reads the file anew, so team 1's value written just before is kept.
    return WriteCfgTeamUiFreq(cfgPath, false, data.CustomF2Freq, writer);
}
