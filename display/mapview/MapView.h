// The map view: the view state, the surface it draws on, the full rendering with its snapshot and the
// overlay redraw, and the zoom, pan and centring operations. It draws the static layers itself and the
// moving ones through the plot layer; the window around the surface is reached through MapViewHost.
#pragma once

#include "common/OneBasedList.h"
#include "display/areas/AreaRecords.h"
#include "display/base/SettingsRecord.h"
#include "display/base/ViewPresets.h"
#include "display/mapview/DrawSurface.h"
#include "display/mapview/MapServices.h"
#include "display/mapview/MapViewport.h"
#include "display/mapview/PlotLayer.h"
#include "display/radio/AirfieldRecord.h"

#include <QImage>

#include <functional>
#include <memory>
#include <string>

// What the map's operations touch outside the surface: the window, the zoom read-out of the status bar,
// the options window's zoom scroll bar, the minimap and the mouse pointer.
class MapViewHost {
public:
    virtual ~MapViewHost() = default;
    // The surface's image changed: show it.
    virtual void Refresh() {}
    virtual void SetZoomText(const std::string& /*text*/) {}
    // Moves the zoom scroll bar; MapView::SuppressZoomScroll() is true meanwhile, so the bar's change
    // handling must not set the zoom from it.
    virtual void SetZoomScroll(int /*value*/) {}
    virtual void UpdateMiniMap() {}
    // Puts the mouse pointer on the centre of the surface (pixels x, y of the surface).
    virtual void MovePointer(int /*x*/, int /*y*/) {}
    // A redraw was asked for: call MapView::FlushRedraw once the event loop has done the work at hand, and
    // not more often than the screen refreshes.
    virtual void RedrawRequested() {}
};

// The data the map draws, owned by other subsystems; a null entry draws nothing.
struct MapData {
    const SettingsRecord* Settings = nullptr;
    const QImage* Picture = nullptr;
    std::function<bool()> SuspendDrawing;
    const OneBasedList<AreaFolder>* AreaFolders = nullptr;
    const OneBasedList<AreaGroup>* AreaGroups = nullptr;
    const OneBasedList<AirfieldRecord>* Airfields = nullptr;
    PlotLayer* Plots = nullptr;
    AreaEditorPreview* Editor = nullptr;
};

class MapView : public MapServices {
public:
    explicit MapView(std::unique_ptr<DrawSurface> surface);
    ~MapView() override;

    MapData Data;
    MapViewHost* Host = nullptr;
    // The bullseye marker is drawn: set by the options window's "Show Bullseye" box (from the settings at
    // start-up), off until then.
    bool BullsVisible = false;

    MapViewport& View() { return view_; }
    const MapViewport& View() const { return view_; }
    DrawSurface& Surface() { return *surface_; }
    // The map window of the last full rendering (km).
    const BoundingBox& ViewBounds() const { return viewBounds_; }
    // The static layers of the last full rendering; null before the first.
    const QImage& MapSnapshot() const { return snapshot_; }
    void ReleaseSnapshot() { snapshot_ = QImage(); }

    // The full redraw: picture, grid, bullseye, areas, airfields and the area editor's preview (unless
    // skipEditorPreview), the snapshot, then the moving layers and the editor's highlights. Nothing while
    // drawing is suspended; a failing step is skipped.
    void DrawMap(bool skipEditorPreview = false);
    // The snapshot painted back, the moving layers and the editor's highlights drawn on it; a full redraw that
    // is pending runs first.
    void RedrawOverlay();

    // The same two redraws asked for by work that can come many times in one pass of the event loop
    // (messages from the server, option changes, area edits): the map is marked stale and the host is told;
    // FlushRedraw then makes the picture that the calls would have left, drawing once.
    void RequestDrawMap();
    void RequestOverlay();
    // Makes the pending redraw now (the host's frame, a modal box about to open, a screenshot).
    void FlushRedraw();
    bool RedrawPending() const { return drawMapPending_ || overlayPending_; }

    // The map surface got a new size (surface pixels); the view follows with one redraw.
    void SurfaceResized();
    // A mouse move over the surface at (x, y) twips.
    void PointerMoved(double x, double y);
    // The wheel over the map: zoom one step about the pointer.
    void Wheel(bool forward);

    // MapServices
    void ChangeRes(double resolution, bool keepScroll) override;
    void IncreaseResolution() override;
    void DecreaseResolution() override;
    void SetCenterOfScreen(bool noRedraw) override;
    void ResetZoomAndCenter() override;

    void ResetResolution();
    // The zoom from a position of the options window's zoom scroll bar (0..16384).
    void SetResolutionFromScroll(int value);
    void SetScrollValFromResolution();
    bool SuppressZoomScroll() const { return suppressZoomScroll_; }
    // Recalls a stored view as stored; a view whose zoom is not above 0 cannot be shown and is ignored.
    void SetViewShortcut(const ViewShortcut& preset);
    // 1 up, 2 down, 3 left, 4 right by half a screen, 5 the theater's centre.
    void MoveScreen(int direction);
    // The pointer goes to the centre of the surface, and the view's pointer position with it.
    void CenterMousePointer();

private:
    // Takes the current theater's size and origin into the viewport.
    void SyncTheater();
    void AnchorRefresh();
    void UpdateMiniMap();
    void Refresh();
    void DrawPlots();
    bool EditorOpen() const;
    void DrawHighLights();
    // DrawMap's pass; false when drawing is suspended and nothing was drawn.
    bool DrawMapPass(bool skipEditorPreview);

    std::unique_ptr<DrawSurface> surface_;
    MapViewport view_;
    BoundingBox viewBounds_;
    QImage snapshot_;
    bool suppressZoomScroll_ = false;
    // Redraws asked for and not made yet; an overlay asked for after a full redraw is made after it.
    bool drawMapPending_ = false;
    bool overlayPending_ = false;
};
