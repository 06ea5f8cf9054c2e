// The strokes, symbols, approach cones and the static layers, checked on the recording surface.
#include "display/mapview/AreaSymbols.h"
#include "display/mapview/IlsFeather.h"
#include "display/mapview/MapLayers.h"
#include "display/mapview/MapPrimitives.h"
#include "display/mapview/RecordingSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Twips per pixel: surface coordinates are in twips, while symbol shapes and polygon points are in
// pixels.
constexpr double T = 15;

std::size_t Count(const RecordingSurface& s, DrawOpKind kind)
{
    return s.OfKind(kind).size();
}

// The centre is passed by reference and comes back rounded to whole twips, so a caller sees its
// own variables change. The offsets are pixels: -3 and 3 round 1000 give 1000 - 45 = 955 and 1000
// + 45 = 1045.
TEST(MapPrimitives, SymbolLineRoundsTheCentreInPlace)
{
    RecordingSurface s(9000, 6000);
    double cx = 1000.5;
    double cy = 2000.5;
    DrawSymbolLine(s, -3, 0, 3, 0, cx, cy, false, false);
    EXPECT_EQ(cx, 1000); // halves go to the even neighbour
    EXPECT_EQ(cy, 2000);
    ASSERT_EQ(s.Ops.size(), 1u);
    EXPECT_EQ(s.Ops[0].Kind, DrawOpKind::Line);
    EXPECT_EQ(s.Ops[0].X1, 955);
    EXPECT_EQ(s.Ops[0].X2, 1045);
    EXPECT_EQ(s.Ops[0].Y1, 2000);

    struct Case {
        bool Box;
        bool Fill;
        DrawOpKind Kind;
    };
    // The fill flag counts for boxes alone; a plain line ignores it.
    const Case cases[] = {{false, false, DrawOpKind::Line},
                          {false, true, DrawOpKind::Line},
                          {true, false, DrawOpKind::Box},
                          {true, true, DrawOpKind::FilledBox}};
    for (const Case& c : cases) {
        RecordingSurface t(9000, 6000);
        DrawSymbolLine(t, -2, -2, 2, 2, cx, cy, c.Box, c.Fill);
        ASSERT_EQ(t.Ops.size(), 1u);
        EXPECT_EQ(t.Ops[0].Kind, c.Kind) << c.Box << c.Fill;
    }
}

// Angles are in degrees. Two zeros mean the full circle. A negative angle stands for its absolute
// value and also asks for the radius at that end, so 90 to -300 runs from 90 to 300 degrees with a
// radius at the end and none at the start.
TEST(MapPrimitives, SymbolCircleFullArcAndSlice)
{
    // Pi is worked out in single precision here, which is one reason why the angles are compared
    // with a tolerance.
    const double pi = 4.0f * std::atan(1.0f);
    struct Case {
        float Start;
        float End;
        bool Fill;
        DrawOpKind Kind;
        double StartRad;
        double EndRad;
        bool StartRadius;
        bool EndRadius;
    };
    const Case cases[] = {
        {0, 0, false, DrawOpKind::Circle, 0, 0, false, false},
        {0, 90, false, DrawOpKind::Arc, 0, pi / 2, false, false},
        {-120, -180, true, DrawOpKind::Arc, 2 * pi / 3, pi, true, true},
        {90, -300, false, DrawOpKind::Arc, pi / 2, 5 * pi / 3, false, true},
    };
    for (const Case& c : cases) {
        RecordingSurface s(9000, 6000);
        double cx = 1000.4;
        double cy = 2000.6;
        DrawSymbolCircle(s, 5, cx, cy, c.Fill, c.Start, c.End);
        ASSERT_EQ(s.Ops.size(), 1u);
        const DrawOp& op = s.Ops[0];
        EXPECT_EQ(op.Kind, c.Kind) << c.Start;
        // The centre is rounded to whole twips before drawing: 1000.4 becomes 1000 and 2000.6
        // becomes 2001.
        EXPECT_EQ(op.X1, 1000);
        EXPECT_EQ(op.Y1, 2001);
        EXPECT_EQ(op.Radius, 5 * T);
        EXPECT_NEAR(op.StartRad, c.StartRad, 1e-6);
        EXPECT_NEAR(op.EndRad, c.EndRad, 1e-6);
        EXPECT_EQ(op.StartRadius, c.StartRadius);
        EXPECT_EQ(op.EndRadius, c.EndRadius);
        EXPECT_EQ(op.Fill, c.Fill ? FillStyle::Solid : FillStyle::Transparent);
        EXPECT_EQ(s.Fill, FillStyle::Transparent) << "the fill style is transparent afterwards";
    }
}

// The shape comes from the surface's own point buffer, as a run given by count and first index, in
// pixels relative to the centre. The centre is rounded to a pixel first: 1000 / 15 gives 67 and
// 2000 / 15 gives 133, so the offset (1, -2) lands on (68, 131).
TEST(MapPrimitives, SymbolPolygonUsesTheCentrePixel)
{
    RecordingSurface s(9000, 6000);
    s.PolygonPoints[4] = {1, -2};
    s.PolygonPoints[5] = {-3, 4};
    DrawSymbolPolygon(s, 1000, 2000, 2, 4, true);
    ASSERT_EQ(s.Ops.size(), 1u);
    EXPECT_EQ(s.Ops[0].Points, (std::vector<PixelPoint>{{68, 131}, {64, 137}}));
    EXPECT_EQ(s.Ops[0].Fill, FillStyle::Solid);
    EXPECT_EQ(s.Fill, FillStyle::Transparent);

    struct Bad {
        int Count;
        int First;
    };
    // The buffer holds 100 points, and a run has to have at least one point and lie inside it. Two
    // points from index 99 would need index 100, and 101 points from 0 are one too many.
    for (const Bad& b : {Bad{0, 0}, Bad{1, -1}, Bad{2, 99}, Bad{101, 0}}) {
        RecordingSurface t(9000, 6000);
        // Set to solid beforehand to show that a refused run still resets the fill style.
        t.Fill = FillStyle::Solid;
        DrawSymbolPolygon(t, 1000, 2000, b.Count, b.First, true);
        EXPECT_TRUE(t.Ops.empty()) << b.Count << "," << b.First;
        EXPECT_EQ(t.Fill, FillStyle::Transparent);
    }
    RecordingSurface u(9000, 6000);
    DrawSymbolPolygon(u, 0, 0, 100, 0, false);
    EXPECT_EQ(u.Ops.size(), 1u) << "the whole buffer is one valid run";
}

