// The area under edit on the map: the working copy drawn as part of the static map by every full redraw,
// and the highlighted lines of a region drawn over everything by the full and by the overlay redraw. The
// editor keeps State up to date and asks the map for a full redraw when the working copy changes, for an
// overlay redraw when only the highlighted lines change.
#pragma once

#include "display/areas/AreaModel.h"
#include "display/mapview/PlotLayer.h"

#include <cstddef>
#include <vector>

struct AreaPreviewState {
    bool EditorOpen = false;
    // The editor is filling its controls: nothing is drawn meanwhile.
    bool Populating = false;
    // The flight-plan point drawn with the 5-pixel pen (1-based; 0 none).
    std::size_t SelectedPoint = 0;
    // The region lines drawn thick over the map (1-based, in list order).
    std::vector<std::size_t> HighlightedLines;
};

class AreaPreview : public AreaEditorPreview {
public:
    // The working copy is areas.TempArea; areas must outlive the preview.
    explicit AreaPreview(AreaModel& areas) : areas_(areas) {}

    AreaPreviewState State;

    bool AreaEditorOpen() const override { return State.EditorOpen; }
    // Recomputes the working copy's box (measuring a text on the surface), and unless the box lies
    // outside viewBounds draws the working copy in its colour, its name when the settings show names.
    // The pen is 1 pixel wide afterwards.
    void DrawTempArea(DrawSurface& surface, const MapViewport& view, const SettingsRecord& settings,
                      const BoundingBox& viewBounds) override;
    // For a region, the highlighted lines with a 5-pixel pen in the area's colour; the pen is 1 pixel wide
    // afterwards. A number that names no line draws nothing.
    void DrawHighLights(DrawSurface& surface, const MapViewport& view) override;

private:
    AreaModel& areas_;
};
