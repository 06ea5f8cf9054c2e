/*
 * Draws the map's static layers by turning map positions in kilometres into surface twips through
 * the viewport. The area layer filters by folder, group, area and view box, then hands each
 * remaining area to a drawing routine that branches on its kind; the airfield layer does the same
 * for TACAN and ILS. Colour, font and pen width are state of the surface that stays set from one
 * step to the next, so each routine sets what it needs before its strokes. The flight-plan marker
 * size is likewise passed by reference from area to area.
 */
#include "display/mapview/MapLayers.h"

#include "common/NumberText.h"
#include "display/mapview/AreaSymbols.h"
#include "display/mapview/IlsFeather.h"
#include "display/mapview/MapPrimitives.h"
#include "display/radio/MapNumeric.h"

#include <cmath>

namespace {

struct ScreenPoint {
    double X = 0;
    double Y = 0;
};

// The screen position of a map point rounded to whole twips, as single objects are placed.
ScreenPoint Rounded(const MapViewport& view, const DrawSurface& s, double x, double y)
{
    return {RoundHalfEven(view.MapToSurfaceX(x, s.Width())), RoundHalfEven(view.MapToSurfaceY(y, s.Height()))};
}

// Each node draws one line to its neighbour a degree up in latitude and one to its neighbour a
// degree up in longitude. The lines therefore reach one degree past the last node: latitudes 33 to
// 35 draw up to 36.
void GridLines(DrawSurface& surface, const MapViewport& view, double latFrom, double latTo, double lonFrom,
               double lonTo)
{
    // Written as a negated "less than" so that a NaN span is refused too, since a comparison with
    // NaN is false. A span of 399 still passes and gives 400 nodes on that axis.
    if (!(latTo - latFrom < MaxGridNodesPerAxis) || !(lonTo - lonFrom < MaxGridNodesPerAxis)) {
        return;
    }
    const double w = surface.Width();
    const double h = surface.Height();
    auto toScreen = [&](double lat, double lon, double& sx, double& sy) {
        double east = 0;
        double north = 0;
        // The projection works in feet from the theater's origin, while the viewport takes
        // kilometres.
        LatLonToFeet(lat, lon, view.Lat0, view.Lon0, east, north);
        sx = view.MapToSurfaceX(east / FeetPerKm, w);
        sy = view.MapToSurfaceY(north / FeetPerKm, h);
    };
    for (double lat = latFrom; lat <= latTo; lat += 1) {
        for (double lon = lonFrom; lon <= lonTo; lon += 1) {
            double px = 0;
            double py = 0;
            double qx = 0;
            double qy = 0;
            double rx = 0;
            double ry = 0;
            toScreen(lat, lon, px, py);
            toScreen(lat + 1, lon, qx, qy);
            toScreen(lat, lon + 1, rx, ry);
            surface.Line(px, py, qx, qy);
            surface.Line(px, py, rx, ry);
        }
    }
}

void PrintAt(DrawSurface& surface, double x, double y, const std::string& text)
{
    surface.CurrentX = x;
    surface.CurrentY = y;
    surface.Print(text);
}

// A text of several lines (CR LF, LF or CR ends a line), one line under the other, the first at (x, y).
void PrintLines(DrawSurface& surface, double x, double y, const std::string& text)
{
    // Y is set once and X for every line: Print itself moves down a line, but the left edge has to
    // be restored.
    surface.CurrentY = y;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find_first_of("\r\n", start);
        surface.CurrentX = x;
        surface.Print(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return;
        }
        // CR LF counts as one line end. In "A\r\nB" the end is found at 1 and the next line starts
        // at 3; with a lone LF it would start at 2. A text that ends in a line break prints one
        // more, empty line.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

// A region's or flight plan's name, centred on its bounding box. The preview takes the box's edges to
// whole twips first.
void BoxName(DrawSurface& surface, const MapViewport& view, const SettingsRecord& settings, const AreaRecord& area,
             const AreaPreviewMarks* preview)
{
    // The colour -1 leaves the foreground alone, so the name appears in the area's own colour.
    ApplyFont(surface, settings.AreaNameFont, -1);
    const double w = surface.Width();
    const double h = surface.Height();
    auto edge = [preview](double twips) { return preview != nullptr ? RoundHalfEven(twips) : twips; };
    const double x1 = edge(view.MapToSurfaceX(area.Bounds.MinX, w));
    const double y1 = edge(view.MapToSurfaceY(area.Bounds.MinY, h));
    const double x2 = edge(view.MapToSurfaceX(area.Bounds.MaxX, w));
    const double y2 = edge(view.MapToSurfaceY(area.Bounds.MaxY, h));
    // The midpoint is the same whichever edge is the larger, so it does not matter that Y runs
    // downwards on the surface and upwards on the map.
    const double cx = x1 + (x2 - x1) / 2;
    const double cy = y1 + (y2 - y1) / 2;
    PrintAt(surface, RoundHalfEven(cx - surface.TextWidth(area.Name) / 2),
            RoundHalfEven(cy - surface.TextHeight(area.Name) / 2), area.Name);
}

void DrawFlightPlan(DrawSurface& surface, const MapViewport& view, const SettingsRecord& settings,
                    const AreaRecord& area, double& markerSize, const AreaPreviewMarks* preview)
{
    const auto& points = area.FlightPlanPoints;
    // Joins each point to the next, so three points give two legs and a plan of one point or none
    // gives no leg. The legs come before the markers, which are drawn over them.
    for (std::size_t k = 1; k < points.Count(); ++k) {
        const ScreenPoint a = Rounded(view, surface, points[k].X, points[k].Y);
        const ScreenPoint b = Rounded(view, surface, points[k + 1].X, points[k + 1].Y);
        surface.Line(a.X, a.Y, b.X, b.Y);
    }
    for (std::size_t k = 1; k <= points.Count(); ++k) {
        const FlightPlanPoint& point = points[k];
        if (preview != nullptr) {
            surface.DrawWidth = k == preview->SelectedPoint ? 5 : 1;
        }
        const ScreenPoint c = Rounded(view, surface, point.X, point.Y);
        // Copies, because the symbol strokes take the centre by reference and round it in place.
        // It is already whole here, so all strokes of one marker share the same centre.
        double cx = c.X;
        double cy = c.Y;
        switch (point.PointType) {
        case PointTypeNav:
            DrawSymbolCircle(surface, 8, cx, cy, false, 0, 0);
            markerSize = 8;
            break;
        case PointTypeIP:
            // Four strokes form a square of 16 pixels a side round the point.
            DrawSymbolLine(surface, -8, 8, 8, 8, cx, cy, false, false);
            DrawSymbolLine(surface, -8, -8, 8, -8, cx, cy, false, false);
            DrawSymbolLine(surface, -8, 8, -8, -8, cx, cy, false, false);
            DrawSymbolLine(surface, 8, -8, 8, 8, cx, cy, false, false);
            markerSize = 8;
            break;
        case PointTypeTarget:
            // A triangle with its tip 8 pixels above the point and its base 4 pixels below it.
            DrawSymbolLine(surface, -8, 4, 0, -8, cx, cy, false, false);
            DrawSymbolLine(surface, 0, -8, 8, 4, cx, cy, false, false);
            DrawSymbolLine(surface, 8, 4, -8, 4, cx, cy, false, false);
            markerSize = 12;
            break;
        default:
            break;
        }
        if (area.ShowWaypointAlt) {
            ApplyFont(surface, area.WaypointAltFont, -1);
            // Puts the altitude right of and below the point by the marker size in pixels: 12 at
            // 15 twips per pixel is 180 twips each way.
            PrintAt(surface, cx + markerSize * surface.TwipsPerPixelX(), cy + markerSize * surface.TwipsPerPixelY(),
                    FormatNumberDot(point.Alt, "0"));
        }
    }
    // The last point may have been the selected one, so the pen goes back to 1 pixel before
    // anything else is drawn.
    if (preview != nullptr) {
        surface.DrawWidth = 1;
    }
    if (settings.ShowAreaNames && points.Count() > 0) {
        BoxName(surface, view, settings, area, preview);
    }
}

void DrawTacan(DrawSurface& surface, const MapViewport& view, const SettingsRecord& settings,
               const AirfieldRecord& field)
{
    const double tppx = surface.TwipsPerPixelX();
    const double tppy = surface.TwipsPerPixelY();
    const ScreenPoint t = Rounded(view, surface, field.TacanX, field.TacanY);
    if (settings.DrawTacanRangeVisible) {
        surface.ForeColor = settings.AirfTacanRangeCol;
        // The range is in nautical miles and Resolution in pixels per kilometre, so the product is
        // a radius in twips that grows with the zoom.
        surface.Circle(t.X, t.Y, RoundHalfEven(tppx * field.TacanRange * view.Resolution * KmPerNm));
    }
    if (settings.DrawTacanIconVisible) {
        surface.ForeColor = settings.AirfTacanCol;
        surface.FillColor = settings.AirfTacanCol;
        double cx = t.X;
        double cy = t.Y;
        DrawAreaSymbol(surface, static_cast<std::int16_t>(settings.AirfTacanIco), cx, cy);
    }
    if (!settings.DrawTacanLabels) {
        return;
    }
    double sx = 0;
    double sy = 0;
    // The signs choose the side of the label: 0 is above left, 1 above right, 2 below left, 3
    // below right. With another value no label is drawn.
    switch (settings.TacanLabelPosition) {
    case 0:
        sx = -1;
        sy = -1;
        break;
    case 1:
        sx = 1;
        sy = -1;
        break;
    case 2:
        sx = -1;
        sy = 1;
        break;
    case 3:
        sx = 1;
        sy = 1;
        break;
    default:
        return;
    }
    ApplyFont(surface, settings.TacanLabelFont, settings.TacanLabelColor);
    const std::string l1 = " " + field.Name + " ";
    const std::string l2 = " " + field.Tacan + field.TacanBand + " ";
    const std::string l3 = " U: " + field.Uhf + " - V: " + field.Vhf + " ";
    const double w1 = surface.TextWidth(l1);
    const double w2 = surface.TextWidth(l2);
    const double w3 = surface.TextWidth(l3);
    const double h1 = surface.TextHeight(l1);
    const double h2 = surface.TextHeight(l2);
    const double h3 = surface.TextHeight(l3);
    const double wmax = Greatest3Var(w1, w2, w3);
    const double dx = 15 * tppx;
    const double dy = 15 * tppy;
    // The centre line of the text block, on which each of the three lines is centred. With the
    // widest line at 1200 twips and a gap of 225 on the right, the column lies 825 from the icon
    // and the block reaches from 225 to 1425.
    const double column = t.X + sx * (wmax / 2 + dx);
    double y1 = t.Y + dy;
    if (sy < 0) {
        // Above the icon the block has to end at the gap, so its full height is taken off as well.
        y1 = t.Y - dy - h1 - h2 - h3;
    }
    PrintAt(surface, column - w1 / 2, y1, l1);
    PrintAt(surface, column - w2 / 2, y1 + h1, l2);
    PrintAt(surface, column - w3 / 2, y1 + h1 + h2, l3);
    surface.Line(t.X, t.Y, t.X + sx * dx, t.Y + sy * dy);
    if (settings.DrawTacanLabelsBoxed) {
        // Starts at the corner where the pointer line ends and encloses the gap-to-width span used
        // for the column.
        surface.Box(t.X + sx * dx, t.Y + sy * dy, t.X + sx * (wmax + dx), t.Y + sy * (dy + h1 + h2 + h3), false);
    }
}

} // namespace

void DrawGrid(DrawSurface& surface, const MapViewport& view, const SettingsRecord& settings)
{
    if (!settings.ShowGrid) {
        return;
    }
    double latMax = 0;
    double lonMax = 0;
    // Converts the theater's far corner, Size kilometres along both axes from the origin, to find
    // where the grid has to end.
    FeetToLatLon(view.Size * FeetPerKm, view.Size * FeetPerKm, view.Lat0, view.Lon0, latMax, lonMax);
    const double lat0 = std::floor(view.Lat0);
    const double lon0 = std::floor(view.Lon0);
    const double lat1 = std::floor(latMax);
    const double lon1 = std::floor(lonMax);
    if (settings.ShowGridSec) {
        surface.ForeColor = settings.GridSecColor;
        surface.DrawWidth = 1;
        // The half-degree lines go first, with the thinner pen, so that the whole-degree lines lie
        // over them. A theater from latitude 33.4 to 42.7 gets nodes 33.5 to 42.5 here and 33 to
        // 42 below.
        GridLines(surface, view, lat0 + 0.5, lat1 + 0.5, lon0 + 0.5, lon1 + 0.5);
    }
    surface.ForeColor = settings.GridPrimColor;
    surface.DrawWidth = 2;
    GridLines(surface, view, lat0, lat1, lon0, lon1);
}

void DrawBullseyeMarker(DrawSurface& surface, double x, double y, std::int32_t color)
{
    surface.ForeColor = color;
    const double tppx = surface.TwipsPerPixelX();
    for (int r : {3, 6, 9}) {
        surface.Circle(x, y, r * tppx);
    }
}

BoundingBox ComputeViewBounds(const MapViewport& view, double w, double h)
{
    BoundingBox b;
    // The view centre is in unzoomed twips, so half the surface is divided by the zoom before the
    // change to kilometres. With w 12000, Resolution 2, centre 6000 and 15 twips per pixel, X runs
    // from 200 to 600.
    b.MinX = (view.ViewCenterX - w / (2 * view.Resolution)) / view.TwipsPerPixelX;
    b.MaxX = (view.ViewCenterX + w / (2 * view.Resolution)) / view.TwipsPerPixelX;
    // Map Y counts upwards and the surface downwards, so the lower surface edge gives the minimum.
    b.MinY = view.Size - (view.ViewCenterY + h / (2 * view.Resolution)) / view.TwipsPerPixelY;
    b.MaxY = view.Size - (view.ViewCenterY - h / (2 * view.Resolution)) / view.TwipsPerPixelY;
    return b;
}

bool AreaInView(const BoundingBox& area, const BoundingBox& view)
{
    auto within = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
    // The last case catches an area that spans the whole view: 0 to 100 against a view of 40 to 60
    // has neither edge inside.
    const bool inX = within(area.MinX, view.MinX, view.MaxX) || within(area.MaxX, view.MinX, view.MaxX) ||
                     (area.MinX <= view.MinX && area.MaxX >= view.MaxX);
    const bool inY = within(area.MinY, view.MinY, view.MaxY) || within(area.MaxY, view.MinY, view.MaxY) ||
                     (area.MinY <= view.MinY && area.MaxY >= view.MaxY);
    return inX && inY;
}

void DrawArea(DrawSurface& surface, const MapViewport& view, const SettingsRecord& settings, const AreaRecord& area,
              double& markerSize, const AreaPreviewMarks* preview)
{
    const double tppx = surface.TwipsPerPixelX();
    const double tppy = surface.TwipsPerPixelY();
    surface.ForeColor = area.Color;
    surface.FillColor = area.Color;
    switch (area.Kind) {
    case AreaKindRegion:
        for (const AreaLine& line : area.Lines) {
            const ScreenPoint a = Rounded(view, surface, line.X1, line.Y1);
            const ScreenPoint b = Rounded(view, surface, line.X2, line.Y2);
            if (preview != nullptr) {
                surface.Line(a.X, a.Y, b.X, b.Y);
                continue;
            }
            // Stored regions go out as two-point polygons in whole pixels. This overwrites the
            // first two entries of the surface's shared point table.
            surface.PolygonPoints[0] = {TwipsToPixel(a.X, tppx), TwipsToPixel(a.Y, tppy)};
            surface.PolygonPoints[1] = {TwipsToPixel(b.X, tppx), TwipsToPixel(b.Y, tppy)};
            surface.Polygon(surface.PolygonPoints.data(), 2);
        }
        if (preview != nullptr) {
            surface.DrawWidth = 1;
        }
        if (settings.ShowAreaNames && area.Lines.Count() > 0) {
            BoxName(surface, view, settings, area, preview);
        }
        break;
    case AreaKindCircle: {
        const ScreenPoint c = Rounded(view, surface, area.X, area.Y);
        // Ten nautical miles at Resolution 2 and 15 twips per pixel give about 555.6 twips, drawn
        // as 556 for a stored area and unrounded in the preview.
        const double radius = tppx * view.Resolution * area.Radius * KmPerNm;
        surface.Circle(c.X, c.Y, preview != nullptr ? radius : RoundHalfEven(radius));
        if (settings.ShowAreaNames) {
            ApplyFont(surface, settings.AreaNameFont, -1);
            PrintAt(surface, RoundHalfEven(c.X - surface.TextWidth(area.Name) / 2), RoundHalfEven(c.Y), area.Name);
        }
        break;
    }
    case AreaKindIcon: {
        const ScreenPoint c = Rounded(view, surface, area.X, area.Y);
        double cx = c.X;
        double cy = c.Y;
        DrawAreaSymbol(surface, area.IconIndex, cx, cy);
        if (settings.ShowAreaNames) {
            ApplyFont(surface, settings.AreaNameFont, -1);
            // The name starts 15 pixels below the icon's centre, so that it does not cover the
            // middle of the symbol.
            PrintAt(surface, RoundHalfEven(cx - surface.TextWidth(area.Name) / 2), RoundHalfEven(cy + 15 * tppy),
                    area.Name);
        }
        break;
    }
    case AreaKindText: {
        // The text is the area's content, not its name, so it is drawn whatever ShowAreaNames
        // says.
        ApplyFont(surface, area.TextFont, -1);
        const ScreenPoint c = Rounded(view, surface, area.X, area.Y);
        PrintLines(surface, c.X, c.Y, area.Text);
        break;
    }
    case AreaKindFlightPlan:
        DrawFlightPlan(surface, view, settings, area, markerSize, preview);
        break;
    default:
        break;
    }
}

void DrawAreaLayer(DrawSurface& surface, const MapViewport& view, const SettingsRecord& settings,
                   const OneBasedList<AreaFolder>& folders, const OneBasedList<AreaGroup>& groups,
                   const BoundingBox& viewBounds)
{
    // The size of the last flight-plan marker: where a point has no marker of its own, its altitude
    // stands that far off.
    double markerSize = 0;
    for (const AreaGroup& group : groups) {
        // The index is tested before it is used on the 1-based list: with three folders, 0,
        // negative values and 4 skip the group. A group must hold exactly FlagTrue, while any
        // non-zero value shows a folder.
        if (group.Visible != FlagTrue || group.FolderIndex < 1 ||
            static_cast<std::size_t>(group.FolderIndex) > folders.Count() ||
            folders[static_cast<std::size_t>(group.FolderIndex)].Visible == 0) {
            continue;
        }
        for (const AreaRecord& area : group.Areas) {
            if (area.Visible != FlagTrue || area.BeingEdited || !AreaInView(area.Bounds, viewBounds)) {
                continue;
            }
            DrawArea(surface, view, settings, area, markerSize);
        }
    }
}

void DrawAirfieldLayer(DrawSurface& surface, const MapViewport& view, const SettingsRecord& settings,
                       const OneBasedList<AirfieldRecord>& airfields)
{
    IlsLabelStyle style;
    style.DrawLabels = settings.DrawIlsLabels;
    style.Font = settings.IlsLabelFont;
    style.Color = settings.IlsLabelColor;
    for (const AirfieldRecord& field : airfields) {
        if (!field.Vis || !HasPosition(field)) {
            continue;
        }
        if (field.TacanVis) {
            DrawTacan(surface, view, settings, field);
        }
        for (std::size_t k = 0; k < RunwayEndCount; ++k) {
            // A runway end with the designation "-" is skipped outright; one with "-" as its ILS
            // is still drawn when AirfShowAllIls is set.
            if (!field.IlsVis[k] || field.IlsDes[k] == "-") {
                continue;
            }
            if (field.Ils[k] == "-" && !settings.AirfShowAllIls) {
                continue;
            }
            const ScreenPoint end = Rounded(view, surface, field.IlsR[k].X, field.IlsR[k].Y);
            surface.ForeColor = settings.AirfIlsCol[k];
            DrawILSFeather(surface, view.Resolution, style, end.X, end.Y, field.IlsDrawHeading[k], settings.AirfIlsDist,
                           "Rnw: " + field.IlsDes[k], "(" + field.Ils[k] + ")", settings.DrawIlsLabelsBoxed,
                           settings.AirfIlsAngle, settings.AirfIlsTailAngle);
        }
    }
}