// A colour of -1 means that the surface's current colour stays; the font is set in either case.
TEST(MapPrimitives, ApplyFontKeepsTheColourOnMinusOne)
{
    RecordingSurface s(9000, 6000);
    s.ForeColor = 0x123456;
    const FontSpec font{"Arial", 12, true};
    ApplyFont(s, font, -1);
    EXPECT_EQ(s.Font, font);
    EXPECT_EQ(s.ForeColor, 0x123456);
    ApplyFont(s, font, 255);
    EXPECT_EQ(s.ForeColor, 255);
}

TEST(AreaSymbols, StrokeCountsOfEverySymbol)
{
    struct Counts {
        std::size_t Lines;   // lines and rectangles
        std::size_t Circles; // circles and arcs, without the centre dot
        std::size_t Polygons;
    };
    // Row 0 is left empty so that row i belongs to symbol i. Row 12, for example, is three lines
    // and three arcs without a polygon, and row 21 is four polygons alone.
    const Counts expected[AreaSymbolCount + 1] = {
        {},         {0, 1, 0}, {2, 0, 0}, {8, 0, 0}, {6, 0, 0}, {2, 1, 0}, {6, 0, 0}, {6, 0, 0},
        {10, 0, 0}, {2, 0, 0}, {9, 0, 0}, {6, 1, 0}, {3, 3, 0}, {6, 1, 0}, {6, 1, 0}, {5, 1, 0},
        {8, 0, 0},  {8, 0, 0}, {6, 0, 0}, {3, 1, 0}, {0, 0, 1}, {0, 0, 4}, {8, 0, 0}, {1, 0, 0},
        {9, 0, 0},  {0, 1, 1}, {1, 0, 4}, {0, 0, 4}, {0, 0, 4}, {0, 0, 4}, {0, 0, 1}, {0, 1, 1},
    };
    Counts total{};
    for (int i = 1; i <= AreaSymbolCount; ++i) {
        RecordingSurface s(9000, 6000);
        double x = 3000;
        double y = 3000;
        DrawAreaSymbol(s, static_cast<std::int16_t>(i), x, y);
        ASSERT_FALSE(s.Ops.empty());
        // The centre dot is the last thing drawn for a symbol: a filled circle one pixel in
        // radius.
        const DrawOp dot = s.Ops.back();
        EXPECT_EQ(dot.Kind, DrawOpKind::Circle) << i;
        EXPECT_EQ(dot.Radius, T) << i;
        EXPECT_EQ(dot.Fill, FillStyle::Solid) << i;
        EXPECT_EQ(s.Fill, FillStyle::Transparent) << i;
        // Boxes count as lines and arcs as circles. The dot is a circle too, so one is taken off;
        // the check above has made sure that it is there.
        const Counts got{Count(s, DrawOpKind::Line) + Count(s, DrawOpKind::Box),
                         Count(s, DrawOpKind::Circle) + Count(s, DrawOpKind::Arc) - 1, Count(s, DrawOpKind::Polygon)};
        EXPECT_EQ(got.Lines, expected[i].Lines) << "symbol " << i;
        EXPECT_EQ(got.Circles, expected[i].Circles) << "symbol " << i;
        EXPECT_EQ(got.Polygons, expected[i].Polygons) << "symbol " << i;
        total.Lines += got.Lines;
        total.Circles += got.Circles;
        total.Polygons += got.Polygons;
    }
    // The sums of the table's three columns, so changing a row together with its symbol still
    // shows up here.
    EXPECT_EQ(total.Lines, 121u);
    EXPECT_EQ(total.Circles, 12u);
    EXPECT_EQ(total.Polygons, 24u);
}

// Numbers below 1 and above the last symbol are accepted: they leave out the shape but still mark
// the place.
TEST(AreaSymbols, NumbersWithoutASymbolDrawTheDotAlone)
{
    for (int i : {0, -1, 32, 35, 100}) {
        RecordingSurface s(9000, 6000);
        double x = 3000;
        double y = 3000;
        DrawAreaSymbol(s, static_cast<std::int16_t>(i), x, y);
        ASSERT_EQ(s.Ops.size(), 1u) << i;
        EXPECT_EQ(s.Ops[0].Kind, DrawOpKind::Circle);
    }
}

// The centre (3000, 1500) twips is pixel (200, 100), so a vertex at (203, 95) is 3 pixels right of
// it and 5 above.
TEST(AreaSymbols, ShapesKeepTheirPixelSizeAndOffsets)
{
    RecordingSurface s(9000, 6000);
    double x = 3000;
    double y = 1500;
    DrawAreaSymbol(s, 21, x, y);
    const auto polys = s.OfKind(DrawOpKind::Polygon);
    ASSERT_EQ(polys.size(), 4u);
    // The outline, then three filled quadrilaterals; the last one closes on the outline's first vertex.
    EXPECT_EQ(polys[0].Points.size(), 12u);
    EXPECT_EQ(polys[0].Fill, FillStyle::Transparent);
    EXPECT_EQ(polys[1].Points, (std::vector<PixelPoint>{{203, 95}, {207, 93}, {210, 97}, {205, 100}}));
    EXPECT_EQ(polys[3].Points.back(), (PixelPoint{197, 95}));
    EXPECT_EQ(polys[3].Fill, FillStyle::Solid);

    // Symbol 13's circle stands round a point 10 pixels above the centre; the centre itself stays.
    RecordingSurface n(9000, 6000);
    DrawAreaSymbol(n, 13, x, y);
    const auto circles = n.OfKind(DrawOpKind::Circle);
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_EQ(circles[0].Y1, 1500 - 10 * T);
    EXPECT_EQ(circles[0].Radius, 5 * T);
    EXPECT_EQ(circles[1].Y1, 1500);

    // Symbol 12: one 30-degree sector and two of 60 degrees, all filled slices.
    RecordingSurface z(9000, 6000);
    DrawAreaSymbol(z, 12, x, y);
    const auto arcs = z.OfKind(DrawOpKind::Arc);
    ASSERT_EQ(arcs.size(), 3u);
    // The sector widths in degrees in drawing order, compared with a tolerance that leaves room
    // for rounding in the radians.
    const double widths[] = {30, 60, 60};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR((arcs[i].EndRad - arcs[i].StartRad) * 180 / std::numbers::pi, widths[i], 1e-3);
        EXPECT_TRUE(arcs[i].StartRadius && arcs[i].EndRadius);
        EXPECT_EQ(arcs[i].Fill, FillStyle::Solid);
    }
}

