/*
 * Draws the map in two stages and keeps zoom, centre and pointer in step with the picture.
 * DrawMapPass renders the static layers, captures them as a snapshot and puts plots and editor
 * highlights on top; RedrawOverlay paints the snapshot back and repeats only the top part. The
 * Request calls just raise flags, which FlushRedraw later turns into a picture. Zoom, pan and
 * centring share an order: change the viewport, refresh anchors and minimap, then draw, since
 * drawing reads positions worked out before it.
 */
#include "display/mapview/MapView.h"

#include "common/NumberText.h"
#include "display/mapview/MapLayers.h"

#include <cmath>
#include <exception>
#include <utility>

namespace {

// Runs one step of a full rendering: a step that fails is skipped and the pass goes on.
template <typename F> void Step(F&& step)
{
    // Only exceptions derived from std::exception are swallowed; anything else leaves the pass.
    try {
        std::forward<F>(step)();
    } catch (const std::exception&) {
    }
}

} // namespace

// The surface must not be null. Its size is stored at once because centring and panning read
// PicWidth and PicHeight, not the surface.
MapView::MapView(std::unique_ptr<DrawSurface> surface) : surface_(std::move(surface))
{
    view_.TwipsPerPixelX = surface_->TwipsPerPixelX();
    view_.TwipsPerPixelY = surface_->TwipsPerPixelY();
    view_.PicWidth = surface_->Width();
    view_.PicHeight = surface_->Height();
}

MapView::~MapView() = default;

// With no settings or no current theater the viewport keeps its previous size and origin. The view
// centre is not clamped to a new size here.
void MapView::SyncTheater()
{
    if (Data.Settings == nullptr) {
        return;
    }
    if (const TheaterRecord* theater = Data.Settings->CurrentTheater()) {
        view_.Size = theater->Size;
        view_.Lat0 = theater->Lat0;
        view_.Lon0 = theater->Lon0;
    }
}

// Must follow a change of zoom, centre or surface size and precede the drawing: DrawMapPass takes
// the bullseye's screen position as it stands and does not recompute it.
void MapView::AnchorRefresh()
{
    view_.AnchorRefresh(surface_->Width(), surface_->Height());
}

void MapView::UpdateMiniMap()
{
    if (Host != nullptr) {
        Host->UpdateMiniMap();
    }
}

void MapView::Refresh()
{
    if (Host != nullptr) {
        Host->Refresh();
    }
}

bool MapView::EditorOpen() const
{
    return Data.Editor != nullptr && Data.Editor->AreaEditorOpen();
}

void MapView::DrawMap(bool skipEditorPreview)
{
    DrawMapPass(skipEditorPreview);
}

bool MapView::DrawMapPass(bool skipEditorPreview)
{
    // Returning before the flags are cleared keeps a pending request alive while drawing is
    // suspended.
    if (Data.SuspendDrawing && Data.SuspendDrawing()) {
        return false;
    }
    // The pass clears the surface: what was pending is drawn by it.
    drawMapPending_ = false;
    overlayPending_ = false;
    SyncTheater();
    DrawSurface& s = *surface_;
    s.Clear();
    const double w = s.Width();
    const double h = s.Height();
    const double tppx = s.TwipsPerPixelX();
    const double tppy = s.TwipsPerPixelY();
    const double res = view_.Resolution;
    const TheaterRecord* theater = Data.Settings != nullptr ? Data.Settings->CurrentTheater() : nullptr;

    Step([&] {
        if (Data.Picture == nullptr || Data.Picture->isNull() || theater == nullptr || !(theater->Size > 0)) {
            return;
        }
        // k is picture units per km, and the last four arguments cut out the visible part of the
        // picture. With PicSize 2000, Size 1000, 15 twips per pixel, w 12000, zoom 2 and the
        // centre at 7500 view units, the cut starts at 2 * (7500 - 3000) / 15 = 600 and is 800
        // wide, so its middle is 1000, the picture's centre.
        const double k = theater->PicSize / theater->Size;
        s.PaintPicture(*Data.Picture, 0, 0, w, h, k * (view_.ViewCenterX - w / (2 * res)) / tppx,
                       k * (view_.ViewCenterY - h / (2 * res)) / tppy, k * w / (res * tppx), k * h / (res * tppy));
    });
    if (Data.Settings != nullptr) {
        Step([&] { DrawGrid(s, view_, *Data.Settings); });
    }
    s.DrawWidth = 1;
    if (BullsVisible && Data.Settings != nullptr) {
        Step([&] { DrawBullseyeMarker(s, view_.BullsScreenX, view_.BullsScreenY, Data.Settings->BullseyeColor); });
    }
    // Computed before the area layer and the editor's preview, which both receive it.
    viewBounds_ = ComputeViewBounds(view_, w, h);
    if (Data.Settings != nullptr && Data.AreaFolders != nullptr && Data.AreaGroups != nullptr) {
        Step([&] { DrawAreaLayer(s, view_, *Data.Settings, *Data.AreaFolders, *Data.AreaGroups, viewBounds_); });
    }
    if (Data.Settings != nullptr && Data.Airfields != nullptr) {
        Step([&] { DrawAirfieldLayer(s, view_, *Data.Settings, *Data.Airfields); });
    }
    // The area under edit is part of the static map, so the overlay redraw paints it back with the rest.
    if (!skipEditorPreview && Data.Settings != nullptr && EditorOpen()) {
        Step([&] { Data.Editor->DrawTempArea(s, view_, *Data.Settings, viewBounds_); });
    }
    // Captured before plots and highlights are drawn; otherwise the overlay redraw would paint
    // their old positions back under the new ones.
    snapshot_ = s.Capture();
    DrawPlots();
    DrawHighLights();
    Refresh();
    return true;
}

