// The full rendering, the overlay redraw and the zoom, pan and centring operations of the map view,
// on the recording surface.
#include "display/mapview/MapView.h"
#include "display/mapview/RecordingSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double T = 15;

// The moving layers and the area editor write what they were asked into one log, and each draws one
// line in its own colour so that their place among the map's primitives shows.
struct Layers : PlotLayer, AreaEditorPreview {
    std::vector<std::string> Log;
    bool EditorOpen = false;
    void Mark(DrawSurface& s, const char* what, std::int32_t colour)
    {
        Log.push_back(what);
        s.ForeColor = colour;
        s.Line(0, 0, 1, 1);
    }
    void RepositAllPlots(DrawSurface& s, const MapViewport&) override { Mark(s, "clients", 1); }
    void DrawAIPlots(DrawSurface& s, const MapViewport&) override { Mark(s, "ai", 2); }
    void CalculateAndDrawPlotHistories(DrawSurface& s, const MapViewport&) override { Mark(s, "trails", 3); }
    bool AreaEditorOpen() const override { return EditorOpen; }
    void DrawTempArea(DrawSurface& s, const MapViewport&, const SettingsRecord&, const BoundingBox&) override
    {
        Mark(s, "preview", 4);
    }
    void DrawHighLights(DrawSurface& s, const MapViewport&) override { Mark(s, "highlights", 5); }
};

struct Host : MapViewHost {
    int Refreshes = 0;
    std::string ZoomText;
    std::vector<int> Scroll;
    int MiniMap = 0;
    std::vector<std::pair<int, int>> Pointer;
    void Refresh() override { ++Refreshes; }
    void SetZoomText(const std::string& text) override { ZoomText = text; }
    void SetZoomScroll(int value) override { Scroll.push_back(value); }
    void UpdateMiniMap() override { ++MiniMap; }
    void MovePointer(int x, int y) override { Pointer.emplace_back(x, y); }
};

// A 1000 km theater with a 2000-pixel picture on a 600 x 400 pixel surface, centred, at zoom 1.
struct Fixture {
    SettingsRecord Settings;
    QImage Picture{4, 4, QImage::Format_RGB32};
    bool Suspended = false;
    OneBasedList<AreaFolder> Folders;
    OneBasedList<AreaGroup> Groups;
    OneBasedList<AirfieldRecord> Airfields;
    Layers Moving;
    Host Window;
    RecordingSurface* Surface = nullptr;
    MapView View{Make()};

    std::unique_ptr<DrawSurface> Make()
    {
        auto s = std::make_unique<RecordingSurface>(600 * T, 400 * T);
        Surface = s.get();
        return s;
    }

    Fixture()
    {
        TheaterRecord theater;
        theater.Size = 1000;
        theater.PicSize = 2000;
        theater.Lat0 = 40;
        theater.Lon0 = 20;
        Settings.Maps.Add(theater);
        Settings.CurrentMap = 1;
        Settings.ShowGrid = false;
        Settings.DrawTacanLabels = false;
        Settings.DrawIlsLabels = false;
        Settings.BullseyeColor = 0xBB;
        // "Show Bullseye" is ticked.
        View.BullsVisible = true;
        Picture.fill(0);
        Folders.Add({"F", FlagTrue});
        AreaGroup group;
        group.Visible = FlagTrue;
        group.FolderIndex = 1;
        AreaRecord icon;
        icon.Kind = AreaKindIcon;
        icon.Visible = FlagTrue;
        icon.IconIndex = 23;
        icon.Color = 0xAA;
        icon.X = 500;
        icon.Y = 500;
        icon.Bounds = {480, 480, 520, 520};
        group.Areas.Add(icon);
        Groups.Add(group);
        AirfieldRecord field;
        field.Vis = true;
        field.TacanVis = true;
        field.TacanX = 510;
        field.TacanY = 510;
        field.TacanRange = 5;
        Airfields.Add(field);
        Settings.AirfTacanRangeCol = 0xCC;

        View.Data.Settings = &Settings;
        View.Data.Picture = &Picture;
        View.Data.SuspendDrawing = [this] { return Suspended; };
        View.Data.AreaFolders = &Folders;
        View.Data.AreaGroups = &Groups;
        View.Data.Airfields = &Airfields;
        View.Data.Plots = &Moving;
        View.Data.Editor = &Moving;
        View.Host = &Window;
        MapViewport& v = View.View();
        v.Size = 1000;
        v.ViewCenterX = 500 * T;
        v.ViewCenterY = 500 * T;
        v.BullsX = v.MapToViewX(400);
        v.BullsY = v.MapToViewY(600);
    }