// One approach cone drawn at (15000, 15000) twips, 40 nm at zoom 4 (about 296 pixels long).
struct Feather {
    // The surface is 2000 pixels each way, so (15000, 15000) twips is pixel (1000, 1000) and the
    // cone fits inside in every direction.
    RecordingSurface S{30000, 30000};
    IlsLabelStyle Style;
    // The defaults are a 5-degree opening and a 60-degree tail angle. The drawing colour is set
    // first because the cone takes its colour from the surface, and it differs from the label
    // colour so the two can be told apart.
    void Draw(double heading, double angle = 5, double tail = 60, bool boxed = true)
    {
        S.ForeColor = 0x00FF00;
        DrawILSFeather(S, 4, Style, 15000, 15000, heading, 40, "Rnw: 09L", "(11090)", boxed, angle, tail);
    }
    // After a drawing, the first five points of the surface's buffer hold the outline in absolute
    // pixels: the runway end, one side point, the far point, the other side point and the runway
    // end again.
    std::vector<PixelPoint> Vertices() const { return {S.PolygonPoints.begin(), S.PolygonPoints.begin() + 5}; }
};

TEST(IlsFeather, VerticesAndLabelPlacementByHeading)
{
    struct Case {
        double Heading;
        std::vector<PixelPoint> Vertices;
        double H;   // label block right (+1) or left (-1) of the anchor
        double V;   // below (+1) or above (-1)
        int Anchor; // vertex 1 or 3
    };
    // Cone length 296.4 px; side points at R = 304.4 px, 2.5 degrees either side of the course.
    const Case cases[] = {
        {90, {{1000, 1000}, {1013, 696}, {1000, 704}, {987, 696}, {1000, 1000}}, 1, 1, 1},
        {0, {{1000, 1000}, {1304, 1013}, {1296, 1000}, {1304, 987}, {1000, 1000}}, 1, -1, 3},
        {270, {{1000, 1000}, {987, 1304}, {1000, 1296}, {1013, 1304}, {1000, 1000}}, -1, -1, 1},
        {180, {{1000, 1000}, {696, 987}, {704, 1000}, {696, 1013}, {1000, 1000}}, -1, 1, 3},
        {-90, {{1000, 1000}, {987, 1304}, {1000, 1296}, {1013, 1304}, {1000, 1000}}, -1, -1, 1},
    };
    for (const Case& c : cases) {
        Feather f;
        f.Draw(c.Heading);
        EXPECT_EQ(f.Vertices(), c.Vertices) << c.Heading;
        const auto lines = f.S.OfKind(DrawOpKind::Line);
        // The dotted centre line comes first and the leader to the label second.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].DrawStyle, PenStyle::Dot);
        EXPECT_EQ(lines[0].ForeColor, 0x00FF00);
        // The pen has to be solid again afterwards, or whatever is drawn next would come out
        // dotted.
        EXPECT_EQ(f.S.DrawStyle, PenStyle::Solid);
        const auto polygons = f.S.OfKind(DrawOpKind::Polygon);
        ASSERT_EQ(polygons.size(), 1u);
        EXPECT_EQ(polygons[0].Fill, FillStyle::Transparent);

        // The label hangs on one of the two side points: vertex 1 for 90 and 270 degrees, vertex 3
        // for 0 and 180.
        const PixelPoint anchor = c.Vertices[static_cast<std::size_t>(c.Anchor)];
        const double ax = anchor.X * T;
        const double ay = anchor.Y * T;
        // " Rnw: 09L " is 10 cells, " (11090) " 9: both centred on the block of the wider line.
        const double w1 = 10 * 8 * T;
        const double w2 = 9 * 8 * T;
        const double lh = 16 * T;
        // The block starts 150 twips, 10 pixels, from the anchor and is as wide as its wider line,
        // so its middle lies half that width further out.
        const double cx = ax + c.H * (150 + w1 / 2);
        // Text is placed by its top edge. Below the anchor the block starts 150 twips down; above
        // it, it has to start two line heights higher, so that its lower edge stays 150 twips from
        // the anchor.
        const double top = c.V > 0 ? ay + 150 : ay - 150 - 2 * lh;
        const auto texts = f.S.OfKind(DrawOpKind::Print);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].Text, " Rnw: 09L ");
        EXPECT_DOUBLE_EQ(texts[0].X1, cx - w1 / 2) << c.Heading;
        EXPECT_DOUBLE_EQ(texts[0].Y1, top) << c.Heading;
        // The first line is 1200 twips wide and the second 1080, so the second starts 60 twips
        // further right.
        EXPECT_EQ(texts[1].Text, " (11090) ");
        EXPECT_DOUBLE_EQ(texts[1].X1, cx - w2 / 2) << c.Heading;
        EXPECT_DOUBLE_EQ(texts[1].Y1, top + lh) << c.Heading;
        EXPECT_EQ(texts[0].ForeColor, 0) << "the label colour";
        // The leader runs from the anchor to the block's near corner, where the box starts.
        EXPECT_DOUBLE_EQ(lines[1].X1, ax);
        EXPECT_DOUBLE_EQ(lines[1].Y1, ay);
        EXPECT_DOUBLE_EQ(lines[1].X2, ax + c.H * 150);
        EXPECT_DOUBLE_EQ(lines[1].Y2, ay + c.V * 150);
        const auto boxes = f.S.OfKind(DrawOpKind::Box);
        ASSERT_EQ(boxes.size(), 1u);
        // The box reaches from the leader's end to the opposite corner: the wider line's width
        // across and two line heights up or down.
        EXPECT_DOUBLE_EQ(boxes[0].X2, ax + c.H * (150 + w1));
        EXPECT_DOUBLE_EQ(boxes[0].Y2, ay + c.V * (150 + 2 * lh));
    }
}

