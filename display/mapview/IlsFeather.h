// The approach aid of one runway end with an ILS: a dotted centre line along the approach course, a slim
// five-point outline that opens from the runway end and ends in a notched tail, and a two-line label.
#pragma once

#include "display/mapview/DrawSurface.h"

#include <string>

inline constexpr double FeetPerNm = 6076.11549;

// What the label part reads of the display settings.
struct IlsLabelStyle {
    bool DrawLabels = true;
    FontSpec Font{"Verdana", 10.0f};
    std::int32_t Color = 0; // -1 keeps the foreground colour
};

// x, y: the runway end in surface twips (whole); heading: the centre line's direction in degrees (0 east,
// 90 north, anticlockwise); distance: its length in nautical miles; angle: the full opening angle and
// tailAngle the angle between each back edge and the centre line, degrees; resolution: the zoom. Draws
// in the surface's foreground colour; the vertices in whole pixels are left in PolygonPoints 0..4. When
// the outline cannot be formed (tail angle 0, tail angle equal to half the opening angle, or a centre
// line of no length) only the centre line is drawn.
void DrawILSFeather(DrawSurface& surface, double resolution, const IlsLabelStyle& style, double x, double y,
                    double heading, double distance, const std::string& runwayText, const std::string& frequencyText,
                    bool boxed, double angle, double tailAngle);
