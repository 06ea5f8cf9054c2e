// The map's two drawing paths on a 1920 x 1080 surface over a 4096-pixel theater picture: the full
// rendering with 200 areas and 50 airfields, and the overlay redraw with 500 AI plots, 100 client plots
// with their histories and 3000 trail dots. Run with --benchmark_repetitions to see the medians.
#include "display/mapview/MapView.h"
#include "display/mapview/PainterSurface.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double T = 15;
constexpr double TheaterKm = 1024;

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
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            line[x] = qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, ((x ^ y) >> 4) & 0xFF);
        }
    }
    return picture;
}

// Plots drawn the way the link draws them: a symbol, a label and, for clients, a history line.
struct BenchPlots : PlotLayer {
    struct Client {
        double X;
        double Y;
        std::vector<std::pair<double, double>> History;
    };
    std::vector<std::pair<double, double>> Ai;     // km east, km south
    std::vector<std::pair<double, double>> Trails; // km east, km south
    std::vector<Client> Clients;                   // km east, km north

    void RepositAllPlots(DrawSurface& s, const MapViewport& v) override
    {
        s.Font = {"Verdana", 8};
        for (const Client& c : Clients) {
            double px = v.MapToSurfaceX(c.X, s.Width());
            double py = v.MapToSurfaceY(c.Y, s.Height());
            s.ForeColor = 0x00C000;
            for (const auto& [hx, hy] : c.History) {
                const double qx = v.MapToSurfaceX(hx, s.Width());
                const double qy = v.MapToSurfaceY(hy, s.Height());
                s.Line(px, py, qx, qy);
                px = qx;
                py = qy;
            }
            const double cx = v.MapToSurfaceX(c.X, s.Width());
            const double cy = v.MapToSurfaceY(c.Y, s.Height());
            s.Circle(cx, cy, 5 * T);
            s.CurrentX = cx + 8 * T;
            s.CurrentY = cy;
            s.Print("PLAYER 12");
            s.Print("FL250 450");
        }
    }
    void DrawAIPlots(DrawSurface& s, const MapViewport& v) override
    {
        s.ForeColor = 0x0000FF;
        s.Font = {"Verdana", 7};
        for (const auto& [x, y] : Ai) {
            const double cx = v.PictureToSurfaceX(x, s.Width());
            const double cy = v.PictureToSurfaceY(y, s.Height());
            s.Circle(cx, cy, 4 * T);
            s.CurrentX = cx + 6 * T;
            s.CurrentY = cy - 6 * T;
            s.Print("MIG29 250");
        }
    }
    void CalculateAndDrawPlotHistories(DrawSurface& s, const MapViewport& v) override
    {
        s.Fill = FillStyle::Solid;
        for (const auto& [x, y] : Trails) {
            s.FillColor = 0x0000FF;
            s.Circle(v.PictureToSurfaceX(x, s.Width()), v.PictureToSurfaceY(y, s.Height()), T);
        }
        s.Fill = FillStyle::Transparent;
    }
};

struct Scene {
    SettingsRecord Settings;
    QImage Picture = TheaterPicture();
    OneBasedList<AreaFolder> Folders;
    OneBasedList<AreaGroup> Groups;
    OneBasedList<AirfieldRecord> Airfields;
    BenchPlots Plots;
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
        group.FolderIndex = 1;
        for (int i = 0; i < 200; ++i) {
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
                f.IlsDes[k] = k < 2 ? (k == 0 ? "09" : "27") : "-";
                f.Ils[k] = "11090";
                f.IlsVis[k] = true;
                f.IlsR[k] = {f.TacanX + (k == 0 ? -2.0 : 2.0), f.TacanY};
                f.IlsDrawHeading[k] = k == 0 ? 180 : 0;
            }
            Airfields.Add(f);
        }
        for (int i = 0; i < 500; ++i) {
            Plots.Ai.emplace_back(100 + (i * 13) % 800, 100 + (i * 29) % 800);
        }
        for (int i = 0; i < 3000; ++i) {
            Plots.Trails.emplace_back(100 + (i * 17) % 800, 100 + (i * 31) % 800);
        }
        for (int i = 0; i < 100; ++i) {
            BenchPlots::Client c{100.0 + (i * 41) % 800, 100.0 + (i * 43) % 800, {}};
            for (int k = 1; k <= 20; ++k) {
                c.History.emplace_back(c.X - k * 0.5, c.Y - k * 0.3);
            }
            Plots.Clients.push_back(std::move(c));
        }
        View = std::make_unique<MapView>(std::make_unique<PainterSurface>(1920, 1080));
        View->Data.Settings = &Settings;
        View->Data.Picture = &Picture;
        View->Data.AreaFolders = &Folders;
        View->Data.AreaGroups = &Groups;
        View->Data.Airfields = &Airfields;
        View->Data.Plots = &Plots;
        MapViewport& v = View->View();
        v.Resolution = 2;
        v.ViewCenterX = TheaterKm / 2 * T;
        v.ViewCenterY = TheaterKm / 2 * T;
        v.BullsX = v.MapToViewX(500);
        v.BullsY = v.MapToViewY(500);
        v.AnchorRefresh(1920 * T, 1080 * T);
    }
};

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
        benchmark::DoNotOptimize(static_cast<PainterSurface&>(scene.View->Surface()).Image().constBits());
    }
}
BENCHMARK(BM_MapFullRedraw)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MapOverlayRedraw(benchmark::State& state)
{
    Scene& scene = TheScene();
    scene.View->DrawMap();
    for (auto _ : state) {
        scene.View->RedrawOverlay();
        benchmark::DoNotOptimize(static_cast<PainterSurface&>(scene.View->Surface()).Image().constBits());
    }
}
BENCHMARK(BM_MapOverlayRedraw)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