// The outline needs each side to meet its tail edge. With a tail angle of 0, or of half the
// opening (5 for an opening of 10), the two are parallel and have no meeting point, so the outline
// is left out, and the label with it.
TEST(IlsFeather, DegenerateConesDrawTheCentreLineOnly)
{
    struct Case {
        const char* What;
        double Angle;
        double Tail;
    };
    const Case cases[] = {{"tail angle 0", 5, 0}, {"tail angle equal to half the opening", 10, 5}};
    for (const Case& c : cases) {
        Feather f;
        f.Draw(90, c.Angle, c.Tail);
        ASSERT_EQ(f.S.Ops.size(), 1u) << c.What;
        EXPECT_EQ(f.S.Ops[0].Kind, DrawOpKind::Line);
        EXPECT_EQ(f.S.Ops[0].DrawStyle, PenStyle::Dot);
    }
    // A centre line that rounds onto the runway end.
    Feather tiny;
    // 0.01 nautical miles at zoom 0.125 is about 0.002 pixels, so both ends of the centre line
    // fall on the same pixel.
    DrawILSFeather(tiny.S, 0.125, tiny.Style, 15000, 15000, 90, 0.01, "a", "b", true, 5, 60);
    EXPECT_EQ(tiny.S.Ops.size(), 1u);
}

TEST(IlsFeather, OutlineShapesAndLabelSwitches)
{
    // A right-angled tail: a plain triangle whose base passes through the far point.
    Feather triangle;
    // With a 90-degree tail the side points lie level with the far point, so at heading 0 all
    // three share one x.
    triangle.Draw(0, 5, 90);
    const auto v = triangle.Vertices();
    EXPECT_EQ(v[1].X, v[2].X);
    EXPECT_EQ(v[3].X, v[2].X);
    // No opening: the outline lies on the centre line.
    Feather closed;
    // With no opening both side points fall on the far point.
    closed.Draw(0, 0, 60);
    EXPECT_EQ(closed.Vertices()[1], closed.Vertices()[2]);
    EXPECT_EQ(closed.Vertices()[3], closed.Vertices()[2]);

    Feather off;
    // The labels switch takes away the texts, the box and the leader together; the dotted centre
    // line is the one line left.
    off.Style.DrawLabels = false;
    off.Draw(90);
    EXPECT_EQ(Count(off.S, DrawOpKind::Print), 0u);
    EXPECT_EQ(Count(off.S, DrawOpKind::Line), 1u);
    EXPECT_EQ(Count(off.S, DrawOpKind::Box), 0u);

    Feather unboxed;
    // A label colour of -1 leaves the surface's colour alone, so the texts come out in the cone's
    // green. Leaving out the box does not affect them.
    unboxed.Style.Color = -1;
    unboxed.Draw(90, 5, 60, false);
    EXPECT_EQ(Count(unboxed.S, DrawOpKind::Print), 2u);
    EXPECT_EQ(Count(unboxed.S, DrawOpKind::Box), 0u);
    EXPECT_EQ(unboxed.S.OfKind(DrawOpKind::Print)[0].ForeColor, 0x00FF00) << "colour -1 keeps the ILS colour";
}

// Settings for layer tests: everything optional off unless a test switches it on.
SettingsRecord LayerSettings()
{
    // With these off, the operations counted in a test come from the part it is about.
    SettingsRecord s;
    s.ShowAreaNames = false;
    s.DrawTacanRangeVisible = false;
    s.DrawTacanIconVisible = false;
    s.DrawTacanLabels = false;
    s.AirfShowAllIls = false;
    s.DrawIlsLabels = false;
    return s;
}

MapViewport LayerView()
{
    // A 1000 km theater seen round its middle. The zoom stays at its default, which the expected
    // numbers take as 1: one kilometre to a pixel, so (500, 500) km is the middle of the surface.
    MapViewport v;
    v.Size = 1000;
    v.ViewCenterX = 500 * T;
    v.ViewCenterY = 500 * T;
    return v;
}

