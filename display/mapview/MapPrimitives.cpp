/*
 * Converts symbol strokes given in pixel offsets into calls on the surface, most of which take
 * twips; polygons go out in whole pixels. The line and circle strokes round the caller's centre in
 * place, so the strokes of one symbol share it. The filled shapes set the fill style for their own
 * call and leave it transparent.
 */
#include "display/mapview/MapPrimitives.h"

#include "common/NumberText.h"

#include <cmath>
#include <limits>

namespace {

// Adds in 64 bits and clamps, because a centre already at the 32-bit limit would overflow with an
// offset: 2147483647 + 5 stays 2147483647.
std::int32_t SaturatedSum(std::int32_t a, std::int32_t b)
{
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (sum < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(sum);
}

} // namespace

std::int32_t TwipsToPixel(double twips, double twipsPerPixel)
{
    return RoundToInt32(twips / twipsPerPixel);
}

void ApplyFont(DrawSurface& surface, const FontSpec& font, std::int32_t color)
{
    surface.Font = font;
    if (color != -1) {
        surface.ForeColor = color;
    }
}

void DrawSymbolLine(DrawSurface& surface, double x1, double y1, double x2, double y2, double& centreX, double& centreY,
                    bool box, bool fill)
{
    // A centre of 1000.4 becomes 1000 for the caller too; an offset of -8 at 15 twips per pixel
    // then lands on 880.
    centreX = RoundHalfEven(centreX);
    centreY = RoundHalfEven(centreY);
    const double tx = surface.TwipsPerPixelX();
    const double ty = surface.TwipsPerPixelY();
    const double ax = centreX + tx * x1;
    const double ay = centreY + ty * y1;
    const double bx = centreX + tx * x2;
    const double by = centreY + ty * y2;
    if (!box) {
        surface.Line(ax, ay, bx, by);
    } else {
        surface.Box(ax, ay, bx, by, fill);
    }
}

void DrawSymbolCircle(DrawSurface& surface, double radius, double& centreX, double& centreY, bool fill,
                      float startAngle, float endAngle)
{
    const float pi = 4.0f * std::atan(1.0f);
    centreX = RoundHalfEven(centreX);
    centreY = RoundHalfEven(centreY);
    surface.Fill = fill ? FillStyle::Solid : FillStyle::Transparent;
    const double r = surface.TwipsPerPixelX() * radius;
    if (startAngle == 0 && endAngle == 0) {
        surface.Circle(centreX, centreY, r);
    } else {
        // The sign is read before fabs drops it: -90 to 180 draws from pi/2 to pi with a radius at
        // the start. An angle of 0 has no sign to give, so that end gets no radius.
        const bool startRadius = startAngle < 0;
        const bool endRadius = endAngle < 0;
        const float start = std::fabs(startAngle) * pi / 180.0f;
        const float end = std::fabs(endAngle) * pi / 180.0f;
        surface.Arc(centreX, centreY, r, start, end, startRadius, endRadius);
    }
    surface.Fill = FillStyle::Transparent;
}

void DrawSymbolPolygon(DrawSurface& surface, double centreX, double centreY, int count, int first, bool fill)
{
    // Keeps the reads inside the shared table: first 98 with count 3 makes 101 and is refused.
    if (first < 0 || count < 1 || first + count > PolygonPointCount) {
        surface.Fill = FillStyle::Transparent;
        return;
    }
    surface.Fill = fill ? FillStyle::Solid : FillStyle::Transparent;
    const std::int32_t cx = TwipsToPixel(centreX, surface.TwipsPerPixelX());
    const std::int32_t cy = TwipsToPixel(centreY, surface.TwipsPerPixelY());
    // The sums go into a local array, so the offsets in the table stay usable for another centre.
    PixelPoint points[PolygonPointCount];
    for (int i = 0; i < count; ++i) {
        const PixelPoint& offset = surface.PolygonPoints[static_cast<std::size_t>(first + i)];
        points[i] = {SaturatedSum(cx, offset.X), SaturatedSum(cy, offset.Y)};
    }
    surface.Polygon(points, count);
    surface.Fill = FillStyle::Transparent;
}
