/*
 * Draws the link's clients, AI plots and trail onto a surface, reading the lists and settings
 * without changing them. Clients are stored in km north and go through the MapToSurface
 * conversions, while AI plots and trail dots are stored in km south of the north edge and go
 * through the PictureToSurface ones; mixing the two would misplace them. The drawing helpers leave
 * their font, pen width and colour set on the surface, so each drawing routine sets what it needs
 * first.
 */
#include "display/link/PlotDrawing.h"

#include "common/NumberText.h"

#include <cmath>

namespace {

constexpr double PlotRadius = 60;
constexpr double ClientLabelGap = 210;
constexpr double AILabelGap = 285;
constexpr double TrailOffset = 60;
constexpr double Pi = 3.14159265358979;

void UseLabelFont(DrawSurface& s, const FontSpec& font)
{
    s.Font.Name = font.Name;
    s.Font.Size = font.Size;
    s.Font.Bold = font.Bold;
    s.Font.Italic = font.Italic;
}

} // namespace

FontSpec DefaultPlotLabelFont()
{
    return FontSpec{"MS Sans Serif", 8.0f};
}

void DrawHistoryDot(DrawSurface& surface, double x, double y, std::int32_t color)
{
    // Sets the surface's width and colour, which stay in force for whatever is drawn next.
    surface.DrawWidth = 1;
    surface.ForeColor = color;
    surface.Circle(static_cast<float>(x), static_cast<float>(y), 15);
}

void SpeedVector(float dx, float dy, float speed, float& vx, float& vy)
{
    // The vector is a tenth of the speed long and points along (dx, dy). For dx 3, dy 4 and speed
    // 450 the length is 45, m is 0.75 and t is 1.25, giving vy 36 and vx 27.
    const float length = speed / 10.0f;
    if (dy != 0) {
        const float m = dx / dy;
        const float t = std::sqrt(m * m + 1.0f);
        vy = dy > 0 ? length / t : -length / t;
        vx = vy * m;
    } else {
        // Handled apart to avoid dividing by zero. With no movement at all, the vector points to
        // positive x.
        vy = 0;
        vx = dx >= 0 ? length : -length;
    }
}

void PlotDrawer::RepositAllPlots(DrawSurface& surface, const MapViewport& view)
{
    for (std::size_t i = 1; i <= link_.Clients.Count(); ++i) {
        if (link_.Clients[i].SlotId != 0) {
            RepositPlot(surface, view, i);
        }
    }
}

void PlotDrawer::RepositPlot(DrawSurface& surface, const MapViewport& view, std::size_t index)
{
    // Index 0 and indexes past the list are ignored, so a cleared selection can be passed in.
    if (index != 0 && index <= link_.Clients.Count() && link_.Clients[index].Visible && settings_.RealVisible) {
        DrawClientPlot(surface, view, index);
    }
}

void PlotDrawer::DrawClientPlot(DrawSurface& s, const MapViewport& view, std::size_t index)
{
    const ClientPlot& c = link_.Clients[index];
    const double w = s.Width();
    const double h = s.Height();
    UseLabelFont(s, PlotLabelFont);
    s.DrawWidth = 1;
    s.ForeColor = c.Color;
    // A zero in either coordinate is taken as no position yet, which skips the symbol, label and
    // vector but not the history below.
    if (c.X != 0 && c.Y != 0) {
        const double sx = view.MapToSurfaceX(c.X, w);
        const double sy = view.MapToSurfaceY(c.Y, h);
        s.Circle(sx, sy, PlotRadius);
        if (settings_.RealLabelsVisible) {
            const std::string lines[5] = {FormatNumberDot(c.SlotId, "0"), c.Name, c.DisplayName,
                                          FormatNumberDot(c.Alt, "000"), FormatNumberDot(c.Speed, "0")};
            double total = 0;
            for (const std::string& line : lines) {
                total += s.TextHeight(line);
            }
            // The five lines are centred on the plot as a block and right-aligned, ending
            // ClientLabelGap to its left.
            double y = sy - total / 2;
            for (const std::string& line : lines) {
                s.CurrentX = sx - s.TextWidth(line) - ClientLabelGap;
                s.CurrentY = y;
                s.Print(line);
                y += s.TextHeight(line);
            }
        }
        // The compared text is a previous position of zero, as stored by a client's first fix;
        // there is no direction to draw from it.
        if (!c.PrevPos.empty() && c.PrevPos != "0000.0000000.000") {
            const HistoryPoint& last = c.History[c.History.Count()];
            float vx = 0;
            float vy = 0;
            SpeedVector(static_cast<float>(c.X - last.X), static_cast<float>(c.Y - last.Y), static_cast<float>(c.Speed),
                        vx, vy);
            // The vector is in pixels and is scaled to surface units. Its y part is subtracted
            // because north is up while surface y grows downward.
            s.Line(sx, sy, sx + vx * s.TwipsPerPixelX(), sy - vy * s.TwipsPerPixelY());
        }
    }
    if (settings_.ShowHistory) {
        const std::size_t last = c.History.Count();
        std::size_t first = 1;
        if (!c.ShowAllHistory && last > 6) {
            // The last six points unless all are wanted: with 10 stored, points 5 to 10 are drawn.
            first = last - 5;
        }
        for (std::size_t i = first; i <= last; ++i) {
            const HistoryPoint& p = c.History[i];
            // Skips the placeholder that the first fix puts into the history.
            if (p.X == 0 || p.Y == 0) {
                continue;
            }
            DrawHistoryDot(s, view.MapToSurfaceX(p.X, w), view.MapToSurfaceY(p.Y, h), c.Color);
        }
    }
}

