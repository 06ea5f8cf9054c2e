/*
 * Draws the editor's working copy through the shared DrawArea, and separately the highlighted
 * lines of a region. Both passes read State and TempArea at the moment of drawing, and set the pen
 * width back to 1 once they have drawn.
 */
#include "display/areas/AreaPreview.h"

#include "common/NumberText.h"
#include "display/mapview/MapLayers.h"

void AreaPreview::DrawTempArea(DrawSurface& surface, const MapViewport& view, const SettingsRecord& settings,
                               const BoundingBox& viewBounds)
{
    if (!State.EditorOpen || State.Populating) {
        return;
    }
    AreaRecord& area = areas_.TempArea;
    // The view test reads Bounds, so the box is recomputed first; an outdated one could hide an
    // area just moved into view. Measuring a text also changes the surface's font.
    AreaBoundingBox(area, SurfaceTextMeasure(surface));
    if (!AreaInView(area.Bounds, viewBounds)) {
        return;
    }
    // The size of the last marker drawn, for a point without one: 0 before this area's first marker.
    double markerSize = 0;
    const AreaPreviewMarks marks{State.SelectedPoint};
    DrawArea(surface, view, settings, area, markerSize, &marks);
    surface.DrawWidth = 1;
}

void AreaPreview::DrawHighLights(DrawSurface& surface, const MapViewport& view)
{
    const AreaRecord& area = areas_.TempArea;
    surface.DrawWidth = 5;
    surface.ForeColor = area.Color;
    surface.FillColor = area.Color;
    if (area.Kind == AreaKindRegion) {
        const double w = surface.Width();
        const double h = surface.Height();
        for (std::size_t k : State.HighlightedLines) {
            // The numbers are kept apart from the lines, so each is checked: with 3 lines, 0 and 4
            // are skipped.
            if (k < 1 || k > area.Lines.Count()) {
                continue;
            }
            const AreaLine& line = area.Lines[k];
            surface.Line(RoundHalfEven(view.MapToSurfaceX(line.X1, w)), RoundHalfEven(view.MapToSurfaceY(line.Y1, h)),
                         RoundHalfEven(view.MapToSurfaceX(line.X2, w)), RoundHalfEven(view.MapToSurfaceY(line.Y2, h)));
        }
    }
    surface.DrawWidth = 1;
}