TEST(MapLayers, GridNodesAndWidths)
{
    // A theater spanning latitudes 36.2 to 38.9 and longitudes 20.0 to about 23.47.
    MapViewport v = LayerView();
    // The side length in kilometres, which together with the origin below sets the range of
    // latitudes and longitudes that the grid covers.
    v.Size = 300.6474772693653;
    v.Lat0 = 36.2;
    v.Lon0 = 20.0;
    SettingsRecord st = LayerSettings();
    // Two distinct colours, together with the widths 1 and 2, tell the two grids apart in the
    // recording. A line that fits neither is left out of both sums.
    st.GridSecColor = 0x111111;
    st.GridPrimColor = 0x222222;
    struct Case {
        bool Grid;
        bool Sec;
        std::size_t SecLines;  // half-degree nodes (36.5, 37.5, 38.5) x (20.5 .. 23.5), two lines each
        std::size_t PrimLines; // whole-degree nodes (36, 37, 38) x (20 .. 23)
    };
    // Each node draws two lines, so 3 x 4 nodes make 24. Switching the grid off takes the
    // half-degree lines away too, even with their own switch on.
    for (const Case& c : {Case{true, true, 24, 24}, Case{true, false, 0, 24}, Case{false, true, 0, 0}}) {
        RecordingSurface s(9000, 6000);
        st.ShowGrid = c.Grid;
        st.ShowGridSec = c.Sec;
        DrawGrid(s, v, st);
        std::size_t sec = 0;
        std::size_t prim = 0;
        for (const DrawOp& op : s.Ops) {
            ASSERT_EQ(op.Kind, DrawOpKind::Line);
            if (op.ForeColor == 0x111111 && op.DrawWidth == 1) {
                ++sec;
            } else if (op.ForeColor == 0x222222 && op.DrawWidth == 2) {
                ++prim;
            }
        }
        EXPECT_EQ(sec, c.SecLines) << c.Grid << c.Sec;
        EXPECT_EQ(prim, c.PrimLines) << c.Grid << c.Sec;
    }
    // The first whole-degree node: its meridian runs north (up) one degree to latitude 37.
    RecordingSurface s(9000, 6000);
    st.ShowGrid = true;
    st.ShowGridSec = false;
    DrawGrid(s, v, st);
    // With the half-degree grid off, the first operation belongs to the whole-degree node at
    // latitude 36, longitude 20. That lies south of the theater's origin at 36.2, so its northing
    // is negative and the line starts below the south edge.
    const DrawOp& first = s.Ops[0];
    double east = 0;
    double north = 0;
    LatLonToFeet(36, 20, 36.2, 20.0, east, north);
    EXPECT_NEAR(first.X1, v.MapToSurfaceX(east / FeetPerKm, 9000), 1e-6);
    EXPECT_NEAR(first.Y1, v.MapToSurfaceY(north / FeetPerKm, 6000), 1e-6);
    LatLonToFeet(37, 20, 36.2, 20.0, east, north);
    EXPECT_NEAR(first.Y2, v.MapToSurfaceY(north / FeetPerKm, 6000), 1e-6);
    // Surface y grows downwards, so further north means a smaller y.
    EXPECT_LT(first.Y2, first.Y1);
}

// Three unfilled rings in the given colour at 3, 6 and 9 pixels, a size that depends on no zoom.
TEST(MapLayers, BullseyeMarkerRadii)
{
    RecordingSurface s(9000, 6000);
    DrawBullseyeMarker(s, 4500, 3000, 0xABCDEF);
    const auto circles = s.OfKind(DrawOpKind::Circle);
    ASSERT_EQ(circles.size(), 3u);
    const double radii[] = {3 * T, 6 * T, 9 * T};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(circles[i].Radius, radii[i]);
        EXPECT_EQ(circles[i].X1, 4500);
        EXPECT_EQ(circles[i].Y1, 3000);
        EXPECT_EQ(circles[i].ForeColor, 0xABCDEF);
        EXPECT_EQ(circles[i].Fill, FillStyle::Transparent);
    }
}

// A visible circle area centred in the given box. The radius stays 1 whatever the box is, so a
// test can place the bounds freely. Other tests start from this record and change its kind.
AreaRecord Circle(double minX, double minY, double maxX, double maxY)
{
    AreaRecord a;
    a.Name = "C";
    a.Kind = AreaKindCircle;
    a.Visible = FlagTrue;
    a.X = (minX + maxX) / 2;
    a.Y = (minY + maxY) / 2;
    a.Radius = 1;
    a.Bounds = {minX, minY, maxX, maxY};
    return a;
}

TEST(MapLayers, AreaCullingAndVisibility)
{
    // The view: a 600 x 400 pixel surface at zoom 1 round (500, 500) km: x 200..800, y 300..700.
    const BoundingBox view{200, 300, 800, 700};
    // At one pixel to the kilometre, 600 x 400 pixels round (500, 500) reach 300 km to either side
    // and 200 km up and down.
    EXPECT_EQ(ComputeViewBounds(LayerView(), 600 * T, 400 * T), view);
    struct Case {
        const char* What;
        AreaRecord Area;
        std::int16_t GroupVisible;
        std::int16_t FolderVisible;
        bool Drawn;
    };
    AreaRecord edited = Circle(400, 400, 500, 500);
    edited.BeingEdited = true;
    AreaRecord notTrue = Circle(400, 400, 500, 500);
    notTrue.Visible = 1;
    // Areas are kept or skipped by their bounds, and touching an edge counts as being in view: a
    // box ending at x = 200 is drawn, one ending at 199.9 is not. The group's and the area's flags
    // must equal FlagTrue exactly, while a folder's flag of 1 is enough.
    const Case cases[] = {
        {"inside", Circle(400, 400, 500, 500), FlagTrue, FlagTrue, true},
        {"touching the west edge", Circle(100, 400, 200, 500), FlagTrue, FlagTrue, true},
        {"touching the north edge", Circle(400, 700, 500, 750), FlagTrue, FlagTrue, true},
        {"larger than the view", Circle(0, 0, 1000, 1000), FlagTrue, FlagTrue, true},
        {"overlapping a corner", Circle(750, 650, 900, 900), FlagTrue, FlagTrue, true},
        {"west of the view", Circle(100, 400, 199.9, 500), FlagTrue, FlagTrue, false},
        {"north of the view, in x", Circle(400, 700.1, 500, 800), FlagTrue, FlagTrue, false},
        {"hidden group", Circle(400, 400, 500, 500), FlagFalse, FlagTrue, false},
        {"group flag 1 is not True", Circle(400, 400, 500, 500), 1, FlagTrue, false},
        {"hidden folder", Circle(400, 400, 500, 500), FlagTrue, FlagFalse, false},
        {"folder flag 1 counts as set", Circle(400, 400, 500, 500), FlagTrue, 1, true},
        {"area flag 1 is not True", notTrue, FlagTrue, FlagTrue, false},
        {"being edited", edited, FlagTrue, FlagTrue, false},
    };
    for (const Case& c : cases) {
        OneBasedList<AreaFolder> folders;
        folders.Add({"F", c.FolderVisible});
        OneBasedList<AreaGroup> groups;
        AreaGroup g;
        g.Visible = c.GroupVisible;
        // Folder indices start at 1, so this names the one folder added above.
        g.FolderIndex = 1;
        g.Areas.Add(c.Area);
        groups.Add(g);
        RecordingSurface s(600 * T, 400 * T);
        DrawAreaLayer(s, LayerView(), LayerSettings(), folders, groups, view);
        // Names are switched off in these settings, so a drawn area is exactly one circle.
        EXPECT_EQ(Count(s, DrawOpKind::Circle), c.Drawn ? 1u : 0u) << c.What;
    }
    // A group naming a folder that does not exist is skipped; the next group is still drawn.
    OneBasedList<AreaFolder> folders;
    folders.Add({"F", FlagTrue});
    OneBasedList<AreaGroup> groups;
    // Folder 7 does not exist and folder 1 does; the bad group comes first, to show that it does
    // not end the loop.
    for (std::int32_t folder : {7, 1}) {
        AreaGroup g;
        g.Visible = FlagTrue;
        g.FolderIndex = folder;
        g.Areas.Add(Circle(400, 400, 500, 500));
        groups.Add(g);
    }
    RecordingSurface s(600 * T, 400 * T);
    DrawAreaLayer(s, LayerView(), LayerSettings(), folders, groups, view);
    EXPECT_EQ(Count(s, DrawOpKind::Circle), 1u);
}

