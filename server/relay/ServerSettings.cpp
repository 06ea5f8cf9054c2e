#include "server/relay/ServerSettings.h"

#include "common/FileUtil.h"
#include "common/IniDocument.h"
#include "common/NumberText.h"

#include <string>
#include <system_error>

namespace {

// The private-profile read: the value cut to 749 characters, or def when empty or missing.
std::string Read(const IniDocument& doc, const char* section, const char* key, const char* def)
{
    std::optional<std::string> value = doc.Get(section, key);
    if (!value || value->empty()) {
        return def;
    }
    return value->substr(0, 749);
}

std::int64_t ReadWhole(const IniDocument& doc, const char* section, const char* key, const char* def)
{
    return RoundToInt32(ParseLeadingNumber(Read(doc, section, key, def)));
}

std::int32_t ReadPort(const IniDocument& doc, const char* key, std::int32_t def)
{
    const std::int64_t port = ReadWhole(doc, "OPTIONS", key, std::to_string(def).c_str());
    return ValidPort(port) ? static_cast<std::int32_t>(port) : def;
}

std::string Whole(std::int64_t value)
{
    return FormatNumberDot(static_cast<double>(value), "0");
}

std::string Flag(bool on)
{
    return on ? "-1" : "0";
}

} // namespace

ServerSettings LoadServerSettings(const std::filesystem::path& iniPath, const std::filesystem::path& setupStore,
                                  OneBasedList<SetupInfo>& setups)
{
    Result<IniDocument> loaded = IniDocument::Load(iniPath);
    const IniDocument doc = loaded ? std::move(loaded).Value() : IniDocument();

    setups.Clear();
    const std::int64_t count = ReadWhole(doc, "SETUPLIST", "NUM", "0");
    for (std::int64_t i = 1; i <= count && i <= 100000; ++i) {
        const std::string section = "SETUPLIST" + std::to_string(i);
        const std::string name = Read(doc, section.c_str(), "FNAME", "");
        // The name comes from a file: it must stay inside the setup folder.
        std::error_code ec;
        if (!IsPlainName(name) || !std::filesystem::is_regular_file(setupStore / ToFsPath(name), ec)) {
            continue;
        }
        SetupInfo setup;
        setup.FileName = name;
        setup.Enabled = ReadWhole(doc, section.c_str(), "ENABLED", "0") != 0;
        setups.Add(std::move(setup));
    }

    ServerSettings s;
    s.ServerDebug = ReadWhole(doc, "OPTIONS", "DEBUG", "0") != 0;
    s.MolvyPort = ReadPort(doc, "Molvy_PORT", 5554);
    s.AwacsPort = ReadPort(doc, "Kestrav_PORT", 5556);
    s.SimulatorPort = ReadPort(doc, "SIMULATOR_PORT", 5557);
    s.ValidatorPort = ReadPort(doc, "VALIDATOR_PORT", 5555);
    const std::int64_t interval = ReadWhole(doc, "OPTIONS", "TIMER_INTERVAL", "10000");
    s.TimerInterval = ValidTimerInterval(interval) ? static_cast<std::int32_t>(interval) : 10000;
    return s;
}

Status SaveServerSettings(const std::filesystem::path& iniPath, const ServerSettings& settings,
                          const OneBasedList<SetupInfo>& setups)
{
    // The whole file is written anew (so it holds exactly these keys) and replaces the old one in one step.
    IniDocument doc;
    doc.Set("OPTIONS", "DEBUG", Flag(settings.ServerDebug));
    doc.Set("OPTIONS", "MOLVY_PORT", Whole(settings.MolvyPort));
    doc.Set("OPTIONS", "KESTRAV_PORT", Whole(settings.AwacsPort));
    doc.Set("OPTIONS", "SIMULATOR_PORT", Whole(settings.SimulatorPort));
    doc.Set("OPTIONS", "VALIDATOR_PORT", Whole(settings.ValidatorPort));
    doc.Set("OPTIONS", "TIMER_INTERVAL", Whole(settings.TimerInterval));
    doc.Set("SETUPLIST", "NUM", Whole(static_cast<std::int64_t>(setups.Count())));
    for (std::size_t i = 1; i <= setups.Count(); ++i) {
        const std::string section = "SETUPLIST" + std::to_string(i);
        doc.Set(section, "FNAME", setups[i].FileName);
        doc.Set(section, "ENABLED", Flag(setups[i].Enabled));
    }
    return doc.Save(iniPath);
}
