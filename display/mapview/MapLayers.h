// The static layers of the full map rendering: latitude/longitude grid, bullseye marker, the user's areas
// and the airfields with TACAN and ILS. Each draws on a surface with the view of a viewport.
#pragma once

#include "common/OneBasedList.h"
#include "display/areas/AreaRecords.h"
#include "display/base/SettingsRecord.h"
#include "display/mapview/DrawSurface.h"
#include "display/mapview/MapViewport.h"
#include "display/radio/AirfieldRecord.h"

#include <cstddef>

// Node loops of a grid larger than this (a damaged theater record) are not drawn.
inline constexpr int MaxGridNodesPerAxis = 400;

// Half-degree lines (when ShowGridSec) and whole-degree lines, only when ShowGrid is set.
void DrawGrid(DrawSurface& surface, const MapViewport& view, const SettingsRecord& settings);

// Three circles of 3, 6 and 9 pixels round (x, y) twips.
void DrawBullseyeMarker(DrawSurface& surface, double x, double y, std::int32_t color);

// The map window (km) that a surface of w x h twips shows.
BoundingBox ComputeViewBounds(const MapViewport& view, double w, double h);

// True when the two boxes overlap, edges included.
bool AreaInView(const BoundingBox& area, const BoundingBox& view);

// How the area editor's preview draws the area under edit where the stored areas are drawn otherwise:
// a region's segments as lines with the pen left at 1 pixel, a circle's radius unrounded, the selected
// flight-plan point (1-based; 0 none) with a 5-pixel pen, and a name's box edges taken to whole twips.
struct AreaPreviewMarks {
    std::size_t SelectedPoint = 0;
};

// One area in its colour, with its name when the settings show names. markerSize is the size of the last
// flight-plan marker drawn, which a point without a marker of its own takes for its altitude's offset.
void DrawArea(DrawSurface& surface, const MapViewport& view, const SettingsRecord& settings, const AreaRecord& area,
              double& markerSize, const AreaPreviewMarks* preview = nullptr);

// The areas of visible groups in visible folders that are visible, not being edited and in view.
void DrawAreaLayer(DrawSurface& surface, const MapViewport& view, const SettingsRecord& settings,
                   const OneBasedList<AreaFolder>& folders, const OneBasedList<AreaGroup>& groups,
                   const BoundingBox& viewBounds);

// Every visible airfield that has a place on the map: TACAN range circle, icon and label, then its ILS
// runway ends.
void DrawAirfieldLayer(DrawSurface& surface, const MapViewport& view, const SettingsRecord& settings,
                       const OneBasedList<AirfieldRecord>& airfields);
