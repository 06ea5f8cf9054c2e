// The map widget rendering a generated theater offscreen, checked by its pixels; and the map placed in
// the display program's main window.
#include "display/mapview/ui/MapWidget.h"
#include "appkit/Clock.h"
#include "appkit/ProgramLauncher.h"
#include "appkit/ScriptedPrompter.h"
#include "appkit/UrlOpener.h"
#include "display/base/PictureLoader.h"
#include "display/mapview/AreaSymbols.h"
#include "display/mapview/MapPrimitives.h"
#include "display/mapview/ui/ShellMap.h"
#include "display/shell/ui/KestravApp.h"
#include "tests/display/ProgramFolder.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr double T = 15;
const QColor NorthWest(200, 30, 30);
const QColor NorthEast(30, 160, 30);
const QColor SouthWest(30, 30, 200);
const QColor SouthEast(220, 200, 40);
const QColor PlotColour(255, 255, 255);

// A 256 x 256 picture in four quarters, written as a file and read back through the picture loader.
QImage TheaterPicture(const TempHome& home)
{
    QImage picture(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const QColor c = y < 128 ? (x < 128 ? NorthWest : NorthEast) : (x < 128 ? SouthWest : SouthEast);
            picture.setPixelColor(x, y, c);
        }
    }
    const auto file = home.Path() / "quarters.png";
    if (!picture.save(QString::fromStdString(file.string()), "PNG")) {
        return {};
    }
    Result<QImage> loaded = LoadPicture(file);
    return loaded ? loaded.Value() : QImage();
}

// AI plots as 5 x 5 pixel squares at positions in km east and km south of the north edge.
struct SquarePlots : PlotLayer {
    std::vector<QPointF> At;
    void RepositAllPlots(DrawSurface&, const MapViewport&) override {}
    void DrawAIPlots(DrawSurface& s, const MapViewport& view) override
    {
        s.ForeColor = 0xFFFFFF;
        for (const QPointF& p : At) {
            const double x = view.PictureToSurfaceX(p.x(), s.Width());
            const double y = view.PictureToSurfaceY(p.y(), s.Height());
            s.Box(x - 2 * T, y - 2 * T, x + 2 * T, y + 2 * T, true);
        }
    }
    void CalculateAndDrawPlotHistories(DrawSurface&, const MapViewport&) override {}
};

// A 256 km theater whose picture has one pixel per km, on a 200 x 160 pixel map widget at zoom 1 centred
// on the theater.
struct Map {
    TempHome Home;
    SettingsRecord Settings;
    QImage Picture = TheaterPicture(Home);
    SquarePlots Plots;
    PainterSurface* Surface = nullptr;
    MapView View{Make()};
    MapWidget Widget{View, *Surface};

