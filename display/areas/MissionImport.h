// A simulator mission briefing (an ini file) made into areas: one folder named after the mission's title
// with a group "STPs" (the steerpoints as one flight plan), a group "PPT_i" (an icon and a circle) per
// pre-planned threat, and a group "STP Lines" with up to four flight plans from the line entries.
#pragma once

#include "common/IniDocument.h"
#include "display/areas/AreaModel.h"

#include <string>

// Feet per map km and per nautical mile in a mission file.
inline constexpr double MissionFeetPerKm = 3279.98;
inline constexpr double MissionFeetPerNm = 6076.11549;

struct MissionAreas {
    enum class Outcome {
        Read,    // Folder and Groups hold the mission (the groups name folder 0 until appended)
        NoTitle, // [MISSION] title is empty: not a mission file
        Failed,  // a value cannot be used; Error says which
    };
    Outcome What = Outcome::Read;
    AreaFolder Folder;
    OneBasedList<AreaGroup> Groups;
    std::string Error;
};

// Reads the whole mission from ini. Nothing of the mission is kept unless every entry could be read.
MissionAreas ReadMissionAreas(const IniDocument& ini);

// Appends the mission's folder last and its groups after the existing ones, each group in that folder.
void AppendMissionAreas(AreaModel& model, const MissionAreas& mission);
