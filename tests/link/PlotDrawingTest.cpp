/*
 * Checks what the plot drawer puts on a surface for hostile and friendly AI plots, for clients
 * with their labels, speed vectors and history dots, and for the AI trail. Each test fills the
 * link's lists, which the drawer reads at drawing time, calls one drawing method on a recording
 * surface and compares the recorded operations in twips. Settings and list entries changed between
 * two calls show in the next one without a new drawer. The surface keeps adding to its operations,
 * so a test that draws repeatedly has to clear them before each further drawing.
 */
#include "display/link/PlotDrawing.h"
#include "display/mapview/RecordingSurface.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979;

// A 100 km theater seen whole at zoom 1 on a 100 x 100 pixel surface: 1 km is 1 pixel (15 twips), and the
// picture frame's (x, v) lands on twips (15x, 15v).
class PlotDrawingTest : public ::testing::Test {
protected:
    // The surface is 1500 twips, or 100 pixels, each way and the view is centred on its middle. AI
    // plots and trail points count their second coordinate downwards, so 30 lands at 30 x 15 =
    // 450. Client positions count kilometres northwards, so y = 60 lands at (100 - 60) x 15 = 600.
    PlotDrawingTest() : drawer(link, settings), surface(1500, 1500)
    {
        view.Size = 100;
        view.Resolution = 1;
        view.ViewCenterX = 750;
        view.ViewCenterY = 750;
    }

    // Adds a client at (x, y) whose first history point is the previous position, from which the
    // speed vector takes its direction. The list is one-based, so the index Count() is the entry
    // just added, and the reference lets a test change that entry in place.
    ClientPlot& AddClient(double x, double y, std::int16_t speed, double lastX, double lastY)
    {
        ClientPlot c;
        c.ID = c.SlotId = 7;
        c.Name = "Viper";
        c.DisplayName = "Airplane 7";
        c.X = x;
        c.Y = y;
        c.Speed = speed;
        c.Color = 0x00AA00;
        c.History.Add({lastX, lastY});
        c.PrevPos = "0001.0000001.000";
        link.Clients.Add(c);
        return link.Clients[link.Clients.Count()];
    }

    // The drawer is built from the two members above it, and members are constructed in the order
    // of declaration, so both have to stay declared before it.
    LinkData link;
    SettingsRecord settings;
    PlotDrawer drawer;
    RecordingSurface surface;
    MapViewport view;
};

TEST_F(PlotDrawingTest, HostilePlotIsAChevronWithValueAndNameLeftOfIt)
{
    // The last value selects the shape: 1 gives the chevron, while 0 in the next test gives the
    // arc.
    link.AIPlots.Add(AIPlot{"ABC11     ", 0, 0, 250, 40, 30, 1});
    drawer.DrawAIPlots(surface, view);
    const double sx = 600;
    const double sy = 450;
    const auto lines = surface.OfKind(DrawOpKind::Line);
    ASSERT_EQ(lines.size(), 2u);
    // The apex lies 60 twips, 4 pixels, above the plot and the two feet lie 4 pixels below it, 4
    // pixels to either side.
    EXPECT_EQ(lines[0].X1, sx);
    EXPECT_EQ(lines[0].Y1, sy - 60);
    EXPECT_EQ(lines[0].X2, sx - 60);
    EXPECT_EQ(lines[0].Y2, sy + 60);
    EXPECT_EQ(lines[1].X1, sx + 60);
    EXPECT_EQ(lines[1].Y1, sy + 60);
    EXPECT_EQ(lines[1].X2, sx);
    EXPECT_EQ(lines[1].Y2, sy - 60);
    EXPECT_EQ(lines[0].ForeColor, settings.AIColor);
    EXPECT_EQ(lines[0].DrawWidth, 1);
    const auto texts = surface.OfKind(DrawOpKind::Print);
    ASSERT_EQ(texts.size(), 2u);
    const double charW = RecordingSurface::CharWidthPx * 15.0;
    const double lineH = RecordingSurface::LineHeightPx * 15.0;
    EXPECT_EQ(texts[0].Text, "250");
    // The value ends 285 twips, 19 pixels, left of the plot, so its start moves left by one cell
    // width for each of its three characters.
    EXPECT_EQ(texts[0].X1, sx - 285 - 3 * charW);
    EXPECT_EQ(texts[0].Y1, sy - lineH / 2);
    EXPECT_EQ(texts[1].Text, "ABC11     ");
    EXPECT_EQ(texts[1].X1, texts[0].X1); // starts where the value starts
    EXPECT_EQ(texts[1].Y1, texts[0].Y1 + lineH);
    EXPECT_EQ(texts[0].Font.Name, "MS Sans Serif");
    EXPECT_EQ(texts[0].ForeColor, settings.AIColor);
}