// Draws one area in view with names shown.
RecordingSurface DrawOne(const AreaRecord& area, bool names = true)
{
    OneBasedList<AreaFolder> folders;
    folders.Add({"F", FlagTrue});
    OneBasedList<AreaGroup> groups;
    AreaGroup g;
    g.Visible = FlagTrue;
    g.FolderIndex = 1;
    g.Areas.Add(area);
    groups.Add(g);
    SettingsRecord st = LayerSettings();
    st.ShowAreaNames = names;
    st.AreaNameFont = {"Tahoma", 9};
    RecordingSurface s(600 * T, 400 * T);
    // The bounds passed here cover the whole theater, so an area is not skipped for lying outside
    // the surface.
    DrawAreaLayer(s, LayerView(), st, folders, groups, {0, 0, 1000, 1000});
    return s;
}

TEST(MapLayers, AreaKinds)
{
    // Region: every line a two-point polygon in pixels, the name centred on the bounding box.
    AreaRecord region;
    region.Name = "Box";
    region.Kind = AreaKindRegion;
    region.Visible = FlagTrue;
    region.Color = 0x0000FF;
    region.Lines.Add({500, 500, 510, 500});
    region.Lines.Add({510, 500, 510, 490.1});
    region.Bounds = {500, 490, 510, 500};
    RecordingSurface s = DrawOne(region);
    const auto polys = s.OfKind(DrawOpKind::Polygon);
    ASSERT_EQ(polys.size(), 2u);
    // (500, 500) km is pixel (300, 200), and y runs the other way on the surface: 490.1 km lies
    // 9.9 pixels further down, at 209.9, which rounds to 210.
    EXPECT_EQ(polys[0].Points, (std::vector<PixelPoint>{{300, 200}, {310, 200}}));
    EXPECT_EQ(polys[1].Points, (std::vector<PixelPoint>{{310, 200}, {310, 210}}));
    EXPECT_EQ(polys[0].ForeColor, 0x0000FF);
    auto texts = s.OfKind(DrawOpKind::Print);
    ASSERT_EQ(texts.size(), 1u);
    // The middle of the bounds, (505, 495) km, is pixel (305, 205). The name is three cells of 8
    // pixels, so it starts 12 pixels left of that and half a line, 8 pixels, above it.
    EXPECT_EQ(texts[0].X1, 305 * T - 3 * 8 * T / 2);
    EXPECT_EQ(texts[0].Y1, 205 * T - 8 * T);
    EXPECT_EQ(texts[0].ForeColor, 0x0000FF) << "names keep the area's colour";
    EXPECT_EQ(texts[0].Font.Name, "Tahoma");
    region.Lines.Clear();
    EXPECT_EQ(Count(DrawOne(region), DrawOpKind::Print), 0u) << "no lines, no name";

    // Circle: radius in twips from nautical miles at the zoom; the name hangs below the centre line.
    AreaRecord circle = Circle(490, 490, 510, 510);
    circle.Radius = 10;
    s = DrawOne(circle);
    ASSERT_EQ(Count(s, DrawOpKind::Circle), 1u);
    EXPECT_EQ(s.OfKind(DrawOpKind::Circle)[0].Radius, 278); // 15 x 1 x 10 x 1.852 = 277.8
    EXPECT_EQ(s.OfKind(DrawOpKind::Print)[0].Y1, 200 * T);
    // The name is the single letter "C", 8 pixels wide, so it starts 4 pixels left of the centre.
    EXPECT_EQ(s.OfKind(DrawOpKind::Print)[0].X1, 300 * T - 4 * T);

    // Icon: the symbol, the name 15 pixels below the centre.
    AreaRecord icon = Circle(480, 480, 520, 520);
    icon.Kind = AreaKindIcon;
    icon.IconIndex = 2;
    s = DrawOne(icon);
    // Symbol 2 consists of two lines, as in the table of stroke counts.
    EXPECT_EQ(Count(s, DrawOpKind::Line), 2u);
    EXPECT_EQ(s.OfKind(DrawOpKind::Print)[0].Y1, 200 * T + 15 * T);

    // Text: at its anchor, whatever the names switch says.
    AreaRecord text = Circle(480, 480, 520, 520);
    text.Kind = AreaKindText;
    text.Text = "Hello";
    text.TextFont = {"Courier", 14};
    double anchorY = 0;
    for (bool names : {true, false}) {
        s = DrawOne(text, names);
        texts = s.OfKind(DrawOpKind::Print);
        ASSERT_EQ(texts.size(), 1u);
        // Kept for the loop below, where the first of two lines has to stand exactly where a
        // single line does.
        anchorY = texts[0].Y1;
        EXPECT_EQ(texts[0].Text, "Hello");
        EXPECT_EQ(texts[0].X1, 300 * T);
        EXPECT_EQ(texts[0].Font.Name, "Courier");
    }
    // Lines, whatever ends them: one under the other, the first at the anchor.
    for (const char* twoLines : {"Hello\r\nWorld", "Hello\nWorld", "Hello\rWorld"}) {
        text.Text = twoLines;
        s = DrawOne(text);
        texts = s.OfKind(DrawOpKind::Print);
        // A carriage return followed by a line feed is one break; taken as two, it would put an
        // empty line in between.
        ASSERT_EQ(texts.size(), 2u) << twoLines;
        EXPECT_EQ(texts[0].Text, "Hello");
        EXPECT_EQ(texts[1].Text, "World");
        EXPECT_EQ(texts[0].X1, 300 * T);
        EXPECT_EQ(texts[1].X1, 300 * T);
        EXPECT_EQ(texts[0].Y1, anchorY);
        EXPECT_GT(texts[1].Y1, texts[0].Y1);
    }
}

