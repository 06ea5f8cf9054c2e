// The simulator installation of the demo, in a Wine prefix: Falcon BMS at "C:\Falcon BMS 4.32" with one
// theater whose terrain the theater import reads, an object database, a campaign with objectives of
// several types and teams and airbases with runways, the point files, the station file with TACAN, tower
// and ILS frequencies, two pilots, the simulator's configuration file and a mission briefing. Every file
// is written by the simulator file writers from the documented layouts. The simulator's theater is the
// demo's map: its terrain has a post per km of the map with land where the map has land, and the
// campaign's positions and bullseye are km of the map (x east, y north), so that what the imports bring
// (a theater, objectives, a bullseye, a mission's areas) lands in the right place.
#pragma once

#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

inline constexpr const char* DemoSimTheater = "Islands";
// Posts per side of the theater's terrain: one per km of the demo's map.
inline constexpr int DemoSimTheaterPosts = 1024;
// The campaign file that the import wizard proposes, and the scenario file that it names.
inline constexpr const char* DemoCampaignFile = "te_new.tac";
inline constexpr const char* DemoScenarioName = "demo";
// The two pilots of the installation.
inline constexpr const char* DemoPilots[] = {"Viper", "Eagle"};

// One objective of the demo's campaign.
struct DemoObjective {
    const char* Name;
    std::uint8_t Type; // objective type, 1 airbase
    std::int16_t X;    // km east
    std::int16_t Y;    // km north
    std::uint8_t Team;
    std::int16_t Station = 0; // an airbase's station number in "stations+ils.dat"
    std::int16_t Heading = 0; // an airbase's runway: the heading of its first end's landing, degrees
};

// The campaign's objectives in their order in the scenario file.
const std::vector<DemoObjective>& DemoObjectives();
// The campaign's team names, teams 0..7.
const std::vector<std::string>& DemoTeamNames();

// An airbase's line of the station file: its TACAN, tower frequencies and the ILS of its runway ends.
struct DemoStation {
    std::int16_t Station;
    int TacanChannel;
    const char* Band;
    int RangeNm;
    const char* Uhf;
    const char* Vhf;
    const char* Ils[4]; // "0" where a runway end has none
};
const std::vector<DemoStation>& DemoStations();

// The path of a folder of the simulator below the base folder ("Data\Campaign\Islands\").
std::string DemoCampaignFolder();
// The mission briefing for the import of a mission's areas, below the base folder.
inline constexpr const char* DemoMissionFile = "User\\Briefings\\Demo strike.ini";
inline constexpr const char* DemoMissionTitle = "Demo strike";

// The demo's map as the simulator's theater shows it.
struct DemoSimMap {
    std::function<bool(int xKm, int yKm)> IsLand; // y north from the map's south edge
    float Lat0 = 0;
    float Lon0 = 0;
    std::int16_t BullX = 0; // km
    std::int16_t BullY = 0;
};

// Writes the prefix into prefixFolder (an earlier one there is removed first).
Status WriteDemoSimulator(const std::filesystem::path& prefixFolder, const DemoSimMap& map);
