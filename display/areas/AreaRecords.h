// The records of the user's areas: folders hold groups, groups hold areas. Coordinates are map km of the
// current theater (x east, y north), circle radii nautical miles.
#pragma once

#include "common/OneBasedList.h"
#include "display/base/SettingsRecord.h"

#include <cstdint>
#include <string>

// The values of AreaRecord::Kind.
inline constexpr std::int16_t AreaKindRegion = 1;
inline constexpr std::int16_t AreaKindCircle = 2;
inline constexpr std::int16_t AreaKindIcon = 3;
inline constexpr std::int16_t AreaKindText = 4;
inline constexpr std::int16_t AreaKindFlightPlan = 5;

// The values of FlightPlanPoint::PointType.
inline constexpr std::int16_t PointTypeNav = 1;
inline constexpr std::int16_t PointTypeIP = 2;
inline constexpr std::int16_t PointTypeTarget = 3;

// The stored form of a flag: -1 set, 0 clear. The map draws a group or an area only when its flag holds
// exactly -1, a folder when its flag is not 0, so these keep the stored 16-bit value.
inline constexpr std::int16_t FlagTrue = -1;
inline constexpr std::int16_t FlagFalse = 0;

struct BoundingBox {
    double MinX = 0;
    double MinY = 0;
    double MaxX = 0;
    double MaxY = 0;
    bool operator==(const BoundingBox&) const = default;
};

// One segment of a region.
struct AreaLine {
    double X1 = 0;
    double Y1 = 0;
    double X2 = 0;
    double Y2 = 0;
    bool operator==(const AreaLine&) const = default;
};

struct FlightPlanPoint {
    double X = 0;
    double Y = 0;
    double Alt = 0; // feet
    std::int16_t PointType = PointTypeNav;
    bool operator==(const FlightPlanPoint&) const = default;
};

// Every field is kept whatever the kind, so a change of kind loses nothing.
struct AreaRecord {
    std::string Name;
    std::int16_t Kind = AreaKindRegion;
    std::int16_t Reserved1 = 0;
    bool ShowWaypointAlt = false;
    double Radius = 0; // nautical miles
    std::int16_t Reserved2 = 0;
    std::int16_t Reserved3 = 0;
    OneBasedList<AreaLine> Lines;
    double X = 0; // anchor: centre of a circle, position of an icon, top-left corner of a text
    double Y = 0;
    OneBasedList<FlightPlanPoint> FlightPlanPoints;
    FontSpec WaypointAltFont;
    std::int32_t Color = 0;
    std::int16_t IconIndex = 1;
    std::int16_t Visible = FlagFalse;
    std::string Text;
    FontSpec TextFont;
    bool BeingEdited = false; // never written to any file
    BoundingBox Bounds;
    bool operator==(const AreaRecord&) const = default;
};

struct AreaFolder {
    std::string Name;
    std::int16_t Visible = FlagFalse;
    bool operator==(const AreaFolder&) const = default;
};

struct AreaGroup {
    OneBasedList<AreaRecord> Areas;
    std::int16_t Visible = FlagFalse;
    std::string Name;
    std::int32_t FolderIndex = 0; // index in the folder list, 1..count
    bool operator==(const AreaGroup&) const = default;
};

// The stored form of a Boolean.
inline constexpr std::int16_t ToFlag(bool value)
{
    return value ? FlagTrue : FlagFalse;
}

// The font of a flight plan's altitude labels and of a text area, as every new area starts with them.
inline FontSpec DefaultWaypointAltFont()
{
    return FontSpec{"OCR A Extended", 8.0f, true, false, false, false};
}
inline FontSpec DefaultTextFont()
{
    return FontSpec{"Verdana", 8.0f, false, false, false, false};
}

// A new area as the editor starts one: a visible black region "New Area" without lines, icon 1, the
// waypoint altitudes shown.
inline AreaRecord NewAreaRecord()
{
    AreaRecord area;
    area.Name = "New Area";
    area.Kind = AreaKindRegion;
    area.ShowWaypointAlt = true;
    area.WaypointAltFont = DefaultWaypointAltFont();
    area.Color = 0;
    area.IconIndex = 1;
    area.Visible = FlagTrue;
    area.TextFont = DefaultTextFont();
    return area;
}