// The point's type picks its marker: a circle for Nav, a square for IP and a triangle for Target.
// The type 9 has no marker, yet its altitude is printed and its leg is drawn.
TEST(MapLayers, FlightPlanMarkersAltitudesAndLegs)
{
    AreaRecord plan = Circle(480, 480, 520, 520);
    plan.Kind = AreaKindFlightPlan;
    plan.Name = "Route";
    plan.ShowWaypointAlt = true;
    // Altitudes are printed as whole numbers, so 1234.6 reads "1235".
    plan.FlightPlanPoints.Add({500, 500, 1234.6, PointTypeNav});
    plan.FlightPlanPoints.Add({510, 500, 20000, PointTypeIP});
    plan.FlightPlanPoints.Add({520, 500, 300, PointTypeTarget});
    plan.FlightPlanPoints.Add({530, 500, 400, 9});
    RecordingSurface s = DrawOne(plan);
    // Three legs, a circle, four square strokes, three triangle strokes.
    EXPECT_EQ(Count(s, DrawOpKind::Line), 3u + 4u + 3u);
    EXPECT_EQ(Count(s, DrawOpKind::Circle), 1u);
    const auto texts = s.OfKind(DrawOpKind::Print);
    ASSERT_EQ(texts.size(), 5u);
    struct Alt {
        const char* Text;
        double X;
        double Size;
    };
    // An altitude stands to the lower right of its point, 8 pixels off for the circle and the
    // square and 12 for the triangle. A type without a marker gets 12 as well.
    const Alt alts[] = {{"1235", 300, 8}, {"20000", 310, 8}, {"300", 320, 12}, {"400", 330, 12}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(texts[i].Text, alts[i].Text);
        EXPECT_EQ(texts[i].X1, (alts[i].X + alts[i].Size) * T);
        EXPECT_EQ(texts[i].Y1, (200 + alts[i].Size) * T);
    }
    // The plan's name is printed after all the altitudes.
    EXPECT_EQ(texts[4].Text, "Route");

    AreaRecord one = plan;
    one.FlightPlanPoints.Clear();
    one.FlightPlanPoints.Add({500, 500, 0, PointTypeNav});
    one.ShowWaypointAlt = false;
    s = DrawOne(one);
    EXPECT_EQ(Count(s, DrawOpKind::Line), 0u) << "one point: no leg";
    EXPECT_EQ(Count(s, DrawOpKind::Circle), 1u);
    one.FlightPlanPoints.Clear();
    // With no points there is no place for the name, so the record draws nothing even with names
    // on.
    EXPECT_TRUE(DrawOne(one).Ops.empty()) << "no points: no name";
}

AirfieldRecord Field()
{
    AirfieldRecord f;
    f.Name = "ABC";         // " ABC " is 5 cells: 40 px
    f.Tacan = "1234567890"; // with the band, 15 cells: 120 px
    f.TacanBand = "XYZ";
    f.Uhf = ""; // " U:  - V:  " is 11 cells: 88 px
    f.Vhf = "";
    f.TacanX = 500;
    f.TacanY = 500;
    f.TacanRange = 10;
    f.Vis = true;
    f.TacanVis = true;
    // Every runway end starts out with "-" for both its designator and its ILS; a test fills in
    // the ends that it wants drawn.
    for (std::size_t k = 0; k < RunwayEndCount; ++k) {
        // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
        // falsely (-Wrestrict) about a one-character literal copied into a string.
        f.Ils[k] = '-';
        f.IlsDes[k] = '-';
        f.IlsR[k] = {500, 490};
        f.IlsDrawHeading[k] = 90;
    }
    return f;
}

RecordingSurface DrawFields(const AirfieldRecord& field, const SettingsRecord& st)
{
    OneBasedList<AirfieldRecord> fields;
    fields.Add(field);
    RecordingSurface s(600 * T, 400 * T);
    DrawAirfieldLayer(s, LayerView(), st, fields);
    return s;
}

