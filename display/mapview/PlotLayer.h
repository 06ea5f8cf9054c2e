// What the map draws through other subsystems: the moving layers (the server link's plots and trails)
// and the area editor's preview. The map declares them; their owners implement them.
#pragma once

#include "display/areas/AreaRecords.h"
#include "display/base/SettingsRecord.h"
#include "display/mapview/DrawSurface.h"
#include "display/mapview/MapViewport.h"

// The moving layers. AI positions are km east of the theater's west edge and km south of its north edge
// (the frame of the map picture); the layer places them with MapViewport::PictureToSurfaceX/Y.
class PlotLayer {
public:
    virtual ~PlotLayer() = default;
    // The human-client plots with their labels and histories.
    virtual void RepositAllPlots(DrawSurface& surface, const MapViewport& view) = 0;
    // Every AI plot, in list order; only called while AI plots are shown.
    virtual void DrawAIPlots(DrawSurface& surface, const MapViewport& view) = 0;
    // The AI trails; only called while AI plots are shown.
    virtual void CalculateAndDrawPlotHistories(DrawSurface& surface, const MapViewport& view) = 0;
};

// The area editor's drawing on the map while it is open. The preview of the area under edit belongs to
// the static map (the full redraw draws it before it keeps its snapshot); the highlights of the selected
// lines are drawn after the moving layers, by the full and by the overlay redraw alike, so that neither
// ever paints an old picture over the live plots.
class AreaEditorPreview {
public:
    virtual ~AreaEditorPreview() = default;
    virtual bool AreaEditorOpen() const = 0;
    // The area under edit, drawn on the static layers of a full redraw (which it must not start again);
    // viewBounds is the map window (km) of that redraw.
    virtual void DrawTempArea(DrawSurface& surface, const MapViewport& view, const SettingsRecord& settings,
                              const BoundingBox& viewBounds) = 0;
    // The selected lines of the area under edit, over everything else.
    virtual void DrawHighLights(DrawSurface& surface, const MapViewport& view) = 0;
};
