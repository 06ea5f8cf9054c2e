// The simulator's station file of a theater, "stations+ils.dat" in its campaign folder: one line per
// station with its number, TACAN channel, band and range, tower UHF and VHF and four ILS frequencies.
// Each line becomes an airfield; a station that is one of the campaign's airbases takes the airbase's
// name, owner, position and runway ends.
#pragma once

#include "common/OneBasedList.h"
#include "display/radio/AirbaseRunways.h"
#include "display/radio/AirfieldRecord.h"
#include "display/theaters/CampaignObjectives.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The words of text: blanks and tabs in any run separate them; none at either end counts.
std::vector<std::string> SplitWords(std::string_view text);
// The first airbase record (1-based) whose station number is id; 0 when none has it.
std::size_t FindObjectiveById(const OneBasedList<AirbaseRecord>& airbases, std::int16_t id);
// The angle in radians of the vector (x, y) from the +x axis towards +y, -pi/2 to 3pi/2; 0 for (0, 0).
double Atan2Like(double x, double y);

// The airfields of a station file's text, or the failure that ends the import: a line without a first
// column, a station number that is no number or lies outside -32768..32767, a TACAN range that is no
// number.
struct StationsRead {
    OneBasedList<AirfieldRecord> Airfields;
    std::optional<LoadFailure> Failure;
};
StationsRead ParseStationsIls(std::string_view text, const OneBasedList<AirbaseRecord>& airbases,
                              const OneBasedList<ObjectiveRecord>& objectives);
// Reads "stations+ils.dat" of the campaign folder; a missing file fails as "File not found".
StationsRead LoadStationsIls(const SimImportFolders& folders, const OneBasedList<AirbaseRecord>& airbases,
                             const OneBasedList<ObjectiveRecord>& objectives);
