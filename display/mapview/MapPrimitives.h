// The strokes through which the map's symbols and labels reach the surface. Sizes of a symbol (offsets
// from its centre, radii) are screen pixels, so a symbol keeps its size at every zoom; centres are
// surface twips.
#pragma once

#include "display/mapview/DrawSurface.h"

#include <cstdint>

// Puts font on the surface and, unless color is -1, makes color the foreground colour.
void ApplyFont(DrawSurface& surface, const FontSpec& font, std::int32_t color);

// Rounds the centre in place to whole twips, then draws a line between the two pixel offsets from it; with
// box the rectangle with those opposite corners instead, filled in the foreground colour when fill is also
// set (fill alone is ignored).
void DrawSymbolLine(DrawSurface& surface, double x1, double y1, double x2, double y2, double& centreX, double& centreY,
                    bool box, bool fill);

// Rounds the centre in place, then draws a circle of radius pixels (scaled by the horizontal twips per
// pixel on both axes), or, unless both angles are exactly 0, an arc from startAngle to endAngle degrees
// (anticlockwise from the right); a negative angle counts by its size and adds the radius to that end.
// The fill style is solid while drawing when fill is set and transparent afterwards in every case.
void DrawSymbolCircle(DrawSurface& surface, double radius, double& centreX, double& centreY, bool fill,
                      float startAngle, float endAngle);

// A closed polygon through count points of the surface's PolygonPoints from first on, each a pixel offset
// from the centre's whole pixel. Outside 0 <= first, 1 <= count, first + count <= 100 nothing is drawn.
// The fill style is transparent afterwards.
void DrawSymbolPolygon(DrawSurface& surface, double centreX, double centreY, int count, int first, bool fill);

// A surface position in twips to a whole pixel (halves to even), kept within the 32-bit range.
std::int32_t TwipsToPixel(double twips, double twipsPerPixel);
