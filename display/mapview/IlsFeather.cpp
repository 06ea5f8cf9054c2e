/*
 * Draws an approach aid in stages, each needing the one before: the dotted centre line, the
 * outline built on its rounded end point, and the label hung on one of the outline's side points.
 * An outline that cannot be formed ends the drawing after the first stage, label included.
 */
#include "display/mapview/IlsFeather.h"

#include "common/NumberText.h"
#include "display/mapview/MapPrimitives.h"
#include "display/mapview/MapViewport.h"
#include "display/radio/MapNumeric.h"

#include <cmath>

namespace {

// Below this size the radius divisor counts as zero: the outline would lie at infinity.
constexpr double DivisorEpsilon = 1e-9;

} // namespace

void DrawILSFeather(DrawSurface& surface, double resolution, const IlsLabelStyle& style, double x, double y,
                    double heading, double distance, const std::string& runwayText, const std::string& frequencyText,
                    bool boxed, double angle, double tailAngle)
{
    const double tx = surface.TwipsPerPixelX();
    const double ty = surface.TwipsPerPixelY();
    // Turns the heading into a bearing clockwise from up: heading 0 (east) gives 90, so the sine
    // moves x to the right; heading 90 gives 0, and y shrinks because it grows downwards.
    double b = 90 - heading;
    const double lengthPx = distance * resolution * FeetPerNm / FeetPerKm;
    const double xa = RoundHalfEven(x + tx * lengthPx * std::sin(RadiansPerDegree * b));
    const double ya = RoundHalfEven(y - ty * lengthPx * std::cos(RadiansPerDegree * b));

    surface.DrawStyle = PenStyle::Dot;
    surface.Line(x, y, xa, ya);
    surface.DrawStyle = PenStyle::Solid;

    const double dx = xa - x;
    const double dy = ya - y;
    const double l = std::sqrt(dx * dx + dy * dy);
    const double a = angle / 2 * RadiansPerDegree;
    const double t = tailAngle * RadiansPerDegree;
    const double tanT = std::tan(t);
    // Both values are divisors further down.
    if (tanT == 0 || l == 0) {
        return;
    }
    // A side of length r reaches r * cos(a) along the centre line and r * sin(a) away from it. The
    // back edge adds r * sin(a) / tan(t) beyond the line's end, so l = r * (cos(a) - sin(a) /
    // tan(t)). With angle 4 and tail angle 45 the divisor is about 0.964 and r about 1.037 * l,
    // which puts the side points past the notch.
    const double divisor = std::cos(a) - std::sin(a) / tanT;
    if (std::fabs(divisor) < DivisorEpsilon || !std::isfinite(divisor)) {
        return;
    }
    const double r = l / divisor;
    const double ux = dx / l;
    const double uy = dy / l;
    // Turned clockwise on the screen (y down) by a: the side point at bearing b + angle / 2.
    const double plusX = x + r * (ux * std::cos(a) - uy * std::sin(a));
    const double plusY = y + r * (ux * std::sin(a) + uy * std::cos(a));
    const double minusX = x + r * (ux * std::cos(a) + uy * std::sin(a));
    const double minusY = y + r * (-ux * std::sin(a) + uy * std::cos(a));

    PolygonBuffer& pp = surface.PolygonPoints;
    pp[0] = {TwipsToPixel(x, tx), TwipsToPixel(y, ty)};
    pp[1] = {TwipsToPixel(plusX, tx), TwipsToPixel(plusY, ty)};
    pp[2] = {TwipsToPixel(xa, tx), TwipsToPixel(ya, ty)};
    pp[3] = {TwipsToPixel(minusX, tx), TwipsToPixel(minusY, ty)};
    pp[4] = pp[0];
    surface.Polygon(pp.data(), 5);

    if (!style.DrawLabels) {
        return;
    }
    // The font must be set before measuring, because the text extents follow the surface's current
    // font.
    ApplyFont(surface, style.Font, style.Color);
    const std::string t1 = " " + runwayText + " ";
    const std::string t2 = " " + frequencyText + " ";
    const double w1 = surface.TextWidth(t1);
    const double h1 = surface.TextHeight(t1);
    const double w2 = surface.TextWidth(t2);
    const double h2 = surface.TextHeight(t2);
    const double w = GreaterVar(w1, w2);
    const double gx = 10 * tx;
    const double gy = 10 * ty;

    // fmod keeps the sign: heading 180 gives -90, which becomes 270.
    b = std::fmod(b, 360.0);
    if (b < 0) {
        b += 360;
    }
    // The quadrant picks the side point and the way the label grows from it: h is 1 for right, v
    // is 1 for down. At bearing 45 that is pp[1], the lower right side, with the label to its
    // right and below.
    const PixelPoint* anchor = &pp[1];
    double h = 1;
    double v = 1;
    if (b < 90) {
        anchor = &pp[1];
    } else if (b < 180) {
        anchor = &pp[3];
        v = -1;
    } else if (b < 270) {
        anchor = &pp[1];
        h = -1;
        v = -1;
    } else {
        anchor = &pp[3];
        h = -1;
    }
    const double ax = anchor->X * tx;
    const double ay = anchor->Y * ty;
    // Print works downwards from the top, so a label above its anchor starts higher by the gap and
    // both line heights.
    const double top = v > 0 ? ay + gy : ay - gy - h1 - h2;
    const double cx = ax + h * (gx + w / 2);
    surface.CurrentX = cx - w1 / 2;
    surface.CurrentY = top;
    surface.Print(t1);
    // Print has moved the text position, so both coordinates are set again to centre the second
    // line.
    surface.CurrentX = cx - w2 / 2;
    surface.CurrentY = top + h1;
    surface.Print(t2);
    surface.Line(ax, ay, ax + h * gx, ay + v * gy);
    if (boxed) {
        surface.Box(ax + h * gx, ay + v * gy, ax + h * (gx + w), ay + v * (gy + h1 + h2), false);
    }
}