    // The colours of the primitives drawn, in order, with the clear, picture and capture as 'C', 'P'
    // and 'S'.
    std::string Sequence() const
    {
        std::string out;
        for (const DrawOp& op : Surface->Ops) {
            switch (op.Kind) {
            case DrawOpKind::Clear:
                out += "C";
                break;
            case DrawOpKind::Picture:
                out += "P";
                break;
            case DrawOpKind::Capture:
                out += "S";
                break;
            case DrawOpKind::PaintImage:
                out += "I";
                break;
            default:
                out += std::to_string(op.ForeColor) + ",";
            }
        }
        return out;
    }
    int Redraws() const { return static_cast<int>(Surface->OfKind(DrawOpKind::Clear).size()); }
};

TEST(MapView, FullRenderingDrawsTheLayersInOrder)
{
    Fixture f;
    f.View.View().AnchorRefresh(600 * T, 400 * T);
    f.View.DrawMap();
    // Clear, picture, bullseye (0xBB = 187), area symbol and name (0xAA = 170: box, centre dot, name), TACAN range
    // (0xCC = 204) and icon, the snapshot, then clients, AI plots and trails.
    EXPECT_EQ(f.Sequence(), "CP187,187,187,170,170,170,204,0,0,S1,2,3,");
    EXPECT_EQ(f.Moving.Log, (std::vector<std::string>{"clients", "ai", "trails"}));
    EXPECT_FALSE(f.View.MapSnapshot().isNull());
    EXPECT_EQ(f.View.ViewBounds(), (BoundingBox{200, 300, 800, 700}));
    EXPECT_EQ(f.View.Surface().DrawWidth, 1);
    EXPECT_EQ(f.Window.Refreshes, 1);

    // The bullseye marker stands at the bullseye's surface position.
    const DrawOp marker = f.Surface->OfKind(DrawOpKind::Circle)[0];
    EXPECT_EQ(marker.X1, 200 * T);
    EXPECT_EQ(marker.Y1, 100 * T);

    // The picture: the visible window in picture pixels (2 per km), stretched over the surface.
    const DrawOp picture = f.Surface->OfKind(DrawOpKind::Picture)[0];
    EXPECT_EQ(picture.X2, 600 * T);
    EXPECT_EQ(picture.Y2, 400 * T);
    EXPECT_EQ(picture.Source, (std::array<double, 4>{400, 600, 1200, 800}));
}

TEST(MapView, FullRenderingSwitches)
{
    struct Case {
        const char* What;
        bool Suspended;
        bool AIVisible;
        bool BullsVisible;
        bool EditorOpen;
        bool SkipPreview;
        std::vector<std::string> Log;
        std::size_t MarkerCircles;
    };
    const Case cases[] = {
        {"suspended: nothing at all", true, true, true, false, false, {}, 0},
        {"AI hidden: neither plots nor trails", false, false, true, false, false, {"clients"}, 3},
        {"no bullseye", false, true, false, false, false, {"clients", "ai", "trails"}, 0},
        {"editor open", false, true, true, true, false, {"preview", "clients", "ai", "trails", "highlights"}, 3},
        {"editor open, preview skipped", false, true, true, true, true, {"clients", "ai", "trails", "highlights"}, 3},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Suspended = c.Suspended;
        f.Settings.AIVisible = c.AIVisible;
        f.View.BullsVisible = c.BullsVisible;
        f.Moving.EditorOpen = c.EditorOpen;
        f.Airfields.Clear();
        f.View.DrawMap(c.SkipPreview);
        EXPECT_EQ(f.Moving.Log, c.Log) << c.What;
        std::size_t markers = 0;
        for (const DrawOp& op : f.Surface->OfKind(DrawOpKind::Circle)) {
            markers += op.ForeColor == 0xBB ? 1 : 0;
        }
        EXPECT_EQ(markers, c.MarkerCircles) << c.What;
        if (c.Suspended) {
            EXPECT_TRUE(f.Surface->Ops.empty());
            EXPECT_TRUE(f.View.MapSnapshot().isNull());
            EXPECT_EQ(f.View.ViewBounds(), BoundingBox{});
        }
    }
}

