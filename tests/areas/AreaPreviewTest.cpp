// The area under edit on the map, through the map view's full and overlay redraws on the recording
// surface: pens, markers and labels of the preview, the highlighted lines, the culling, and the order of
// the static map, the moving layers and the highlights.
#include "display/areas/AreaPreview.h"
#include "display/mapview/MapView.h"
#include "display/mapview/RecordingSurface.h"
#include "tests/areas/AreaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr double T = 15;
constexpr std::int32_t AreaColour = 0x123456;
constexpr std::int32_t PlotColour = 0x0000FE;

// One plot, drawn as a short line from its position (surface twips) in its own colour.
struct OnePlot : PlotLayer {
    double X = 100 * T;
    double Y = 100 * T;
    void RepositAllPlots(DrawSurface& s, const MapViewport&) override
    {
        s.ForeColor = PlotColour;
        s.Line(X, Y, X + T, Y + T);
    }
    void DrawAIPlots(DrawSurface&, const MapViewport&) override {}
    void CalculateAndDrawPlotHistories(DrawSurface&, const MapViewport&) override {}
};

// A theater of 1000 km on a 600 x 400 pixel surface at zoom 1, centred on (500, 500) km, which lies at
// (4500, 3000) twips; one km is one pixel.
struct Fixture {
    SettingsRecord Settings;
    AreaModel Areas;
    AreaPreview Preview{Areas};
    OnePlot Plot;
    MapView Map{std::make_unique<RecordingSurface>(600 * T, 400 * T)};
    RecordingSurface& Surface = static_cast<RecordingSurface&>(Map.Surface());

    Fixture()
    {
        ShowAreasOnTheater(Map, Settings, Areas, Preview);
        Settings.ShowAreaNames = false;
        Map.Data.Plots = &Plot;
        Map.BullsVisible = false;
        Preview.State.EditorOpen = true;
        Areas.TempArea = NewAreaRecord();
        Areas.TempArea.Color = AreaColour;
    }

    std::vector<DrawOp> AreaOps(DrawOpKind kind) const
    {
        std::vector<DrawOp> ops;
        for (const DrawOp& op : Surface.OfKind(kind)) {
            if (op.ForeColor == AreaColour) {
                ops.push_back(op);
            }
        }
        return ops;
    }

    // The place of the first operation of a kind (and colour, when given); Ops.size() when there is none.
    std::size_t Place(DrawOpKind kind, std::int32_t colour = -1) const
    {
        const auto& ops = Surface.Ops;
        const auto it = std::find_if(ops.begin(), ops.end(), [&](const DrawOp& op) {
            return op.Kind == kind && (colour == -1 || op.ForeColor == colour);
        });
        return static_cast<std::size_t>(it - ops.begin());
    }
};

FlightPlanPoint Point(double x, double y, double alt, std::int16_t type)
{
    return FlightPlanPoint{x, y, alt, type};
}

} // namespace