    std::unique_ptr<DrawSurface> Make()
    {
        auto s = std::make_unique<PainterSurface>(1, 1);
        Surface = s.get();
        return s;
    }
    explicit Map(bool withPlots = true)
    {
        TheaterRecord theater;
        theater.Size = 256;
        theater.PicSize = 256;
        Settings.Maps.Add(theater);
        Settings.CurrentMap = 1;
        Settings.ShowGrid = false;
        View.Data.Settings = &Settings;
        View.Data.Picture = &Picture;
        View.Data.Plots = withPlots ? &Plots : nullptr;
        View.Host = &Widget;
        View.BullsVisible = false;
        View.View().ViewCenterX = 128 * T;
        View.View().ViewCenterY = 128 * T;
        Widget.resize(200, 160);
        Widget.show();
        QApplication::processEvents();
    }
    QImage Shown() { return Widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QColor At(int x, int y) { return Shown().pixelColor(x, y); }
    void MovePointer(QPointF at)
    {
        QMouseEvent move(QEvent::MouseMove, at, Widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&Widget, &move);
    }
    void Wheel(QPointF at, int delta)
    {
        QWheelEvent wheel(at, Widget.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&Widget, &wheel);
    }
};

TEST(MapWidget, ShowsTheTheaterPicture)
{
    ASSERT_FALSE(TheaterPicture(TempHome()).isNull());
    Map m;
    // The theater's centre is the widget's centre (100, 80); one pixel per km.
    EXPECT_EQ(m.At(50, 40), NorthWest);
    EXPECT_EQ(m.At(150, 40), NorthEast);
    EXPECT_EQ(m.At(50, 120), SouthWest);
    EXPECT_EQ(m.At(150, 120), SouthEast);
    EXPECT_EQ(m.At(98, 78), NorthWest);
    EXPECT_EQ(m.At(101, 81), SouthEast);
}

TEST(MapWidget, SnapshotHoldsTheMapWithoutPlots)
{
    Map m;
    m.Plots.At = {{100, 100}};
    m.View.DrawMap();
    // The plot stands at picture (100, 100): 28 px left of and 28 px above the centre.
    EXPECT_EQ(m.At(72, 52), PlotColour);
    Map bare(false);
    bare.View.DrawMap();
    const QImage snapshot = m.View.MapSnapshot().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(snapshot, bare.Shown());
    EXPECT_EQ(snapshot.pixelColor(72, 52), NorthWest);
}

TEST(MapWidget, OverlayRedrawsOnlyTheMovingLayers)
{
    Map m;
    m.Plots.At = {{100, 100}, {200, 60}};
    m.View.DrawMap();
    m.View.RedrawOverlay();
    const QImage once = m.Shown();
    m.View.RedrawOverlay();
    EXPECT_EQ(m.Shown(), once) << "twice gives the same picture as once";

    // The plots move: the old squares are gone, the new ones drawn, the map unchanged.
    m.Plots.At = {{150, 150}};
    m.View.RedrawOverlay();
    const QImage moved = m.Shown();
    EXPECT_EQ(moved.pixelColor(72, 52), NorthWest);
    EXPECT_EQ(once.pixelColor(172, 12), PlotColour);
    EXPECT_EQ(moved.pixelColor(172, 12), NorthEast);
    EXPECT_EQ(moved.pixelColor(122, 102), PlotColour);
    Map fresh;
    fresh.Plots.At = {{150, 150}};
    fresh.View.DrawMap();
    EXPECT_EQ(moved, fresh.Shown());

    // AI plots hidden: the overlay shows the bare map.
    m.Settings.AIVisible = false;
    m.View.RedrawOverlay();
    EXPECT_EQ(m.Shown(), m.View.MapSnapshot().convertToFormat(QImage::Format_RGB32));
}

TEST(MapWidget, WheelZoomsAboutThePointerAndResetRestores)
{
    Map m;
    const QImage start = m.Shown();
    // Picture point (120, 120), 8 km west and north of the quarters' meeting point.
    m.MovePointer({92, 72});
    m.Wheel({92, 72}, 120);
    EXPECT_EQ(m.View.View().Resolution, 2);
    // That point is now the centre, and the quarters meet 16 pixels right of and below it.
    EXPECT_EQ(m.At(100, 80), NorthWest);
    EXPECT_EQ(m.At(114, 94), NorthWest);
    EXPECT_EQ(m.At(118, 78), NorthEast);
    EXPECT_EQ(m.At(98, 98), SouthWest);
    EXPECT_EQ(m.At(118, 98), SouthEast);
    // The pointer went to the centre with the first turn: the second keeps the centre.
    m.Wheel({100, 80}, -120);
    EXPECT_EQ(m.View.View().Resolution, 1);
    EXPECT_EQ(m.At(108, 88), SouthEast);
    EXPECT_EQ(m.At(106, 86), NorthWest);

    m.View.ResetZoomAndCenter();
    EXPECT_EQ(m.Shown(), start);

    // A double click centres the view on the pointer.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(150, 80), m.Widget.mapToGlobal(QPointF(150, 80)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&m.Widget, &click);
    EXPECT_EQ(m.View.View().ViewCenterX, 178 * T);
    EXPECT_EQ(m.At(100, 40), NorthEast);
}

TEST(MapWidget, ResizeKeepsTheCentre)
{
    Map m;
    m.Widget.resize(300, 200);
    QApplication::processEvents();
    EXPECT_EQ(m.Surface->Image().size(), QSize(300, 200));
    EXPECT_EQ(m.At(148, 98), NorthWest);
    EXPECT_EQ(m.At(151, 101), SouthEast);
}

TEST(PainterSurface, StrokesTakeTheSurfaceState)
{
    PainterSurface s(100, 100);
    s.Clear();
    const QColor back(0xE0, 0xE0, 0xE0);
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    s.ForeColor = 0x0000FF; // red: red is the low byte
    s.FillColor = 0xFF0000; // blue
    // The "Dot" symbol at (20, 20): a filled circle of 3 pixels and the centre dot.
    double x = 20 * T;
    double y = 20 * T;
    DrawAreaSymbol(s, 1, x, y);
    // After it the fill is transparent again: a circle drawn next is an outline.
    s.Circle(60 * T, 20 * T, 8 * T);
    // A filled box in the foreground colour and a two-pixel line.
    double bx = 20 * T;
    double by = 60 * T;
    DrawSymbolLine(s, -5, -5, 5, 5, bx, by, true, true);
    s.DrawWidth = 2;
    s.Line(50 * T, 80 * T, 90 * T, 80 * T);
    const QImage image = s.Image();
    EXPECT_EQ(image.pixelColor(22, 20), blue) << "inside the dot";
    EXPECT_EQ(image.pixelColor(60, 20), back) << "inside the outline circle";
    EXPECT_EQ(image.pixelColor(68, 20), red) << "on the outline circle";
    EXPECT_EQ(image.pixelColor(20, 60), red) << "inside the filled box";
    EXPECT_EQ(image.pixelColor(70, 80), red);
    EXPECT_TRUE(image.pixelColor(70, 79) == red || image.pixelColor(70, 81) == red) << "the line is two pixels wide";
    EXPECT_EQ(image.pixelColor(70, 84), back);

    // Text: measured in the current font and printed with its top-left at the text position.
    s.Font = {"DejaVu Sans", 12};
    EXPECT_GT(s.TextWidth("WWWW"), s.TextWidth("ii"));
    EXPECT_GT(s.TextHeight("x"), 12 * T);
    s.CurrentX = 5 * T;
    s.CurrentY = 85 * T;
    s.Print("Hi");
    EXPECT_EQ(s.CurrentX, 0);
    EXPECT_GT(s.CurrentY, 85 * T);
    const QImage printed = s.Image();
    int ink = 0;
    for (int py = 85; py < 100; ++py) {
        for (int px = 5; px < 30; ++px) {
            ink += printed.pixelColor(px, py) == red ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 5);
}

// The display's application object with the shell's map, started, as the display program wires them.
class ShellMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteProgramFolder(home, SampleProgramSettings(), "0");
        KestravServices services;
        services.Map = &map;
        services.View = &map;
        app = std::make_unique<KestravApp>(KestravEnvironment{home.Path(), prompter, launcher, urls, clock, false},
                                           services);
        map.Bind(app->Context());
        ASSERT_EQ(app->Start(), 0);
        QApplication::processEvents();
        ASSERT_NE(map.Widget(), nullptr);
    }
    void TearDown() override
    {
        if (!app->Finished()) {
            app->Exit();
        }
    }