TEST(MapView, OverlayRepaintsTheSnapshotAndTheMovingLayers)
{
    Fixture f;
    // Before any full rendering there is no snapshot: only the plots are drawn.
    f.View.RedrawOverlay();
    EXPECT_EQ(f.Sequence(), "1,2,3,");

    f.View.DrawMap();
    f.Surface->Ops.clear();
    f.Moving.Log.clear();
    f.Suspended = true; // the overlay does not look at the suspension
    f.Moving.EditorOpen = true;
    f.Settings.AIVisible = false;
    f.View.RedrawOverlay();
    EXPECT_EQ(f.Sequence(), "I1,5,");
    EXPECT_EQ(f.Moving.Log, (std::vector<std::string>{"clients", "highlights"}));
}

TEST(MapView, ZoomOperationsRedrawOnceAndFollowTheRules)
{
    struct Case {
        const char* What;
        double From;
        void (*Run)(MapView&);
        double To;
        int Scroll;
        const char* Label;
    };
    const Case cases[] = {
        {"in from 1", 1, [](MapView& v) { v.IncreaseResolution(); }, 2, 4798, "Zoom: x2.0"},
        {"in at the top", 1024, [](MapView& v) { v.IncreaseResolution(); }, 1024, 16384, "Zoom: x1024.0"},
        {"out at the bottom", 0.125, [](MapView& v) { v.DecreaseResolution(); }, 0.125, 0, "Zoom: x0.125"},
        {"in from 2^3.2", std::pow(2.0, 3.2), [](MapView& v) { v.IncreaseResolution(); }, 16, 8660, "Zoom: x16.0"},
        {"out from 2^3.7", std::pow(2.0, 3.7), [](MapView& v) { v.DecreaseResolution(); }, 8, 7373, "Zoom: x8.0"},
        {"reset", 64, [](MapView& v) { v.ResetResolution(); }, 1, 3511, "Zoom: x1.0"},
        {"change to 0.5", 1, [](MapView& v) { v.ChangeRes(0.5, false); }, 0.5, 2341, "Zoom: x0.5"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.View.View().Resolution = c.From;
        c.Run(f.View);
        EXPECT_DOUBLE_EQ(f.View.View().Resolution, c.To) << c.What;
        EXPECT_EQ(f.Redraws(), 1) << c.What;
        EXPECT_EQ(f.Window.Scroll, std::vector<int>{c.Scroll}) << c.What;
        EXPECT_EQ(f.Window.ZoomText, c.Label) << c.What;
        EXPECT_EQ(f.Window.MiniMap, 1) << c.What;
    }
    // The scroll bar sets the zoom without being moved back.
    Fixture f;
    f.View.SetResolutionFromScroll(4000);
    EXPECT_GT(f.View.View().Resolution, 1);
    EXPECT_TRUE(f.Window.Scroll.empty());
    EXPECT_EQ(f.Redraws(), 1);
    EXPECT_FALSE(f.View.SuppressZoomScroll());
}

TEST(MapView, WheelZoomsAboutThePointer)
{
    Fixture f;
    MapViewport& v = f.View.View();
    // The pointer over map point (550, 450): 50 km right of and 50 km below the centre at zoom 1.
    f.View.PointerMoved(350 * T, 250 * T);
    EXPECT_NEAR(v.CursorMapX, 550, 1e-9);
    EXPECT_NEAR(v.CursorMapY, 450, 1e-9);
    f.View.Wheel(true);
    EXPECT_EQ(v.Resolution, 2);
    EXPECT_NEAR(v.SurfaceToMapX(300 * T, 600 * T), 550, 1e-9) << "the point under the pointer is the centre";
    EXPECT_NEAR(v.SurfaceToMapY(200 * T, 400 * T), 450, 1e-9);
    EXPECT_EQ(f.Redraws(), 1);
    EXPECT_EQ(f.Window.Pointer, (std::vector<std::pair<int, int>>{{300, 200}}));
    // The pointer now rests at the centre, so the next wheel keeps the centre.
    f.View.Wheel(false);
    EXPECT_EQ(v.Resolution, 1);
    EXPECT_NEAR(v.SurfaceToMapX(300 * T, 600 * T), 550, 1e-9);
    // The bullseye's screen position follows the view.
    EXPECT_DOUBLE_EQ(v.BullsScreenX, v.MapToSurfaceX(400, 600 * T));
    EXPECT_DOUBLE_EQ(v.BullsScreenY, v.MapToSurfaceY(600, 400 * T));
}

TEST(MapView, ResetZoomAndCentreKeepsTheAnchorsOnTheMap)
{
    Fixture f;
    MapViewport& v = f.View.View();
    v.Resolution = 16;
    v.ViewCenterX = 100 * T;
    v.ViewCenterY = 900 * T;
    v.CursorStartX = v.MapToViewX(10);
    v.CursorStartY = v.MapToViewY(20);
    f.View.ResetZoomAndCenter();
    EXPECT_EQ(v.Resolution, 1);
    EXPECT_EQ(v.ViewCenterX, 500 * T);
    EXPECT_EQ(v.ViewCenterY, 500 * T);
    EXPECT_EQ(f.Window.Scroll, std::vector<int>{3511});
    EXPECT_EQ(f.Window.ZoomText, "Zoom: x1.0");
    EXPECT_EQ(f.Redraws(), 1);
    EXPECT_DOUBLE_EQ(v.BullsScreenX, v.MapToSurfaceX(400, 600 * T));
    EXPECT_DOUBLE_EQ(v.BullsScreenY, v.MapToSurfaceY(600, 400 * T));
    EXPECT_EQ(v.CursorStartScreenX, static_cast<float>(v.MapToSurfaceX(10, 600 * T)));
    EXPECT_EQ(f.Window.Pointer.size(), 1u);
}

TEST(MapView, CentringPanningAndPresets)
{
    Fixture f;
    MapViewport& v = f.View.View();
    // Centring on the pointer with no redraw, then with one.
    f.View.PointerMoved(310 * T, 200 * T);
    f.View.SetCenterOfScreen(true);
    EXPECT_EQ(v.ViewCenterX, 510 * T);
    EXPECT_EQ(f.Redraws(), 0);
    EXPECT_FALSE(v.ViewChanging);
    f.View.PointerMoved(300 * T, 190 * T);
    f.View.SetCenterOfScreen(false);
    EXPECT_EQ(v.ViewCenterY, 490 * T);
    EXPECT_EQ(f.Redraws(), 1);

    // Pans redraw once each and leave the zoom label alone.
    f.Window.ZoomText.clear();
    f.View.MoveScreen(MoveUp);
    EXPECT_EQ(v.ViewCenterY, 290 * T);
    f.View.MoveScreen(MoveToTheaterCentre);
    EXPECT_EQ(v.ViewCenterX, 500 * T);
    f.View.MoveScreen(42);
    EXPECT_EQ(f.Redraws(), 4);
    EXPECT_TRUE(f.Window.ZoomText.empty());

    // A preset is shown as stored; one that cannot be shown is ignored.
    f.View.SetViewShortcut({-100, 20000, 4});
    EXPECT_EQ(v.ViewCenterX, -100);
    EXPECT_EQ(v.Resolution, 4);
    EXPECT_EQ(f.Window.ZoomText, "Zoom: x4.0");
    EXPECT_EQ(f.Redraws(), 5);
    f.View.SetViewShortcut({1, 2, 0});
    f.View.SetViewShortcut({1, 2, std::nan("")});
    EXPECT_EQ(v.Resolution, 4);
    EXPECT_EQ(f.Redraws(), 5);
}

} // namespace