TEST(AreaPreview, FlightPlanMarkersPensAndAltitudeLabels)
{
    Fixture f;
    AreaRecord& fp = f.Areas.TempArea;
    fp.Kind = AreaKindFlightPlan;
    fp.FlightPlanPoints.Add(Point(500, 500, 1000, PointTypeNav));
    fp.FlightPlanPoints.Add(Point(510, 500, 2000.4, PointTypeIP));
    fp.FlightPlanPoints.Add(Point(520, 500, 3000.6, PointTypeTarget));
    fp.FlightPlanPoints.Add(Point(530, 500, 4000, 9));
    f.Preview.State.SelectedPoint = 2;
    f.Map.DrawMap();

    // Three legs in the 1-pixel pen, then the markers: Nav 1, IP 5, Target 1 pixel wide.
    const std::vector<DrawOp> lines = f.AreaOps(DrawOpKind::Line);
    ASSERT_EQ(lines.size(), 3u + 4u + 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(lines[k].DrawWidth, 1) << "leg " << k;
    }
    for (std::size_t k = 3; k < 7; ++k) {
        EXPECT_EQ(lines[k].DrawWidth, 5) << "IP stroke " << k;
    }
    for (std::size_t k = 7; k < 10; ++k) {
        EXPECT_EQ(lines[k].DrawWidth, 1) << "target stroke " << k;
    }
    const std::vector<DrawOp> nav = f.AreaOps(DrawOpKind::Circle);
    ASSERT_EQ(nav.size(), 1u);
    EXPECT_EQ(nav[0].DrawWidth, 1);
    EXPECT_EQ(nav[0].Radius, 8 * T);

    // The altitudes 8 pixels right of and below a Nav or IP point, 12 beside a Target, and beside a point
    // without a marker as far as the marker before it.
    const std::vector<DrawOp> labels = f.AreaOps(DrawOpKind::Print);
    ASSERT_EQ(labels.size(), 4u);
    const double expected[][3] = {{4500 + 8 * T, 3000 + 8 * T, 1000},
                                  {4650 + 8 * T, 3000 + 8 * T, 2000},
                                  {4800 + 12 * T, 3000 + 12 * T, 3001},
                                  {4950 + 12 * T, 3000 + 12 * T, 4000}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(labels[k].X1, expected[k][0]) << k;
        EXPECT_EQ(labels[k].Y1, expected[k][1]) << k;
        EXPECT_EQ(labels[k].Text, std::to_string(static_cast<int>(expected[k][2]))) << k;
        EXPECT_EQ(labels[k].Font.Name, "OCR A Extended") << k;
    }
    EXPECT_EQ(f.Surface.DrawWidth, 1);
    // The box is taken afresh by the preview.
    EXPECT_EQ(fp.Bounds, (BoundingBox{485, 485, 545, 515}));
}

TEST(AreaPreview, RegionIsPartOfTheStaticMapAndItsHighlightsComeAfterTheMovingLayers)
{
    Fixture f;
    AreaRecord& region = f.Areas.TempArea;
    region.Lines.Add(AreaLine{500, 500, 510, 490});
    region.Lines.Add(AreaLine{510, 490, 520, 500});
    region.Name = "Zone";
    f.Settings.ShowAreaNames = true;
    f.Preview.State.HighlightedLines = {2, 7};
    f.Map.DrawMap();

    // The lines of the preview, then the snapshot, then the plot, then the one highlight that names a line.
    const std::vector<DrawOp> lines = f.AreaOps(DrawOpKind::Line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].X1, 4500);
    EXPECT_EQ(lines[0].Y1, 3000);
    EXPECT_EQ(lines[0].X2, 4650);
    EXPECT_EQ(lines[0].Y2, 3150);
    EXPECT_EQ(lines[0].DrawWidth, 1);
    EXPECT_EQ(lines[1].DrawWidth, 1);
    EXPECT_EQ(lines[2].DrawWidth, 5);
    EXPECT_EQ(lines[2].X1, 4650);
    EXPECT_EQ(lines[2].X2, 4800);
    EXPECT_TRUE(f.AreaOps(DrawOpKind::Polygon).empty());
    const std::size_t capture = f.Place(DrawOpKind::Capture);
    const std::size_t plot = f.Place(DrawOpKind::Line, PlotColour);
    EXPECT_LT(f.Place(DrawOpKind::Line, AreaColour), capture);
    EXPECT_LT(capture, plot);
    EXPECT_EQ(f.Surface.Ops.back().DrawWidth, 5);
    EXPECT_EQ(f.Surface.Ops.back().ForeColor, AreaColour);
    EXPECT_EQ(f.Surface.DrawWidth, 1);
    // The name centred on the box (500..520 x 490..500 km): 4 characters of 8 pixels, 16 high.
    const std::vector<DrawOp> names = f.AreaOps(DrawOpKind::Print);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].Text, "Zone");
    EXPECT_EQ(names[0].X1, 4650 - 2 * 8 * T);
    EXPECT_EQ(names[0].Y1, 3075 - 8 * T);
}

TEST(AreaPreview, AnOverlayRedrawShowsThePlotWhereItIsNowWithTheHighlightsOnTop)
{
    Fixture f;
    f.Areas.TempArea.Lines.Add(AreaLine{500, 500, 510, 490});
    f.Preview.State.HighlightedLines = {1};
    f.Map.DrawMap();
    f.Surface.Ops.clear();

    // The plot moves while the area is being edited.
    f.Plot.X = 200 * T;
    f.Plot.Y = 150 * T;
    f.Map.RedrawOverlay();
    const std::vector<DrawOp>& ops = f.Surface.Ops;
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].Kind, DrawOpKind::PaintImage);
    EXPECT_EQ(ops[1].ForeColor, PlotColour);
    EXPECT_EQ(ops[1].X1, 200 * T);
    EXPECT_EQ(ops[1].Y1, 150 * T);
    EXPECT_EQ(ops[2].ForeColor, AreaColour);
    EXPECT_EQ(ops[2].DrawWidth, 5);
}

