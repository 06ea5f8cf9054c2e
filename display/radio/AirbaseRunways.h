// The runways of a campaign's airbases and airstrips, from the simulator's point files of the theater's
// object folder: "Falcon4.phd" (point headers) and "Falcon4.pd" (point data). Each objective class names
// its first point header; the chain of headers gives the runways (kind 8) and their ends (kind 1) with
// their headings and reference points. Each end gets a designator such as "09", "27L" or "-".
#pragma once

#include "appkit/Prompter.h"
#include "common/OneBasedList.h"
#include "display/theaters/CampaignObjectives.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Sizes of the records as stored.
inline constexpr std::size_t PointHeaderBytes = 28;
inline constexpr std::size_t PointRecordBytes = 12;

// Point header kinds.
inline constexpr std::uint8_t RunwayOutlineKind = 8;
inline constexpr std::uint8_t RunwayEndKind = 1;

struct PointHeader {
    std::uint8_t Kind = 0;
    std::uint8_t PointCount = 0;
    std::int16_t Heading = 0; // whole degrees
    std::int16_t FirstPoint = 0;
    std::uint8_t Runway = 0;     // 0 or 1; others are ignored
    std::int16_t NextHeader = 0; // 0 ends the chain
    bool operator==(const PointHeader&) const = default;
};

struct PointRecord {
    float X = 0; // feet from the objective's position
    float Y = 0;
    std::int16_t Type = 0; // 1, 257, 513: the end's first reference point; 2, 258, 514: the other
    bool operator==(const PointRecord&) const = default;
};

struct RunwayEnd {
    // The point of type 2 (the end's position for the ILS and the side letter), feet from the objective.
    float TypeTwoX = 0;
    float TypeTwoY = 0;
    float TypeOneX = 0;
    float TypeOneY = 0;
    bool Used = false; // a kind-1 header filled this end
    std::string Designator;
    std::int16_t Heading = 0; // 0..360
    bool operator==(const RunwayEnd&) const = default;
};

struct RunwayRecord {
    bool Present = false; // a kind-8 header exists for this runway
    std::array<RunwayEnd, 2> Ends;
    bool operator==(const RunwayRecord&) const = default;
};

struct AirbaseRecord {
    std::array<RunwayRecord, 2> Runways;
    std::int16_t StationId = 0; // the number under which the station file lists the airbase
    std::int32_t ObjectiveIndex = 0;
    bool operator==(const AirbaseRecord&) const = default;
};

// The files' parsers: a 16-bit count, then the records. A count below 1 gives an empty table; a file
// shorter than its count fails.
Result<std::vector<PointHeader>> ParsePointHeaders(std::string_view bytes);
Result<std::vector<PointRecord>> ParsePointData(std::string_view bytes);

// heading brought into 0..360 by whole turns (360 stays 360).
std::int16_t NormalizeHeading(std::int16_t heading);
// The runway number of a heading: tens of degrees, halves to even, 0 becoming 36, two digits.
std::string RunwayNumber(std::int16_t heading);
// "L" or "R" when end a lies left or right of the line through the midpoint of a and b along a's
// heading, for ends of the same heading; "" otherwise.
std::string RunwaySideLetter(const RunwayEnd& a, const RunwayEnd& b);

// The point tables and the airbases of one airfield import: the airfield steps of the campaign load.
class AirbaseTables : public CampaignAirfieldSteps {
public:
    // Reads the campaign's tables and objectives; the point files from its folders.
    AirbaseTables(const CampaignObjectives& campaign, Prompter& prompts) : campaign_(campaign), prompts_(prompts) {}

    std::vector<PointHeader> PointHeaders;
    std::vector<PointRecord> PointData;
    OneBasedList<AirbaseRecord> Airbases;

    // Read "Falcon4.phd" / "Falcon4.pd" of the object folder; false (the tables unchanged) when a file is
    // missing, unreadable, shorter than its count or announces no records.
    bool LoadPointHeaders();
    bool LoadPointData();

    // CampaignAirfieldSteps.
    void ClearAirbases() override;
    // Both point files; a file that does not load is told ("Could not load PHD file." / "... PD ...").
    bool LoadPointTables() override;
    // Appends the runway record of objective objectiveIndex. A header or point index outside the point
    // tables fails; a chain of headers that comes back to itself ends after as many steps as there are
    // headers.
    std::optional<LoadFailure> BuildAirbaseRunways(std::size_t objectiveIndex) override;

    // Empties the point tables and the airbases.
    void Release();

private:
    const CampaignObjectives& campaign_;
    Prompter& prompts_;
};