    TempHome home;
    ScriptedPrompter prompter;
    RecordingLauncher launcher;
    RecordingUrlOpener urls;
    ManualClock clock;
    ShellMap map;
    std::unique_ptr<KestravApp> app;
};

TEST_F(ShellMapTest, IsTheMainWindowsMap)
{
    EXPECT_TRUE(app->Main()->isAncestorOf(map.Widget()));
    EXPECT_EQ(map.Widget()->size(), app->Main()->mainFrm()->size());
    const auto* zoom = app->Main()->findChild<QLabel*>("lblZoom");
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->text(), "Zoom: x1.0");

    // "Reset Zoom and Screen Center" through the main window's command: the 64 km theater, its picture
    // a single colour, in the middle of the map and 64 pixels across.
    app->RunCommand("mnuResteZoomCenter");
    QApplication::processEvents();
    const QImage shown = map.Widget()->grab().toImage();
    const QPoint mid(shown.width() / 2, shown.height() / 2);
    EXPECT_EQ(shown.pixelColor(mid), QColor(40, 90, 160));
    EXPECT_EQ(shown.pixelColor(mid + QPoint(28, 28)), QColor(40, 90, 160));
    EXPECT_EQ(shown.pixelColor(mid - QPoint(40, 0)), QColor(0xE0, 0xE0, 0xE0));

    // A right click opens the map's context menu; "Set Center of Map" centres the view on that point.
    const QPointF at = QPointF(mid) + QPointF(20, -10);
    QMouseEvent press(QEvent::MouseButtonPress, at, map.Widget()->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(map.Widget(), &press);
    EXPECT_TRUE(app->Main()->PopUp2->isVisible());
    const double before = map.View().ViewCenterX;
    app->Main()->Command("mnuSetCenterOfMap")->trigger();
    EXPECT_DOUBLE_EQ(map.View().ViewCenterX, before + 20 * T);
    app->Main()->PopUp2->hide();
}