TEST(AreaPreview, AnAreaOutsideTheViewLeavesNothingBehind)
{
    Fixture f;
    f.Areas.TempArea.Kind = AreaKindCircle;
    f.Areas.TempArea.X = 500;
    f.Areas.TempArea.Y = 500;
    f.Areas.TempArea.Radius = 10;
    f.Map.DrawMap();
    ASSERT_EQ(f.AreaOps(DrawOpKind::Circle).size(), 1u);
    EXPECT_NEAR(f.AreaOps(DrawOpKind::Circle)[0].Radius, T * 10 * 1.852, 1e-9);

    // Moved far out of the view: the next redraw draws no preview, and the overlay paints only the map's
    // own snapshot of that redraw.
    f.Areas.TempArea.X = 2000;
    f.Surface.Ops.clear();
    f.Map.DrawMap();
    EXPECT_TRUE(f.AreaOps(DrawOpKind::Circle).empty());
    f.Surface.Ops.clear();
    f.Map.RedrawOverlay();
    EXPECT_EQ(f.Surface.OfKind(DrawOpKind::PaintImage).size(), 1u);
    EXPECT_EQ(f.Surface.Ops.front().Kind, DrawOpKind::PaintImage);
    EXPECT_TRUE(f.AreaOps(DrawOpKind::Circle).empty());

    // A box that only touches the view's edge is drawn: the view ends at 800 km in x, an icon's box
    // reaches 20 km around it.
    f.Areas.TempArea.Kind = AreaKindIcon;
    f.Areas.TempArea.X = 820;
    f.Surface.Ops.clear();
    f.Map.DrawMap();
    EXPECT_EQ(f.Areas.TempArea.Bounds.MinX, 800);
    EXPECT_FALSE(f.AreaOps(DrawOpKind::Circle).empty());
}

TEST(AreaPreview, NothingWhileTheEditorIsClosedOrFilling)
{
    for (const bool open : {false, true}) {
        Fixture f;
        f.Areas.TempArea.Lines.Add(AreaLine{500, 500, 510, 490});
        f.Preview.State.HighlightedLines = {1};
        f.Preview.State.EditorOpen = open;
        f.Preview.State.Populating = open;
        f.Map.DrawMap();
        // Filling: the highlights of the lines still stand, the preview waits for the end of the filling.
        EXPECT_EQ(f.AreaOps(DrawOpKind::Line).size(), open ? 1u : 0u) << open;
    }
}

TEST(AreaPreview, NamesOfCirclesAndIconsAndTheTextOfATextArea)
{
    struct Case {
        std::int16_t Kind;
        double X;
        double Y;
        const char* Text;
    };
    // The anchor at (500, 500) km = (4500, 3000) twips; names of 4 characters are 32 pixels wide.
    const Case cases[] = {
        {AreaKindCircle, 4500 - 16 * T, 3000, "Name"},
        {AreaKindIcon, 4500 - 16 * T, 3000 + 15 * T, "Name"},
        {AreaKindText, 4500, 3000, "Free text"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Settings.ShowAreaNames = true;
        AreaRecord& a = f.Areas.TempArea;
        a.Kind = c.Kind;
        a.Name = "Name";
        a.Text = "Free text";
        a.X = 500;
        a.Y = 500;
        a.Radius = 1;
        f.Map.DrawMap();
        const std::vector<DrawOp> prints = f.AreaOps(DrawOpKind::Print);
        ASSERT_EQ(prints.size(), 1u) << c.Kind;
        EXPECT_EQ(prints[0].X1, c.X) << c.Kind;
        EXPECT_EQ(prints[0].Y1, c.Y) << c.Kind;
        EXPECT_EQ(prints[0].Text, c.Text) << c.Kind;
    }
}
