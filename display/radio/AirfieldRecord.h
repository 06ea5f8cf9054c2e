// An airfield of the current theater: tower radios, TACAN and up to four runway ends with ILS.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// A runway end's position in map km.
struct IlsPoint {
    double X = 0;
    double Y = 0;
    bool operator==(const IlsPoint&) const = default;
};

inline constexpr int RunwayEndCount = 4;

struct AirfieldRecord {
    std::string Name;
    std::string Uhf;
    std::string Vhf;
    std::string Tacan; // channel number as text
    double TacanX = 0; // map km
    double TacanY = 0;
    std::int32_t TacanRange = 0; // nautical miles
    std::string TacanBand;
    // Runway ends 0..3. "-" as designator: the end does not exist; "-" as frequency: it has no ILS.
    std::array<std::string, RunwayEndCount> Ils;
    std::array<std::string, RunwayEndCount> IlsDes;
    std::array<IlsPoint, RunwayEndCount> IlsR{};
    std::array<bool, RunwayEndCount> IlsVis{};
    std::array<double, RunwayEndCount> IlsDrawHeading{}; // degrees: 0 east, 90 north, anticlockwise
    bool TacanVis = false;
    bool Vis = false;
    std::uint8_t TeamIndex = 0; // 0..7
    bool operator==(const AirfieldRecord&) const = default;
};

// Whether the airfield has a place on the map. A station that matches no airbase of the campaign has none:
// its TACAN and runway ends stay at (0, 0), the theater's south-west corner, where no airbase lies (an
// airbase stands in the middle of its kilometre square). Such an entry is listed but not drawn.
inline bool HasPosition(const AirfieldRecord& field)
{
    return field.TacanX != 0 || field.TacanY != 0;
}
