// Areas files (versions 3 and 2) and area exchange files made byte by byte from the documented layouts,
// for tests of the program's readers and writer. It shares nothing with the program's own codec, so the
// two check each other. Every flag is written as given (0 and -1 are what the program writes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AreasFileFont {
    std::string Name;
    float Size = 8.0f;
    double SizeV2 = 8.0; // a version-2 file stores the text font's size as a 64-bit float
    std::int16_t Bold = 0;
    std::int16_t Italic = 0;
    std::int16_t Strikethru = 0; // not in a version-2 file
    std::int16_t Underline = 0;  // not in a version-2 file
};

struct AreasFileLine {
    double X1 = 0;
    double Y1 = 0;
    double X2 = 0;
    double Y2 = 0;
};

struct AreasFilePoint {
    std::int16_t PointType = 1;
    double X = 0;
    double Y = 0;
    double Alt = 0; // not in a version-2 file
};

struct AreasFileArea {
    std::string Name;
    std::vector<AreasFileLine> Lines;
    std::vector<AreasFilePoint> Points;
    AreasFileFont WaypointAltFont; // not in a version-2 file
    double X = 0;
    double Y = 0;
    std::int16_t Reserved1 = 0;
    std::int16_t ShowWaypointAlt = 0;
    std::int32_t Color = 0;
    std::int16_t IconIndex = 1;
    double Radius = 0;
    std::int16_t Kind = 1;
    std::int16_t Visible = -1;
    std::int16_t Reserved2 = 0;
    std::int16_t Reserved3 = 0;
    std::string Text;
    AreasFileFont TextFont;
    double MinX = 0;
    double MaxX = 0;
    double MinY = 0;
    double MaxY = 0;
};

struct AreasFileGroup {
    std::string Name;
    std::int16_t Visible = -1;
    std::vector<AreasFileArea> Areas;
    std::int32_t FolderIndex = 1; // not in a version-2 file
};

struct AreasFileFolder {
    std::string Name;
    std::int16_t Visible = -1;
};

class AreasFileWriter {
public:
    // A text field: the text cut to 100 bytes and filled up with blanks.
    static std::string Text100(const std::string& text);
    // "Area File v3", the groups, the folders.
    static std::string V3(const std::vector<AreasFileGroup>& groups, const std::vector<AreasFileFolder>& folders);
    // "Area File v2" and the groups; no folders, no folder indexes, no waypoint altitude font, no
    // altitudes, the text font without strikethrough and underline and with a 64-bit size.
    static std::string V2(const std::vector<AreasFileGroup>& groups);
    // "Area Export File v3": the layout of V3 with the waypoint altitude font before the points.
    static std::string Exchange(const std::vector<AreasFileGroup>& groups, const std::vector<AreasFileFolder>& folders);
    // Any header followed by the groups and folders of version 3.
    static std::string WithHeader(const std::string& header, const std::vector<AreasFileGroup>& groups,
                                  const std::vector<AreasFileFolder>& folders);
};

// Areas of every kind with every field set to a value of its own (names, texts, fonts, flags, lines,
// points, box), for round trips: a region, a circle, an icon, a text and a flight plan.
std::vector<AreasFileArea> EveryKindOfArea();
