// What the map draws through other subsystems: the moving layers (the server link's plots and trails)
// and the area editor's preview. The map declares them; their owners implement them.
#pragma once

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

// The area editor's drawing on the map while it is open.
class AreaEditorPreview {
public:
    virtual ~AreaEditorPreview() = default;
    virtual bool AreaEditorOpen() const = 0;
    // The area under edit, drawn after a full redraw (which it must not start again).
    virtual void DrawTempArea(DrawSurface& surface) = 0;
    // The editor's own image of the surface with the selected lines highlighted, after an overlay redraw.
    virtual void DrawHighLights(DrawSurface& surface) = 0;
};
