/*
 * Turns the [STPT] entries of a mission's ini data into areas, first in a result of its own and
 * then in the model. ReadMissionAreas checks the title and gathers steerpoints, threats and lines
 * in that order; Values splits each entry into numbers, and entries that are too short or hold
 * ruling zeros are skipped. AppendMissionAreas copies a finished result into the model. Positions
 * come in as feet, north before east, and leave as km with X east.
 */
#include "display/areas/MissionImport.h"

#include "common/NumberText.h"
#include "common/TextUtil.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace {

// The comma-separated values of one entry, each read as a number; an empty entry has none.
std::vector<double> Values(const IniDocument& ini, const std::string& key)
{
    // Commas alone decide the count: "1,2,3" gives three values and "1,2," also three, the last
    // parsed from empty text. The callers therefore test the size before they index.
    const std::string line = ini.Read("STPT", key, "");
    std::vector<double> values;
    if (line.empty()) {
        return values;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        std::string value = Trim(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        values.push_back(ParseNumber(value));
        if (comma == std::string::npos) {
            return values;
        }
        start = comma + 1;
    }
}

// A type code as a 32-bit whole number, halves to even; nothing when it does not fit.
std::optional<std::int32_t> TypeCode(double value)
{
    // The negated range test also turns away NaN, for which both comparisons are false. The cast
    // below is undefined for a value out of range, so 2147483648 gives nothing while 2.5 gives 2.
    const double whole = RoundHalfEven(value);
    if (!(whole >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
          whole <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(whole);
}

AreaRecord MissionArea(const std::string& name, std::int16_t kind)
{
    AreaRecord area = NewAreaRecord();
    area.Name = name;
    area.Kind = kind;
    return area;
}

AreaGroup MissionGroup(const std::string& name)
{
    AreaGroup group;
    group.Name = name;
    group.Visible = FlagTrue;
    return group;
}

} // namespace

MissionAreas ReadMissionAreas(const IniDocument& ini)
{
    MissionAreas mission;
    const std::string title = ini.Read("MISSION", "title", "");
    if (title.empty()) {
        mission.What = MissionAreas::Outcome::NoTitle;
        return mission;
    }
    mission.Folder = AreaFolder{title, FlagTrue};

    // Steerpoints: north, east, vertical (feet, down), type code.
    AreaRecord steerpoints = MissionArea(title + "_STPs", AreaKindFlightPlan);
    for (int i = 0; i <= 23; ++i) {
        const std::string key = "target_" + std::to_string(i);
        const std::vector<double> v = Values(ini, key);
        if (v.size() < 4) {
            continue;
        }
        // The type is checked before the entry can be skipped, so an unusable code ends the import
        // even at a position of all zeros.
        const std::optional<std::int32_t> type = TypeCode(v[3]);
        if (!type) {
            mission.What = MissionAreas::Outcome::Failed;
            mission.Error = "The type code of " + key + " is not a 32-bit number.";
            mission.Groups.Clear();
            return mission;
        }
        // A steerpoint is dropped for its position only when all three coordinates are zero; for
        // threats and lines a single zero is enough.
        if ((v[0] == 0 && v[1] == 0 && v[2] == 0) || *type == -1) {
            continue;
        }
        FlightPlanPoint point;
        // North comes first in the entry, so X takes the second value: 327998 feet east is 100 km.
        // The vertical value counts down, so -20000 becomes an altitude of 20000 feet.
        point.X = v[1] / MissionFeetPerKm;
        point.Y = v[0] / MissionFeetPerKm;
        point.Alt = -v[2];
        point.PointType = *type <= 9 ? PointTypeNav : PointTypeTarget;
        steerpoints.FlightPlanPoints.Add(point);
    }
    if (!steerpoints.FlightPlanPoints.Empty()) {
        AreaBoundingBox(steerpoints);
        AreaGroup group = MissionGroup("STPs");
        group.Areas.Add(std::move(steerpoints));
        mission.Groups.Add(std::move(group));
    }

    // Pre-planned threats: north, east, vertical (not used), radius (feet).
    for (int i = 0; i <= 14; ++i) {
        const std::string index = std::to_string(i);
        const std::vector<double> v = Values(ini, "ppt_" + index);
        if (v.size() < 4 || v[0] == 0 || v[1] == 0 || v[3] == 0) {
            continue;
        }
        AreaGroup group = MissionGroup("PPT_" + index);
        AreaRecord icon = MissionArea(title + "_PPT_" + index + " Icon", AreaKindIcon);
        icon.IconIndex = 3;
        icon.X = v[1] / MissionFeetPerKm;
        icon.Y = v[0] / MissionFeetPerKm;
        // Copied before icon is moved away, so the circle shares its centre, colour and
        // visibility; a radius of 60761.1549 feet becomes 10 nautical miles.
        AreaRecord circle = icon;
        circle.Name = title + "_PPT_" + index + " Circle";
        circle.Kind = AreaKindCircle;
        circle.Radius = v[3] / MissionFeetPerNm;
        AreaBoundingBox(icon);
        AreaBoundingBox(circle);
        group.Areas.Add(std::move(icon));
        group.Areas.Add(std::move(circle));
        mission.Groups.Add(std::move(group));
    }

    // Lines: blocks of five entries, each north and east; one flight plan per block with a usable entry.
    std::optional<AreaGroup> lines;
    for (int j = 1; j <= 4; ++j) {
        AreaRecord plan = MissionArea(title + "_Line " + std::to_string(j), AreaKindFlightPlan);
        plan.ShowWaypointAlt = false;
        // Block 1 covers entries 0 to 4 and block 4 entries 15 to 19. A skipped entry leaves no
        // gap: its neighbours become consecutive points.
        for (int i = 5 * (j - 1); i <= 5 * j - 1; ++i) {
            const std::vector<double> v = Values(ini, "lineSTPT_" + std::to_string(i));
            if (v.size() < 2 || v[0] == 0 || v[1] == 0) {
                continue;
            }
            FlightPlanPoint point;
            point.X = v[1] / MissionFeetPerKm;
            point.Y = v[0] / MissionFeetPerKm;
            point.PointType = PointTypeNav;
            plan.FlightPlanPoints.Add(point);
        }
        if (plan.FlightPlanPoints.Empty()) {
            continue;
        }
        // Made with the first plan that has points, so a mission without lines gets no empty
        // group. Plans keep their block's number: with block 1 empty the first is "_Line 2".
        if (!lines) {
            lines = MissionGroup("STP Lines");
        }
        AreaBoundingBox(plan);
        lines->Areas.Add(std::move(plan));
    }
    if (lines) {
        mission.Groups.Add(std::move(*lines));
    }
    return mission;
}

void AppendMissionAreas(AreaModel& model, const MissionAreas& mission)
{
    // The folder goes in first because the groups need its index. What is not looked at here, so
    // the caller must have found it to be Read.
    const auto folder = static_cast<std::int32_t>(model.AreaFolders.Add(mission.Folder));
    for (AreaGroup group : mission.Groups) {
        group.FolderIndex = folder;
        model.AreaGroups.Add(std::move(group));
    }
}
