// The server's settings file "Dunmarle.ini": ports, keepalive interval, debug mode and the setup list.
#pragma once

#include "common/OneBasedList.h"
#include "common/Result.h"
#include "server/validation/SetupInfo.h"

#include <cstdint>
#include <filesystem>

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

// Reads the settings; a missing or unreadable file, section or key gives the defaults, and so does a port
// outside 1..65535 or an interval outside 0..65535. setups is emptied and refilled with the entries whose
// file name is a plain name of an existing file in setupStore (name, enabled flag, no lines yet).
ServerSettings LoadServerSettings(const std::filesystem::path& iniPath, const std::filesystem::path& setupStore,
                                  OneBasedList<SetupInfo>& setups);

// Replaces the file with exactly the settings and the setup list, in their fixed order.
Status SaveServerSettings(const std::filesystem::path& iniPath, const ServerSettings& settings,
                          const OneBasedList<SetupInfo>& setups);
