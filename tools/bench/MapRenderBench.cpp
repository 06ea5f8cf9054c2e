// The map's two drawing paths on a 1920 x 1080 surface over a 4096-pixel theater picture: the full
// rendering with 200 areas and 50 airfields, and the overlay redraw with the link's own plot drawing of 500
// AI plots, 100 client plots with labels, speed vectors and 20 history points each, and a trail of 3000
// dots. Run with --benchmark_repetitions to see the medians.
#include "display/link/PlotDrawing.h"
#include "display/mapview/MapView.h"
#include "display/mapview/PainterSurface.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Factor applied to the view center and to the surface size: 1920 x 1080 pixels become 28,800 x
// 16,200.
constexpr double T = 15;
constexpr double TheaterKm = 1024;

// Creates the Qt application if the process has none yet. The platform variable has to be set
// before the constructor reads it, and argc and argv are static because QGuiApplication keeps
// referring to them for its whole life.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "halvern_bench";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication app(argc, argv);
    }
}

QImage TheaterPicture()
{
    QImage picture(4096, 4096, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        // Format_RGB32 stores 32 bits per pixel, the size of QRgb, so a scan line can be written
        // as an array of it.
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // Red and green wrap at 256 while blue changes in 16-pixel blocks. Pixel (40, 0) gets
            // red 280 & 255 = 24, green 0 and blue 2.
            line[x] = qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, ((x ^ y) >> 4) & 0xFF);
        }
    }
    return picture;
}

// The view's Data points into this object, so a Scene must stay at one address. Members are
// destroyed in reverse order, which removes View before Plots and the lists it points to; keep
// View last.
struct Scene {
    SettingsRecord Settings;
    // Initialized before the constructor body, and so before EnsureApplication runs. A QImage
    // filled through its scan lines needs no application.
    QImage Picture = TheaterPicture();
    OneBasedList<AreaFolder> Folders;
    OneBasedList<AreaGroup> Groups;
    OneBasedList<AirfieldRecord> Airfields;
    LinkData Link;
    std::unique_ptr<PlotDrawer> Plots;
    std::unique_ptr<MapView> View;

    Scene()
    {
        EnsureApplication();
        TheaterRecord theater;
        theater.Size = TheaterKm;
        theater.PicSize = 4096;
        theater.Lat0 = 36;
        theater.Lon0 = 124;
        Settings.Maps.Add(theater);
        Settings.CurrentMap = 1;
        Folders.Add({"Folder", FlagTrue});
        AreaGroup group;
        group.Visible = FlagTrue;
        // The lists count from 1, so this is the folder added just above.
        group.FolderIndex = 1;
        for (int i = 0; i < 200; ++i) {
            // The strides 37 and 53 share no factor with 800 and 700, so the 200 areas get
            // different x and different y values. Area 22 lands at x = 100 + 814 % 800 = 114 and y
            // = 150 + 1166 % 700 = 616.
            const double x = 100 + (i * 37) % 800;
            const double y = 150 + (i * 53) % 700;
            AreaRecord a;
            a.Name = "Area " + std::to_string(i);
            a.Visible = FlagTrue;
            a.Color = 0x000080 + i;
            a.Kind = static_cast<std::int16_t>(1 + i % 5);
            a.X = x;
            a.Y = y;
            a.Radius = 10;
            a.IconIndex = static_cast<std::int16_t>(1 + i % 31);
            a.Text = "Text " + std::to_string(i);
            for (int k = 0; k < 6; ++k) {
                a.Lines.Add({x + k * 5, y, x + k * 5 + 5, y + 5});
                a.FlightPlanPoints.Add({x + k * 10, y + k * 3, 20000.0 + k, static_cast<std::int16_t>(1 + k % 3)});
            }
            a.ShowWaypointAlt = true;
            // Has to enclose what the area draws: the lines reach x + 30, the flight plan x + 50
            // and y + 15, and the radius is 10.
            a.Bounds = {x - 20, y - 20, x + 60, y + 60};
            group.Areas.Add(a);
        }
        Groups.Add(group);
        for (int i = 0; i < 50; ++i) {
            AirfieldRecord f;
            f.Name = "Airbase " + std::to_string(i);
            f.Uhf = "251000";
            f.Vhf = "138500";
            f.Tacan = "061";
            f.TacanBand = "X";
            f.TacanX = 100 + (i * 97) % 800;
            f.TacanY = 150 + (i * 71) % 700;
            f.TacanRange = 40;
            f.Vis = true;
            f.TacanVis = true;
            for (std::size_t k = 0; k < RunwayEndCount; ++k) {
                // The first two runway ends carry the names 09 and 27 and lie 2 to either side of
                // the TACAN position. Any further end is named "-" and shares the position and
                // heading of the second.
                f.IlsDes[k] = k < 2 ? (k == 0 ? "09" : "27") : "-";
                f.Ils[k] = "11090";
                f.IlsVis[k] = true;
                f.IlsR[k] = {f.TacanX + (k == 0 ? -2.0 : 2.0), f.TacanY};
                f.IlsDrawHeading[k] = k == 0 ? 180 : 0;
            }
            Airfields.Add(f);
        }
        FillLink();
        Plots = std::make_unique<PlotDrawer>(Link, Settings);
        View = std::make_unique<MapView>(std::make_unique<PainterSurface>(1920, 1080));
        View->Data.Settings = &Settings;
        View->Data.Picture = &Picture;
        View->Data.AreaFolders = &Folders;
        View->Data.AreaGroups = &Groups;
        View->Data.Airfields = &Airfields;
        // A plain pointer; Plots keeps the ownership.
        View->Data.Plots = Plots.get();
        MapViewport& v = View->View();
        v.Resolution = 2;
        // The middle of the theater: 1024 / 2 * 15 = 7680 on both axes.
        v.ViewCenterX = TheaterKm / 2 * T;
        v.ViewCenterY = TheaterKm / 2 * T;
        v.BullsX = v.MapToViewX(500);
        v.BullsY = v.MapToViewY(500);
        // Must match the size given to PainterSurface above.
        v.AnchorRefresh(1920 * T, 1080 * T);
    }

