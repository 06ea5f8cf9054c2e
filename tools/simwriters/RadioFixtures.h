// Radio files for tests, written line by line from their documented layouts: a theater's frequencies
// file, a pilot's preset file with its logbook, and the simulator's "falcon bms.cfg".
#pragma once

#include "tools/simwriters/FakeSimInstall.h"

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// One runway end of a fixture airfield; numbers as the file holds them.
struct FixtureRunwayEnd {
    std::string Ils = "-";
    std::string Des = "-";
    std::string X = "0.00000";
    std::string Y = "0.00000";
    std::string Heading = "0.00000";
    std::string Vis = "0";
};

struct FixtureAirfield {
    std::string Name;
    std::string Uhf;
    std::string Vhf;
    std::string Tacan;
    std::string TacanX = "0.00000";
    std::string TacanY = "0.00000";
    std::string TacanR = "0.00000";
    std::string Band;
    std::string Team = "0";
    std::string TacanVis = "0";
    std::string Vis = "0";
    std::array<FixtureRunwayEnd, 4> Ends;
};

struct FixtureFolder {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Entries; // description, value
};

// A frequencies file's content in its writer's order: sections [CUS_UHF], [CUS_VHF], [CUS_UI],
// [CUS_FREQ] with one [CUS_FREQ_i] per folder, [AIRFIELDS] with one [AIRFIELD_i] per airfield, [TEAMS];
// "KEY=value" lines, CR LF after every line and one empty line at the end.
struct FrequenciesFixture {
    std::array<std::string, 20> Uhf;
    std::array<std::string, 20> Vhf;
    std::string F1;
    std::string F2;
    std::vector<FixtureFolder> Folders;
    std::vector<FixtureAirfield> Airfields;
    std::array<std::string, 8> Teams;

    std::string Text() const;
};

// A fixture with every kind of record: channels of both bands, two folders (one empty), two airfields of
// different teams with TACAN and ILS ends (one missing), and named teams.
FrequenciesFixture SampleFrequencies();
// The sample with its first airfield alone, its TACAN at x, y (km) with a range in nautical miles, for
// drawing on a small map.
FrequenciesFixture SampleWithOneTacan(const std::string& x, const std::string& y, const std::string& rangeNm);

// The [Radio] section of a pilot file with UHF_1..UHF_20 and VHF_1..VHF_20 (empty texts are left out),
// between other sections.
std::string PilotIniText(const std::array<std::string, 20>& uhf, const std::array<std::string, 20>& vhf);

// A pilot of a Falcon BMS installation: "User\Config\" callsign + lbkExtension (the logbook) and, when
// iniText is given, callsign + ".ini".
void WritePilot(const FakeSimInstall& bms, const std::string& callsign, const std::string* iniText,
                const std::string& lbkExtension = ".lbk");

// A "falcon bms.cfg" as a person keeps it: comments, a commented-out team line, the team 1 line twice
// (the second with a comment holding its old value), a team 2 line, a tab line and other settings.
std::string BmsConfigFixture();
// Writes text as the installation's "User\Config\falcon bms.cfg"; returns the file.
std::filesystem::path WriteBmsConfig(const FakeSimInstall& bms, const std::string& text);