// The names switch works under the labels switch: with labels off neither text appears, even with
// names on. A value below 100 is padded to three digits, so 50 reads "050".
TEST_F(PlotDrawingTest, FriendlyPlotIsAnArcOpenBelowAndLabelsFollowTheSwitches)
{
    const struct {
        bool Labels;
        bool Names;
        std::vector<std::string> Texts;
    } cases[] = {{true, true, {"050", "F1        "}}, {true, false, {"050"}}, {false, true, {}}};
    for (const auto& c : cases) {
        link.AIPlots.Clear();
        link.AIPlots.Add(AIPlot{"F1        ", 0, 0, 50, 40, 30, 0});
        settings.AILabelsVisible = c.Labels;
        settings.ShowAINames = c.Names;
        surface.Ops.clear();
        drawer.DrawAIPlots(surface, view);
        const auto arcs = surface.OfKind(DrawOpKind::Arc);
        ASSERT_EQ(arcs.size(), 1u);
        EXPECT_EQ(arcs[0].X1, 600);
        EXPECT_EQ(arcs[0].Y1, 450);
        EXPECT_EQ(arcs[0].Radius, 60);
        // Angles run counter-clockwise from the right, so 335 to 205 degrees covers 230 degrees
        // through the top. The gap from 205 to 335 is centred on 270, straight down.
        EXPECT_NEAR(arcs[0].StartRad, 335 * Pi / 180, 1e-12);
        EXPECT_NEAR(arcs[0].EndRad, 205 * Pi / 180, 1e-12);
        EXPECT_FALSE(arcs[0].StartRadius || arcs[0].EndRadius);
        EXPECT_EQ(arcs[0].ForeColor, settings.AIColorFriends);
        EXPECT_TRUE(surface.OfKind(DrawOpKind::Line).empty());
        std::vector<std::string> texts;
        for (const DrawOp& t : surface.OfKind(DrawOpKind::Print)) {
            texts.push_back(t.Text);
            EXPECT_EQ(t.ForeColor, settings.AIColorFriends);
        }
        EXPECT_EQ(texts, c.Texts) << c.Labels << c.Names;
    }
}

// The vector is a tenth of the speed in pixels, along the line from the last history point to the
// position. Speed 300 after a move from (50, 49) to (50, 50) gives 30 pixels up; speed 200 to the
// north-east gives 20 pixels, about 14.1 along each axis.
TEST_F(PlotDrawingTest, SpeedVectorPointsAlongTheLastMove)
{
    const struct {
        double LastX;
        double LastY;
        std::int16_t Speed;
        double Dx; // pixels right
        double Dy; // pixels down
    } cases[] = {
        {50, 49, 300, 0, -30},                                    // moved north: straight up
        {49, 50, 300, 30, 0},                                     // east
        {51, 50, 300, -30, 0},                                    // west
        {50, 51, 300, 0, 30},                                     // south
        {49, 49, 200, 20 / std::sqrt(2.0), -20 / std::sqrt(2.0)}, // north-east
        {49, 50, 0, 0, 0},                                        // no speed: no visible line
    };
    for (const auto& c : cases) {
        link.Clients.Clear();
        surface.Ops.clear();
        AddClient(50, 50, c.Speed, c.LastX, c.LastY);
        drawer.RepositAllPlots(surface, view);
        const auto lines = surface.OfKind(DrawOpKind::Line);
        // A speed of 0 still records a line, from the plot to itself, so the count is one in each
        // case.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].X1, 750);
        EXPECT_EQ(lines[0].Y1, 750);
        EXPECT_NEAR((lines[0].X2 - 750) / 15, c.Dx, 1e-4) << c.LastX << "," << c.LastY;
        EXPECT_NEAR((lines[0].Y2 - 750) / 15, c.Dy, 1e-4) << c.LastX << "," << c.LastY;
        EXPECT_EQ(lines[0].ForeColor, 0x00AA00);
    }
}