TEST(MapLayers, TacanLabelBoxes)
{
    SettingsRecord st = LayerSettings();
    st.DrawTacanLabels = true;
    st.DrawTacanLabelsBoxed = true;
    st.TacanLabelColor = 0x0A0B0C;
    const double tx = 300 * T; // the station at the surface's middle
    const double ty = 200 * T;
    const double d = 15 * T;
    const double wmax = 120 * T;
    const double lh = 16 * T;
    struct Case {
        int Position;
        double Sx;
        double Sy;
    };
    // The position's low bit puts the label right of the station and its next bit puts it below: 0
    // is upper left, 1 upper right, 2 lower left and 3 lower right. The signs Sx and Sy express
    // the same.
    for (const Case& c : {Case{0, -1, -1}, Case{1, 1, -1}, Case{2, -1, 1}, Case{3, 1, 1}}) {
        st.TacanLabelPosition = static_cast<std::uint8_t>(c.Position);
        const RecordingSurface s = DrawFields(Field(), st);
        const auto boxes = s.OfKind(DrawOpKind::Box);
        ASSERT_EQ(boxes.size(), 1u) << c.Position;
        EXPECT_EQ(boxes[0].X1, tx + c.Sx * d);
        EXPECT_EQ(boxes[0].Y1, ty + c.Sy * d);
        // The box is as wide as the widest of the three lines, 120 pixels, and begins 15 pixels
        // from the station.
        EXPECT_EQ(boxes[0].X2, tx + c.Sx * (wmax + d));
        EXPECT_EQ(boxes[0].Y2, ty + c.Sy * (d + 3 * lh));
        EXPECT_EQ(boxes[0].ForeColor, 0x0A0B0C);
        const auto lines = s.OfKind(DrawOpKind::Line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].X2, tx + c.Sx * d) << "the leader ends at the box's near corner";
        EXPECT_EQ(lines[0].Y2, ty + c.Sy * d);
        const auto texts = s.OfKind(DrawOpKind::Print);
        ASSERT_EQ(texts.size(), 3u);
        // All three lines are centred on the box's middle, so each starts half its own width to
        // the left: 20, 60 and 44 pixels.
        const double column = tx + c.Sx * (wmax / 2 + d);
        const double widths[] = {40 * T, 120 * T, 88 * T};
        // Above the station the block has to start three line heights higher, so that its lower
        // edge stays 15 pixels away.
        const double top = c.Sy > 0 ? ty + d : ty - d - 3 * lh;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(texts[i].X1, column - widths[i] / 2) << c.Position << " line " << i;
            EXPECT_EQ(texts[i].Y1, top + static_cast<double>(i) * lh) << c.Position << " line " << i;
        }
    }
    // 4 is none of the four corners: the label, its box and its leader are left out, while the
    // range circle and the symbol do not depend on it.
    st.TacanLabelPosition = 4;
    st.DrawTacanRangeVisible = true;
    st.DrawTacanIconVisible = true;
    const RecordingSurface s = DrawFields(Field(), st);
    EXPECT_EQ(Count(s, DrawOpKind::Print), 0u);
    EXPECT_EQ(Count(s, DrawOpKind::Box), 0u);
    EXPECT_EQ(Count(s, DrawOpKind::Polygon), 1u) << "the TACAN symbol";
    EXPECT_EQ(s.OfKind(DrawOpKind::Circle)[0].Radius, 278) << "the range: 10 nm at zoom 1";
}

TEST(MapLayers, AirfieldVisibilityAndRunwayEnds)
{
    SettingsRecord st = LayerSettings();
    st.DrawTacanRangeVisible = true;
    st.DrawTacanIconVisible = true;
    // Symbol 1 is a circle with the centre dot and no polygon. With the range circle that makes
    // three circles, and each polygon recorded has to be a runway end's cone.
    st.AirfTacanIco = 1;
    st.AirfTacanCol = 0x00AA00;
    // One colour for each runway end, so the colours of the recorded polygons tell which ends were
    // drawn.
    st.AirfIlsCol = {0x10, 0x20, 0x30, 0x40};
    AirfieldRecord f = Field();
    // The first end has a designator and an ILS, the second a designator without an ILS, the third
    // an ILS without a designator, and the fourth is switched off. Showing all adds the second end
    // to the first; the third and the fourth stay out either way.
    f.IlsDes = {"09", "27", "-", "18"};
    f.Ils = {"11090", "-", "10950", "-"};
    f.IlsVis = {true, true, true, false};
    struct Case {
        const char* What;
        bool Vis;
        bool TacanVis;
        bool ShowAll;
        std::size_t TacanCircles; // range circle and the icon's two circles
        std::vector<std::int32_t> EndColours;
    };
    // The airfield's own flag hides everything, while the TACAN flag takes away the range circle
    // and the symbol and leaves the runway ends.
    const Case cases[] = {
        {"all shown", true, true, true, 3, {0x10, 0x20}},
        {"only ends with an ILS", true, true, false, 3, {0x10}},
        {"no TACAN: the ends alone", true, false, false, 0, {0x10}},
        {"airfield hidden", false, true, true, 0, {}},
    };
    for (const Case& c : cases) {
        f.Vis = c.Vis;
        f.TacanVis = c.TacanVis;
        st.AirfShowAllIls = c.ShowAll;
        const RecordingSurface s = DrawFields(f, st);
        EXPECT_EQ(Count(s, DrawOpKind::Circle), c.TacanCircles) << c.What;
        std::vector<std::int32_t> colours;
        for (const DrawOp& op : s.OfKind(DrawOpKind::Polygon)) {
            colours.push_back(op.ForeColor);
        }
        EXPECT_EQ(colours, c.EndColours) << c.What;
    }
    // The TACAN symbol fills with the TACAN colour.
    f.Vis = true;
    f.TacanVis = true;
    const RecordingSurface s = DrawFields(f, st);
    const auto circles = s.OfKind(DrawOpKind::Circle);
    ASSERT_EQ(circles.size(), 3u);
    // Circle 0 is the range, so circle 1 is the symbol's own, filled with the TACAN colour.
    EXPECT_EQ(circles[1].Fill, FillStyle::Solid);
    EXPECT_EQ(circles[1].FillColor, 0x00AA00);

    // With labels on, an end without an ILS shows "-" in parentheses.
    st.DrawIlsLabels = true;
    st.AirfShowAllIls = true;
    f.TacanVis = false;
    std::vector<std::string> texts;
    for (const DrawOp& op : DrawFields(f, st).OfKind(DrawOpKind::Print)) {
        texts.push_back(op.Text);
    }
    // Each end prints its designator and then its ILS in parentheses, one end after the other. The
    // TACAN labels are off in these settings and add no text.
    EXPECT_EQ(texts, (std::vector<std::string>{" Rnw: 09 ", " (11090) ", " Rnw: 27 ", " (-) "}));

    // A station that matched no airbase has no place: shown with everything on, it draws nothing at the
    // theater's origin, where its TACAN and runway ends were left.
    AirfieldRecord nowhere;
    nowhere.Name = "**Not an Airbase!";
    nowhere.Tacan = "055";
    nowhere.TacanRange = 100;
    nowhere.Ils = {"-", "#x", "", ""};
    nowhere.Vis = true;
    nowhere.TacanVis = true;
    nowhere.IlsVis = {true, true, true, true};
    EXPECT_TRUE(DrawFields(nowhere, st).Ops.empty());
}

} // namespace
