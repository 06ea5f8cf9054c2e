// The server's settings file "Dunmarle.ini": ports, keepalive interval, debug mode and the setup list.
#pragma once

#include "common/OneBasedList.h"
#include "common/Result.h"
#include "server/validation/SetupInfo.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ServerSettings {
    bool ServerDebug = false;
    std::int32_t ValidatorPort = 5555;
    std::int32_t AwacsPort = 5556;
    std::int32_t SimulatorPort = 5557;
    std::int32_t MolvyPort = 5554;
    std::int32_t TimerInterval = 10000; // ms between keepalives; 0 = none
    bool operator==(const ServerSettings&) const = default;
};

inline bool ValidPort(std::int64_t port)
{
    return port >= 1 && port <= 65535;
}
inline bool ValidTimerInterval(std::int64_t ms)
{
    return ms >= 0 && ms <= 65535;
}

// What reading the settings file met.
struct SettingsFileRead {
    enum class Outcome {
        Clean,      // missing, or nothing its layout does not allow
        Empty,      // there, but holding nothing but blanks: the defaults are used
        Damaged,    // read as far as it goes; Problem says the first thing its layout does not allow
        Unreadable, // not read at all (a folder or another non-file in the way, no access, too large)
    };
    Outcome What = Outcome::Clean;
    std::string Problem; // for Damaged and Unreadable
    // Setup files renamed to a name the settings file keeps (blanks around it are not read back): "old"
    // and "new" name.
    std::vector<std::pair<std::string, std::string>> Renamed;
    // The port keys of [OPTIONS] whose value the file does not give, in the order memory readers, validator
    // players, display programs, SIM clients: the key as the server writes it ("VALIDATOR_PORT") and the value
    // as the file holds it (empty where the key is missing or empty, else a text that is no port from 1 to
    // 65535). The server listens on the default port of each.
    std::vector<std::pair<std::string, std::string>> DefaultedPorts;
};

// Reads the settings; a missing file, section or key gives the defaults, and so does a port outside
// 1..65535 or an interval outside 0..65535; a file that cannot be read gives the defaults and no setups.
// setups is emptied and refilled with the entries whose file is found in setupStore (FindSetupFile: in
// any letter case, with or without blanks around its name), with the file's real name, the enabled flag
// and no lines yet. A found file whose name has blanks at either end is renamed without them when that
// name is free; else the entry keeps it. When read is given, it says whether the file read cleanly.
ServerSettings LoadServerSettings(const std::filesystem::path& iniPath, const std::filesystem::path& setupStore,
                                  OneBasedList<SetupInfo>& setups, SettingsFileRead* read = nullptr);

// The options alone (ports, keepalive interval, debug mode) as LoadServerSettings reads them, with nothing
// looked up or renamed: what a server started on that file would listen on. When read is given, it says what
// reading the file met, as LoadServerSettings says it (no setup file is renamed).
ServerSettings LoadServerOptions(const std::filesystem::path& iniPath, SettingsFileRead* read = nullptr);

// Replaces the file with exactly the settings and the setup list, in their fixed order.
Status SaveServerSettings(const std::filesystem::path& iniPath, const ServerSettings& settings,
                          const OneBasedList<SetupInfo>& setups);