TEST_F(PlotDrawingTest, ClientCircleLabelsAndHistoryDots)
{
    ClientPlot& c = AddClient(50, 60, 360, 50, 59);
    c.Alt = 25;
    // Slot 1 holds the point from AddClient and slot i then gets x = 10 + i, so a dot's x tells
    // which slot it came from: slots 5 to 10 are drawn at 15 to 20 km.
    for (int i = 2; i <= 10; ++i) {
        c.History.Add({10.0 + i, 10.0});
    }
    drawer.RepositAllPlots(surface, view);
    const auto circles = surface.OfKind(DrawOpKind::Circle);
    ASSERT_EQ(circles.size(), 1u + 6u);
    EXPECT_EQ(circles[0].X1, 750);
    EXPECT_EQ(circles[0].Y1, 600); // 60 km north of the south edge
    EXPECT_EQ(circles[0].Radius, 60);
    for (std::size_t k = 1; k <= 6; ++k) { // history slots 5..10
        EXPECT_EQ(circles[k].X1, (10.0 + 4 + k) * 15);
        EXPECT_EQ(circles[k].Y1, 90 * 15);
        EXPECT_EQ(circles[k].Radius, 15);
    }
    const auto texts = surface.OfKind(DrawOpKind::Print);
    ASSERT_EQ(texts.size(), 5u);
    const std::vector<std::string> expected = {"7", "Viper", "Airplane 7", "025", "360"};
    const double lineH = RecordingSurface::LineHeightPx * 15.0;
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(texts[k].Text, expected[k]);
        // The labels are right-aligned: whatever its length, each ends 210 twips, 14 pixels, left
        // of the plot's centre.
        EXPECT_EQ(texts[k].X1 + expected[k].size() * RecordingSurface::CharWidthPx * 15.0, 750 - 210);
        // Five lines are centred on the plot, so the first starts two and a half line heights
        // above it.
        EXPECT_EQ(texts[k].Y1, 600 - 2.5 * lineH + static_cast<double>(k) * lineH);
    }

    const struct {
        bool All;
        std::size_t Points;
        std::size_t Dots;
    } histories[] = {{false, 10, 6}, {true, 10, 10}, {false, 4, 4}};
    // Without ShowAllHistory at most the last six points are drawn; with fewer, all of them are.
    // The expected count has one circle more, for the plot's own symbol.
    for (const auto& h : histories) {
        c.ShowAllHistory = h.All;
        c.History.Resize(h.Points);
        surface.Ops.clear();
        drawer.RepositAllPlots(surface, view);
        EXPECT_EQ(surface.OfKind(DrawOpKind::Circle).size(), 1 + h.Dots) << h.All << h.Points;
    }
}

TEST_F(PlotDrawingTest, HiddenAndUnplacedClients)
{
    ClientPlot& c = AddClient(0, 60, 300, 50, 59);
    c.History.Add({20, 20});
    drawer.RepositAllPlots(surface, view);
    // At x = 0: no symbol, labels or vector, but its history (the (50, 59) and (20, 20) dots).
    EXPECT_EQ(surface.OfKind(DrawOpKind::Circle).size(), 2u);
    EXPECT_TRUE(surface.OfKind(DrawOpKind::Print).empty());
    EXPECT_TRUE(surface.OfKind(DrawOpKind::Line).empty());

    const struct {
        bool Visible;
        bool RealVisible;
        std::int16_t SlotId;
    } hidden[] = {{false, true, 7}, {true, false, 7}, {true, true, 0}};
    // Each row breaks one condition. The client still has x = 0, so its history dots are all it
    // would draw, and an empty surface shows that hiding takes those away too.
    for (const auto& h : hidden) {
        c.Visible = h.Visible;
        c.SlotId = h.SlotId;
        settings.RealVisible = h.RealVisible;
        surface.Ops.clear();
        drawer.RepositAllPlots(surface, view);
        EXPECT_TRUE(surface.Ops.empty());
    }
}

TEST_F(PlotDrawingTest, TrailDotsSitUpAndLeftOfTheirPositions)
{
    link.AITrail.Add(TrailPoint{40, 30, 1, 255});
    link.AITrail.Add(TrailPoint{10, 10, 2, FriendlyTrailColor});
    drawer.CalculateAndDrawPlotHistories(surface, view);
    const auto dots = surface.OfKind(DrawOpKind::Circle);
    ASSERT_EQ(dots.size(), 2u);
    // The point (40, 30) lies at (600, 450) twips and its dot at (540, 390). The colour comes from
    // the trail point itself, not from the settings.
    EXPECT_EQ(dots[0].X1, 600 - 60); // 4 pixels left and up
    EXPECT_EQ(dots[0].Y1, 450 - 60);
    EXPECT_EQ(dots[0].Radius, 15);
    EXPECT_EQ(dots[0].ForeColor, 255);
    EXPECT_EQ(dots[1].ForeColor, FriendlyTrailColor);
    settings.ShowHistory = false;
    surface.Ops.clear();
    drawer.CalculateAndDrawPlotHistories(surface, view);
    EXPECT_TRUE(surface.Ops.empty());
}

} // namespace