void PlotDrawer::DrawAIPlots(DrawSurface& surface, const MapViewport& view)
{
    for (std::size_t i = 1; i <= link_.AIPlots.Count(); ++i) {
        // The position is passed separately from the index, so DrawAIPlot places the symbol by its
        // arguments and takes the rest from the list.
        DrawAIPlot(surface, view, i, link_.AIPlots[i].MapX, link_.AIPlots[i].MapY);
    }
}

void PlotDrawer::DrawAIPlot(DrawSurface& s, const MapViewport& view, std::size_t index, float mapX, float mapY)
{
    const AIPlot& a = link_.AIPlots[index];
    UseLabelFont(s, PlotLabelFont);
    s.DrawWidth = 1;
    s.ForeColor = settings_.AIColor;
    const double sx = view.PictureToSurfaceX(mapX, s.Width());
    const double sy = view.PictureToSurfaceY(mapY, s.Height());
    std::string valueText;
    double w1 = 0;
    double h1 = 0;
    double w2 = 0;
    if (settings_.AILabelsVisible) {
        valueText = FormatNumberDot(a.Value, "000");
        w1 = RoundHalfEven(s.TextWidth(valueText));
        h1 = RoundHalfEven(s.TextHeight(valueText));
        w2 = RoundHalfEven(s.TextWidth(a.Name));
    }
    if (a.Hostile == 0) {
        s.ForeColor = settings_.AIColorFriends;
        s.Arc(sx, sy, PlotRadius, 335 * Pi / 180, 205 * Pi / 180, false, false);
    } else if (a.Hostile == 1) {
        // Two strokes from a shared apex above the plot down to its lower left and lower right.
        s.Line(sx, sy - PlotRadius, sx - PlotRadius, sy + PlotRadius);
        s.Line(sx + PlotRadius, sy + PlotRadius, sx, sy - PlotRadius);
    }
    if (settings_.AILabelsVisible) {
        const double y = sy - RoundHalfEven(h1 / 2);
        s.CurrentX = sx - AILabelGap - s.TextWidth(valueText);
        s.CurrentY = y;
        s.Print(valueText);
        if (settings_.ShowAINames) {
            // w2 is the rounded width of the same name, so the last two terms nearly cancel and
            // the name starts at about the left edge of the value above it.
            s.CurrentX = sx - AILabelGap - w1 + w2 - s.TextWidth(a.Name);
            s.CurrentY = y + h1;
            s.Print(a.Name);
        }
    }
}

void PlotDrawer::CalculateAndDrawPlotHistories(DrawSurface& surface, const MapViewport& view)
{
    // Only draws: the dots are aged and added by IncreasePlotHistories when an AI report arrives,
    // so repainting does not shorten the trail.
    if (!settings_.ShowHistory) {
        return;
    }
    for (const TrailPoint& p : link_.AITrail) {
        const double sx = view.PictureToSurfaceX(p.X, surface.Width());
        const double sy = view.PictureToSurfaceY(p.Y, surface.Height());
        DrawHistoryDot(surface, sx - TrailOffset, sy - TrailOffset, p.Color);
    }
}