void MapView::DrawHighLights()
{
    if (EditorOpen()) {
        Step([&] { Data.Editor->DrawHighLights(*surface_, view_); });
    }
}

void MapView::DrawPlots()
{
    if (Data.Plots == nullptr) {
        return;
    }
    // Runs even with AIVisible off; only the two calls after it depend on that setting.
    Step([&] { Data.Plots->RepositAllPlots(*surface_, view_); });
    if (Data.Settings != nullptr && Data.Settings->AIVisible) {
        Step([&] { Data.Plots->DrawAIPlots(*surface_, view_); });
        Step([&] { Data.Plots->CalculateAndDrawPlotHistories(*surface_, view_); });
    }
}

void MapView::RedrawOverlay()
{
    if (drawMapPending_) {
        DrawMapPass(false);
        // A suspended pass returns with the flag still set, so it is cleared here as well.
        drawMapPending_ = false;
    }
    overlayPending_ = false;
    surface_->PaintImage(snapshot_);
    DrawPlots();
    DrawHighLights();
    Refresh();
}

void MapView::RequestDrawMap()
{
    drawMapPending_ = true;
    // The full redraw clears the surface: an overlay asked for before it would leave nothing.
    overlayPending_ = false;
    if (Host != nullptr) {
        Host->RedrawRequested();
    }
}

void MapView::RequestOverlay()
{
    overlayPending_ = true;
    if (Host != nullptr) {
        Host->RedrawRequested();
    }
}

void MapView::FlushRedraw()
{
    // Both requests are read and cleared before anything is drawn. DrawMapPass clears
    // overlayPending_ itself, so the overlay request has to be saved beforehand for the test
    // below.
    const bool full = std::exchange(drawMapPending_, false);
    const bool overlay = std::exchange(overlayPending_, false);
    const bool drawn = full && DrawMapPass(false);
    // A full pass ends with the moving layers, so an overlay after it draws the same picture again, except
    // with the area editor open: the overlay then ends with the editor's own image.
    if (overlay && (!drawn || EditorOpen())) {
        RedrawOverlay();
    }
}

// The view centre and the zoom stay as they are (0 keeps the zoom), so the map grows or shrinks
// around its middle.
void MapView::SurfaceResized()
{
    view_.PicWidth = surface_->Width();
    view_.PicHeight = surface_->Height();
    UpdateMiniMap();
    ChangeRes(0, false);
}

void MapView::PointerMoved(double x, double y)
{
    // Needed before the conversion: CursorMapY is measured from the theater's Size.
    SyncTheater();
    view_.CursorScreenX = x;
    view_.CursorScreenY = y;
    view_.CursorMapX = view_.SurfaceToMapX(x, surface_->Width());
    view_.CursorMapY = view_.SurfaceToMapY(y, surface_->Height());
}

void MapView::Wheel(bool forward)
{
    // Centres without drawing, so that the zoom step makes the only redraw. The pointer is then at
    // the surface's centre, and a second wheel step without a mouse move shifts nothing.
    SetCenterOfScreen(true);
    if (forward) {
        IncreaseResolution();
    } else {
        DecreaseResolution();
    }
}

