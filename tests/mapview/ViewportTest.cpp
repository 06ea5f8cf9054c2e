// The coordinate model, the read-out texts and the zoom rules of the map view.
#include "display/mapview/MapViewport.h"
#include "display/radio/MapNumeric.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double T = 15; // twips per pixel

TEST(MapViewport, BearingAndRangeBetweenSurfacePoints)
{
    struct Case {
        double Dx;
        double Dy;
        int Bearing;
    };
    // Surface y grows southward: a negative dy is up (north) on the screen.
    const Case cases[] = {
        {0, 0, 360},     {0, -300, 360},   {300, 0, 90},    {0, 300, 180},     {-300, 0, 270},
        {300, -300, 45}, {-300, 300, 225}, {300, 300, 135}, {-300, -300, 315},
    };
    for (const Case& c : cases) {
        const BearingRange br = CalcBearingRange(1000, 2000, 1000 + c.Dx, 2000 + c.Dy, T);
        EXPECT_EQ(br.Bearing, c.Bearing) << c.Dx << "," << c.Dy;
    }
    // 10 nm at zoom 1: 18.52 pixels. The horizontal twips per pixel serve for both axes.
    EXPECT_NEAR(CalcBearingRange(0, 0, 18.52 * T, 0, T).Range, 10.0, 1e-9);
    EXPECT_NEAR(CalcBearingRange(0, 0, 0, 18.52 * T, T).Range, 10.0, 1e-9);
    EXPECT_NEAR(CalcBearingRange(0, 0, 0, 18.52 * 12, 12).Range, 10.0, 1e-9);
}

TEST(MapViewport, LatitudeLongitudeText)
{
    struct Case {
        double X;
        double Y;
        double Lat0;
        double Lon0;
        const char* Lat;
        const char* Lon;
    };
    // The constants are not exact inverses: the origin itself reads a little less than Lat0 and Lon0.
    const Case cases[] = {
        {0, 0, 42, 41, "N41\xB0 59.996'", "E040\xB0 59.999'"},
        {0, 0, -33.5, -70.25, "S33\xB0 29.997'", "W070\xB0 14.999'"},
        {100, 200, 36.2, 20.0, "N37\xB0 59.766'", "E021\xB0 08.376'"},
    };
    for (const Case& c : cases) {
        std::string lat;
        std::string lon;
        LatLonText(c.X, c.Y, c.Lat0, c.Lon0, lat, lon);
        EXPECT_EQ(lat, c.Lat);
        EXPECT_EQ(lon, c.Lon);
    }
    double east = 0;
    double north = 0;
    LatLonToFeet(42, 41, 42, 41, east, north);
    EXPECT_NEAR(north, 17.89, 0.01);
    EXPECT_NEAR(east, 0, 1e-6);
    double lat = 0;
    double lon = 0;
    FeetToLatLon(east, north, 42, 41, lat, lon);
    EXPECT_NEAR(lat, 42, 1e-3);
}

TEST(MapViewport, ZoomScrollBarPositions)
{
    EXPECT_EQ(ZoomScrollZero(ZoomScrollMin, ZoomScrollMax), 3511);
    struct Case {
        int Value;
        double Resolution;
    };
    const Case toZoom[] = {{0, 0.125}, {3511, 1}, {16384, 1024}};
    for (const Case& c : toZoom) {
        EXPECT_DOUBLE_EQ(ResolutionFromScroll(ZoomScrollMin, ZoomScrollMax, c.Value), c.Resolution) << c.Value;
    }
    const Case toScroll[] = {{3511, 1}, {4798, 2}, {2341, 0.5}, {0, 0.125}, {16384, 1024}, {3511, 1.2}};
    for (const Case& c : toScroll) {
        EXPECT_EQ(ScrollFromResolution(ZoomScrollMin, ZoomScrollMax, c.Resolution), c.Value) << c.Resolution;
    }
    // Between the marks the bar zooms continuously.
    const double mid = ResolutionFromScroll(ZoomScrollMin, ZoomScrollMax, 4000);
    EXPECT_GT(mid, 1);
    EXPECT_LT(mid, 2);
}