    void FillLink();
};

// What the link's lists hold in a busy session: hostile and friendly AI with their names and values, the
// trail of six updates, and clients that have reported twenty positions.
void Scene::FillLink()
{
    for (int i = 0; i < 500; ++i) {
        AIPlot a;
        char name[16];
        // Pads the name with blanks to exactly ten characters. The longest, VIPER505, has eight,
        // so none is cut, and ten plus the terminator fit the buffer.
        std::snprintf(name, sizeof name, "%-10.10s", ((i % 5 == 0 ? "VIPER" : "MIG") + std::to_string(10 + i)).c_str());
        a.Name = name;
        a.Value = static_cast<std::int16_t>((i * 10) % 450);
        a.MapX = static_cast<float>(100 + (i * 13) % 800);
        a.MapY = static_cast<float>(100 + (i * 29) % 800);
        // One plot in five is friendly, the same ones that are named VIPER: 100 friendly and 400
        // hostile.
        a.Hostile = i % 5 == 0 ? 0 : 1;
        Link.AIPlots.Add(a);
    }
    for (int i = 0; i < 3000; ++i) {
        // Both coordinates repeat after 800 dots, so the 3000 dots share 800 places, up to four on
        // one. The third value runs from 1 to 6, with 500 dots for each.
        Link.AITrail.Add({static_cast<float>(100 + (i * 17) % 800), static_cast<float>(100 + (i * 31) % 800),
                          static_cast<std::uint8_t>(1 + i % 6), i % 5 == 0 ? FriendlyTrailColor : 255});
    }
    for (int i = 0; i < 100; ++i) {
        ClientPlot c;
        c.ID = static_cast<std::int16_t>(i + 1);
        c.SlotId = c.ID;
        c.Name = "Player " + std::to_string(i + 1);
        c.DisplayName = "Airplane " + std::to_string(i + 1);
        c.Status.assign(1, 'O');
        c.Color = 0x00C000;
        c.Alt = static_cast<std::int16_t>(200 + i);
        c.Speed = static_cast<std::int16_t>(300 + i);
        c.X = 100.0 + (i * 41) % 800;
        c.Y = 100.0 + (i * 43) % 800;
        // Counts down so that the farthest point comes first: from 10 behind in x and 6 in y up to
        // 0.5 and 0.3 behind the current position.
        for (int k = 20; k >= 1; --k) {
            c.History.Add({c.X - k * 0.5, c.Y - k * 0.3});
        }
        c.PrevPos = "0100.0000100.000";
        Link.Clients.Add(c);
    }
}

// Both benchmarks share this scene, so plots moved by one stay moved for the next. An application
// created inside the Scene constructor is complete before the scene is, and is therefore destroyed
// after it.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_MapFullRedraw(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        scene.View->DrawMap();
        // The cast relies on the surface type handed to MapView in Scene. constBits reads the
        // pixels without making QImage detach a copy.
        benchmark::DoNotOptimize(static_cast<PainterSurface&>(scene.View->Surface()).Image().constBits());
    }
}
BENCHMARK(BM_MapFullRedraw)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Overlay redraws while the plots move: with the argument 100 every client and AI plot moves between two
// redraws (an AI update), with 3 only every 33rd plot does (a few positions between two screen refreshes).
void BM_MapOverlayRedraw(benchmark::State& state)
{
    Scene& scene = TheScene();
    // Drawn before the timed loop, so the full rendering does not count toward the overlay's time.
    scene.View->DrawMap();
    // Integer division: 100 gives 1 and 3 gives 33. Arguments must stay within 1 to 100, since 0
    // divides by zero and anything larger makes everyNth 0, which breaks the modulo below.
    const auto everyNth = static_cast<std::size_t>(100 / state.range(0));
    float step = 0.5f;
    std::size_t first = 0;
    for (auto _ : state) {
        // The sign flips on each pass and everyNth is odd for both arguments, so a plot's
        // successive moves cancel out and it does not drift. An even everyNth would push the same
        // plot the same way each time.
        step = -step;
        first = (first + 1) % everyNth;
        // Starts at 1 + first because the lists count from 1. With a stride of 33, a pass moves 15
        // or 16 AI plots and 3 or 4 clients, and first shifts the choice by one plot per pass.
        for (std::size_t i = 1 + first; i <= scene.Link.AIPlots.Count(); i += everyNth) {
            scene.Link.AIPlots[i].MapX += step;
        }
        for (std::size_t i = 1 + first; i <= scene.Link.Clients.Count(); i += everyNth) {
            scene.Link.Clients[i].Y += step;
        }
        scene.View->RedrawOverlay();
        benchmark::DoNotOptimize(static_cast<PainterSurface&>(scene.View->Surface()).Image().constBits());
    }
}
BENCHMARK(BM_MapOverlayRedraw)
    ->Arg(100)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