// The zoom is set first because the scroll bar, the anchors, the minimap and the drawing all read
// it. Callers that have already changed view_.Resolution pass 0 to run the rest of the sequence.
void MapView::ChangeRes(double resolution, bool keepScroll)
{
    SyncTheater();
    if (resolution > 0) {
        view_.Resolution = resolution;
    }
    if (!keepScroll) {
        SetScrollValFromResolution();
    }
    view_.PicWidth = surface_->Width();
    view_.PicHeight = surface_->Height();
    AnchorRefresh();
    UpdateMiniMap();
    DrawMap(false);
    if (Host != nullptr) {
        Host->SetZoomText(ZoomLabelText(view_.Resolution));
    }
}

void MapView::IncreaseResolution()
{
    view_.Resolution = StepResolution(view_.Resolution, true);
    ChangeRes(0, false);
}

void MapView::DecreaseResolution()
{
    view_.Resolution = StepResolution(view_.Resolution, false);
    ChangeRes(0, false);
}

void MapView::ResetResolution()
{
    view_.Resolution = 1.0;
    ChangeRes(0, false);
}

void MapView::SetResolutionFromScroll(int value)
{
    view_.Resolution = ResolutionFromScroll(ZoomScrollMin, ZoomScrollMax, value);
    // The bar stays where the user put it. Position 4000 gives a zoom of about 1.3, whose nearest
    // whole exponent is 0; moving the bar from that zoom would throw it back to 3511.
    ChangeRes(0, true);
}

void MapView::SetScrollValFromResolution()
{
    // Raised before the host moves the bar and lowered after it, so a change event fired during
    // the call can be told from the user's own scrolling.
    suppressZoomScroll_ = true;
    if (Host != nullptr) {
        Host->SetZoomScroll(ScrollFromResolution(ZoomScrollMin, ZoomScrollMax, view_.Resolution));
    }
    suppressZoomScroll_ = false;
}

void MapView::SetCenterOfScreen(bool noRedraw)
{
    SyncTheater();
    view_.ViewChanging = true;
    view_.CentreOnCursor();
    AnchorRefresh();
    UpdateMiniMap();
    if (!noRedraw) {
        DrawMap(false);
    }
    // Has to come after the centre has changed, since PointerMoved works out the pointer's km from
    // the new centre. ViewChanging is still true while the host moves the pointer.
    CenterMousePointer();
    view_.ViewChanging = false;
}

void MapView::ResetZoomAndCenter()
{
    SyncTheater();
    // Zoom and centre are both set before the one redraw, so the minimap and the scroll bar show the
    // final view.
    view_.Resolution = 1.0;
    view_.CentreOnTheater();
    ChangeRes(0, false);
    CenterMousePointer();
}

void MapView::SetViewShortcut(const ViewShortcut& preset)
{
    // The first test also turns away NaN, which compares false; infinity passes it and needs the
    // second. The zoom is a divisor in the surface conversions.
    if (!(preset.Resolution > 0) || !std::isfinite(preset.Resolution)) {
        return;
    }
    SyncTheater();
    view_.Recall(preset);
    // The bar takes the position of the nearest whole exponent, while the view keeps the stored
    // zoom exactly.
    SetScrollValFromResolution();
    view_.ViewChanging = true;
    AnchorRefresh();
    UpdateMiniMap();
    DrawMap(false);
    view_.ViewChanging = false;
    if (Host != nullptr) {
        Host->SetZoomText(ZoomLabelText(view_.Resolution));
    }
}

// The zoom does not change, so neither the scroll bar nor the zoom text is updated.
void MapView::MoveScreen(int direction)
{
    SyncTheater();
    view_.ViewChanging = true;
    view_.Pan(direction);
    AnchorRefresh();
    UpdateMiniMap();
    DrawMap(false);
    view_.ViewChanging = false;
}

void MapView::CenterMousePointer()
{
    const double w = surface_->Width();
    const double h = surface_->Height();
    // The pointer now lies at the centre: the next centring starts from there, as after a real move.
    PointerMoved(w / 2, h / 2);
    if (Host != nullptr) {
        // Twips become pixels: a surface 12000 twips wide at 15 twips per pixel gives x = 400.
        Host->MovePointer(RoundToInt32(w / 2 / surface_->TwipsPerPixelX()),
                          RoundToInt32(h / 2 / surface_->TwipsPerPixelY()));
    }
}
