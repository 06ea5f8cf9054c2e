// The demo program folder: one theater drawn by code, its settings, a phonebook entry for the local
// server, the friendly names and the server's settings, and a Wine prefix "wine" with a simulator
// installation holding one theater for the import wizard, all written from the documented layouts.
#pragma once

#include "common/Result.h"
#include "tools/demo/DemoSimulator.h"

#include <filesystem>

// Theater edge and picture size of the demo theater.
inline constexpr double DemoTheaterKm = 1024;
inline constexpr int DemoPicturePx = 1024;
// The server's four ports from a base port: memory readers on base, validator players on base + 1, display
// programs on base + 2, SIM clients on base + 3 (5554 gives the programs' defaults).
inline constexpr int DemoBasePort = 5554;

// The demo's Wine prefix below the program folder (its simulator: DemoSimulator.h).
inline constexpr const char* DemoWinePrefix = "wine";

// Writes every file of the demo program folder into folder (created when missing).
Status WriteDemoFolder(const std::filesystem::path& folder, int basePort = DemoBasePort);