// Counts the map's redraws (each draws the plots once), and notes when each was made.
struct CountingPlots : PlotLayer {
    int Redraws = 0;
    QElapsedTimer Clock;
    std::vector<qint64> TimesNs;
    void RepositAllPlots(DrawSurface&, const MapViewport&) override
    {
        ++Redraws;
        if (Clock.isValid()) {
            TimesNs.push_back(Clock.nsecsElapsed());
        }
    }
    void DrawAIPlots(DrawSurface&, const MapViewport&) override {}
    void CalculateAndDrawPlotHistories(DrawSurface&, const MapViewport&) override {}
};

TEST_F(ShellMapTest, AskedForRedrawsAreMadeOncePerPassAndScreenRefresh)
{
    CountingPlots plots;
    map.Data.Plots = &plots;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !map.RedrawPending(); }, HangMs()));

    // A thousand messages' worth of requests in one pass, a full redraw among them: one redraw after the pass.
    plots.Redraws = 0;
    for (int i = 0; i < 1000; ++i) {
        map.RequestOverlay();
        if (i == 500) {
            map.RequestDrawMap();
        }
    }
    EXPECT_EQ(plots.Redraws, 0) << "nothing is drawn while the pass works";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !map.RedrawPending(); }, HangMs()));
    EXPECT_EQ(plots.Redraws, 1);

    // Requests in every pass: redraws no closer than a screen refresh (about 16 ms; counted with room for a slow
    // clock), but for a few that a paint makes of the work done since the last one, and the last request is drawn
    // too. The passes go on until many of them began and ended within that room after a redraw, where a map that
    // redraws at every pass would draw again, and until a few redraws were made: how fast the passes come does
    // not decide it.
    constexpr qint64 RefreshNs = 10'000'000;
    constexpr int SoonPasses = 50;
    constexpr int PaintedRedraws = 3;
    plots.Redraws = 0;
    plots.Clock.start();
    int soon = 0;
    long long passes = 0;
    const QDeadlineTimer bound(HangMs());
    while ((soon < SoonPasses || plots.Redraws < 5) && !bound.hasExpired()) {
        const qint64 last = plots.TimesNs.empty() ? -RefreshNs : plots.TimesNs.back();
        map.RequestOverlay();
        QApplication::processEvents();
        ++passes;
        soon += plots.Clock.nsecsElapsed() - last < RefreshNs ? 1 : 0;
    }
    ASSERT_TRUE(soon >= SoonPasses && plots.Redraws >= 5)
        << plots.Redraws << " redraws in " << passes << " passes, " << soon << " soon after one";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !map.RedrawPending(); }, HangMs()));
    std::vector<qint64> gaps;
    std::adjacent_difference(plots.TimesNs.begin(), plots.TimesNs.end(), std::back_inserter(gaps));
    EXPECT_LE(std::count_if(gaps.begin() + 1, gaps.end(), [](qint64 gap) { return gap < RefreshNs; }), PaintedRedraws)
        << plots.Redraws << " redraws in " << passes << " passes, " << soon << " soon after one; the gaps (ns) "
        << ::testing::PrintToString(gaps);
    plots.Clock.invalidate();

    // A box opening shows the picture of the work done before it.
    map.RequestOverlay();
    const int before = plots.Redraws;
    int inTheBox = -1;
    prompter.OnNextCall([&] { inTheBox = plots.Redraws; });
    prompter.Message("Box", MsgButtons::Ok, MsgIcon::None, "Title");
    EXPECT_EQ(inTheBox, before + 1);
    EXPECT_FALSE(map.RedrawPending());
    map.Data.Plots = nullptr;
}

} // namespace
