/*
 * Turns stations+ils.dat into airfield records, one for each data line, and joins them with the
 * airbase and objective lists. LoadStationsIls reads the bytes and ParseStationsIls works line by
 * line: the first word finds the airbase, TakeAirbase copies name, owner and runway geometry, and
 * the later words fill the radio columns by position. The first column that fails its number check
 * ends the parse; the airfields of earlier lines stay in the result beside the failure.
 */
#include "display/radio/StationsIls.h"

#include "common/NumberText.h"
#include "common/TextUtil.h"
#include "display/mapview/MapViewport.h"

#include <cmath>
#include <limits>

namespace {

constexpr double Pi = 3.14159265358979;
// No station file comes near this size; a larger one is refused before it is read.
constexpr std::uintmax_t MaxStationFileBytes = 16u << 20;

// An airfield's runway end k takes this runway and end of its airbase.
constexpr std::array<std::pair<std::size_t, std::size_t>, RunwayEndCount> EndOfAirfieldEnd{
    {{0, 1}, {0, 0}, {1, 1}, {1, 0}}};

LoadFailure LineFailure(std::int32_t number, const std::string& what, std::size_t line)
{
    return LoadFailure{number, what + " on line " + std::to_string(line) + " of stations+ils.dat"};
}

// A column taken as a whole number of the given range, halves to even.
std::optional<LoadFailure> WholeColumn(const std::string& column, double low, double high, std::size_t line,
                                       double& out)
{
    const std::optional<double> number = WholeTextNumber(column);
    if (!number) {
        return LineFailure(RunTimeErrorNumber::TypeMismatch, "Type mismatch: \"" + column + "\" is not a number", line);
    }
    // Rounding comes before the range test: for a station number 32767.4 becomes 32767 and passes,
    // while 32767.5 becomes 32768 and overflows.
    out = RoundHalfEven(*number);
    if (out < low || out > high) {
        return LineFailure(RunTimeErrorNumber::Overflow, "Overflow: " + column + " is out of range", line);
    }
    return std::nullopt;
}

// The airbase's name, owner, position and runway ends.
void TakeAirbase(AirfieldRecord& field, const AirbaseRecord& airbase, const ObjectiveRecord& objective)
{
    field.Name = objective.Name;
    field.TeamIndex = objective.Item.Owner;
    field.TacanX = objective.Item.X + 0.5;
    field.TacanY = objective.Item.Y + 0.5;
    for (std::size_t j = 0; j < RunwayEndCount; ++j) {
        // For j = 0 this is runway 0, end 1, and for j = 1 the same runway's end 0, so the two
        // ends of a runway lie side by side.
        const auto [runway, endIndex] = EndOfAirfieldEnd[j];
        const RunwayEnd& end = airbase.Runways[runway].Ends[endIndex];
        field.IlsDes[j] = end.Designator;
        // The runway offsets are in feet, so the position is turned from kilometres into feet
        // before they are added, and back again for IlsR.
        const double ax = field.TacanX * FeetPerKm + end.TypeTwoX;
        const double ay = field.TacanY * FeetPerKm + end.TypeTwoY;
        const double bx = field.TacanX * FeetPerKm + end.TypeOneX;
        const double by = field.TacanY * FeetPerKm + end.TypeOneY;
        field.IlsR[j] = IlsPoint{ax / FeetPerKm, ay / FeetPerKm};
        // The line runs from b to a and the angle counts from +X towards +Y: a point straight
        // along +Y from b gives about 90.
        field.IlsDrawHeading[j] = Atan2Like(ax - bx, ay - by) * DegreesPerRadian;
    }
}

} // namespace

std::vector<std::string> SplitWords(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

// On a duplicate station number the first airbase wins; 0 can mean not found because the list
// counts from 1.
std::size_t FindObjectiveById(const OneBasedList<AirbaseRecord>& airbases, std::int16_t id)
{
    for (std::size_t i = 1; i <= airbases.Count(); ++i) {
        if (airbases[i].StationId == id) {
            return i;
        }
    }
    return 0;
}

double Atan2Like(double x, double y)
{
    if (x == 0 && y == 0) {
        return 0;
    }
    if (x == 0) {
        // Avoids dividing by zero: y = 5 gives atan(5e11), practically pi/2, and y = -5
        // practically -pi/2.
        x = 1e-11;
    }
    double r = std::atan(y / x);
    if (x < 0) {
        // For negative x half a turn is added, so results run from about -pi/2 to 3*pi/2: (-1, -1)
        // gives pi/4 + pi, or 225 degrees, where std::atan2 gives -135.
        r += Pi;
    }
    return r;
}

StationsRead ParseStationsIls(std::string_view text, const OneBasedList<AirbaseRecord>& airbases,
                              const OneBasedList<ObjectiveRecord>& objectives)
{
    StationsRead read;
    const std::vector<std::string_view> lines = SplitLines(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string line = Trim(lines[n]);
        if (!IsDataLine(line, "#")) {
            continue;
        }
        // Counted over all lines, skipped ones too, so that the number in a message leads to the
        // right line of the file.
        const std::size_t lineNumber = n + 1;
        const std::vector<std::string> w = SplitWords(line);
        if (w.empty()) {
            read.Failure = LineFailure(RunTimeErrorNumber::SubscriptOutOfRange,
                                       "Subscript out of range: no station number", lineNumber);
            return read;
        }
        double id = 0;
        if ((read.Failure = WholeColumn(w[0], std::numeric_limits<std::int16_t>::min(),
                                        std::numeric_limits<std::int16_t>::max(), lineNumber, id))) {
            return read;
        }
        AirfieldRecord field;
        if (const std::size_t k = FindObjectiveById(airbases, static_cast<std::int16_t>(id)); k > 0) {
            const AirbaseRecord& airbase = airbases[k];
            TakeAirbase(field, airbase, objectives.At(static_cast<std::size_t>(airbase.ObjectiveIndex)));
        } else {
            // The station stays in the list with the record's initial position, and its radio
            // columns are still read.
            field.Name = "**Not an Airbase!";
        }
        // Trailing columns may be absent and then leave the record's initial values; w[3] and w[5]
        // are not used.
        if (w.size() > 1) {
            field.Tacan = FormatNumberDot(RoundHalfEven(ParseLeadingNumber(w[1])), "000");
        }
        if (w.size() > 2) {
            field.TacanBand = w[2];
        }
        if (w.size() > 4) {
            double range = 0;
            if ((read.Failure = WholeColumn(w[4], std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max(), lineNumber, range))) {
                return read;
            }
            field.TacanRange = static_cast<std::int32_t>(range);
        }
        if (w.size() > 6) {
            field.Uhf = w[6];
        }
        if (w.size() > 7) {
            field.Vhf = w[7];
        }
        // Word 8 + k goes to the same end as IlsDes[k]; a short line leaves the remaining ends as
        // they were, and "0" is stored as a dash.
        for (std::size_t k = 0; k < RunwayEndCount && 8 + k < w.size(); ++k) {
            field.Ils[k] = w[8 + k] == "0" ? "-" : w[8 + k];
        }
        read.Airfields.Add(std::move(field));
    }
    return read;
}

StationsRead LoadStationsIls(const SimImportFolders& folders, const OneBasedList<AirbaseRecord>& airbases,
                             const OneBasedList<ObjectiveRecord>& objectives)
{
    const SimFileRead file = ReadSimFile(folders, folders.SimCampaignDir, "stations+ils.dat", MaxStationFileBytes);
    if (file.Failure) {
        StationsRead read;
        read.Failure = file.Failure;
        return read;
    }
    return ParseStationsIls(file.Bytes, airbases, objectives);
}