TEST(MapViewport, ZoomStepsSnapToPowersOfTwo)
{
    struct Case {
        double From;
        bool In;
        double To;
    };
    const Case cases[] = {
        {std::pow(2.0, 3.2), true, 16},
        {std::pow(2.0, 3.2), false, 4},
        {std::pow(2.0, 3.7), true, 32},
        {std::pow(2.0, 3.7), false, 8},
        {1024, true, 1024},
        {0.125, false, 0.125},
        {1, true, 2},
        {1, false, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(StepResolution(c.From, c.In), c.To) << c.From << (c.In ? " in" : " out");
    }
}

TEST(MapViewport, ZoomLabelText)
{
    EXPECT_EQ(ZoomLabelText(1), "Zoom: x1.0");
    EXPECT_EQ(ZoomLabelText(0.125), "Zoom: x0.125");
    EXPECT_EQ(ZoomLabelText(1024), "Zoom: x1024.0");
    EXPECT_EQ(ZoomLabelText(std::pow(2.0, 3.2)), "Zoom: x9.189587");
}

MapViewport Theater(double size)
{
    MapViewport v;
    v.Size = size;
    v.PicWidth = 600 * T;
    v.PicHeight = 400 * T;
    v.ViewCenterX = size / 2 * T;
    v.ViewCenterY = size / 2 * T;
    return v;
}

TEST(MapViewport, ConversionsAreConsistent)
{
    MapViewport v = Theater(1000);
    v.Resolution = 4;
    v.ViewCenterX = 3000;
    v.ViewCenterY = 6000;
    const double w = v.PicWidth;
    const double h = v.PicHeight;
    // The view centre lies at the middle of the surface.
    EXPECT_DOUBLE_EQ(v.MapToSurfaceX(200, w), w / 2);
    EXPECT_DOUBLE_EQ(v.MapToSurfaceY(1000 - 400, h), h / 2);
    // One km east is Resolution pixels to the right; one km north Resolution pixels up.
    EXPECT_DOUBLE_EQ(v.MapToSurfaceX(201, w) - v.MapToSurfaceX(200, w), 4 * T);
    EXPECT_DOUBLE_EQ(v.MapToSurfaceY(601, h) - v.MapToSurfaceY(600, h), -4 * T);
    EXPECT_NEAR(v.SurfaceToMapX(v.MapToSurfaceX(123.4, w), w), 123.4, 1e-9);
    EXPECT_NEAR(v.SurfaceToMapY(v.MapToSurfaceY(567.8, h), h), 567.8, 1e-9);
    // The picture frame counts y south from the north edge.
    EXPECT_DOUBLE_EQ(v.PictureToSurfaceY(1000 - 567.8, h), v.MapToSurfaceY(567.8, h));
}

TEST(MapViewport, CentringAndPanningStopAtTheTheaterEdge)
{
    struct Case {
        const char* What;
        double CursorX; // twips on the surface; ignored for pans
        double CursorY;
        int Pan; // 0: centre on the cursor
        double CentreX;
        double CentreY;
    };
    const double size = 1000;
    const double mid = size / 2 * T;
    const Case cases[] = {
        {"cursor at the middle", 300 * T, 200 * T, 0, mid, mid},
        {"cursor 10 px right and up", 310 * T, 190 * T, 0, mid + 10 * T, mid - 10 * T},
        {"cursor far beyond the west edge", -10000 * T, 200 * T, 0, 0, mid},
        {"cursor far beyond the south-east", 10000 * T, 10000 * T, 0, size * T, size * T},
        {"up: north, y decreases", 0, 0, MoveUp, mid, mid - 200 * T},
        {"down", 0, 0, MoveDown, mid, mid + 200 * T},
        {"left", 0, 0, MoveLeft, mid - 300 * T, mid},
        {"right", 0, 0, MoveRight, mid + 300 * T, mid},
        {"no such direction", 0, 0, 9, mid, mid},
    };
    for (const Case& c : cases) {
        MapViewport v = Theater(size);
        if (c.Pan == 0) {
            v.CursorScreenX = c.CursorX;
            v.CursorScreenY = c.CursorY;
            v.CentreOnCursor();
        } else {
            v.Pan(c.Pan);
        }
        EXPECT_DOUBLE_EQ(v.ViewCenterX, c.CentreX) << c.What;
        EXPECT_DOUBLE_EQ(v.ViewCenterY, c.CentreY) << c.What;
    }
    MapViewport v = Theater(size);
    v.ViewCenterX = 0;
    v.ViewCenterY = 0;
    for (int i = 0; i < 3; ++i) {
        v.Pan(MoveUp);
    }
    EXPECT_EQ(v.ViewCenterY, 0);
    v.Pan(MoveToTheaterCentre);
    EXPECT_EQ(v.ViewCenterX, mid);
    EXPECT_EQ(v.ViewCenterY, mid);
    // A stored view is taken as stored, outside the theater too.
    v.Recall({-5000, 99999, 8});
    EXPECT_EQ(v.ViewCenterX, -5000);
    EXPECT_EQ(v.Resolution, 8);
}

TEST(MapViewport, AnchorsFollowTheView)
{
    MapViewport v = Theater(1000);
    v.BullsX = v.MapToViewX(420);
    v.BullsY = v.MapToViewY(380);
    v.CursorStartX = v.MapToViewX(10.1);
    v.CursorStartY = v.MapToViewY(20.2);
    for (double res : {0.125, 1.0, 3.0, 1024.0}) {
        v.Resolution = res;
        v.AnchorRefresh(v.PicWidth, v.PicHeight);
        EXPECT_DOUBLE_EQ(v.BullsScreenX, v.MapToSurfaceX(420, v.PicWidth)) << res;
        EXPECT_DOUBLE_EQ(v.BullsScreenY, v.MapToSurfaceY(380, v.PicHeight)) << res;
        // The measuring line holds its start in single precision.
        EXPECT_EQ(v.CursorStartScreenX, static_cast<float>(v.MapToSurfaceX(10.1, v.PicWidth))) << res;
        EXPECT_EQ(v.CursorStartScreenY, static_cast<float>(v.MapToSurfaceY(20.2, v.PicHeight))) << res;
    }
}

TEST(MapNumeric, GreaterAndArcSin)
{
    EXPECT_EQ(GreaterVar(2, 5), 5);
    EXPECT_EQ(GreaterVar(5, 2), 5);
    // Equal values: the sign of zero shows which argument came back.
    EXPECT_TRUE(std::signbit(GreaterVar(-0.0, 0.0)));
    EXPECT_FALSE(std::signbit(GreaterVar(0.0, -0.0)));
    EXPECT_EQ(Greatest3Var(1, 9, 3), 9);
    EXPECT_TRUE(std::signbit(Greatest3Var(0.0, -1, -0.0)));  // the later of equal values
    EXPECT_FALSE(std::signbit(Greatest3Var(0.0, -0.0, -1))); // the first over an equal second
    EXPECT_EQ(ArcSin(0), 0);
    EXPECT_NEAR(ArcSin(0.5), 0.5235987756, 1e-9);
    EXPECT_EQ(ArcSin(1), 1.570796326794895);
    EXPECT_EQ(ArcSin(-1), -1.570796326794895);
}

} // namespace
