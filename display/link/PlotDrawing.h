// The moving layers of the air picture drawn on the map surface: human-client plots with labels, speed
// vector and history dots, AI plots with their labels, and the AI trail. Positions, radii and offsets are
// twips of the surface.
#pragma once

#include "display/base/SettingsRecord.h"
#include "display/link/LinkModels.h"
#include "display/mapview/PlotLayer.h"

// The font of every plot label.
FontSpec DefaultPlotLabelFont();

class PlotDrawer : public PlotLayer {
public:
    PlotDrawer(const LinkData& link, const SettingsRecord& settings) : link_(link), settings_(settings) {}

    FontSpec PlotLabelFont = DefaultPlotLabelFont();

    void RepositAllPlots(DrawSurface& surface, const MapViewport& view) override;
    void DrawAIPlots(DrawSurface& surface, const MapViewport& view) override;
    void CalculateAndDrawPlotHistories(DrawSurface& surface, const MapViewport& view) override;

    void RepositPlot(DrawSurface& surface, const MapViewport& view, std::size_t index);
    void DrawClientPlot(DrawSurface& surface, const MapViewport& view, std::size_t index);
    void DrawAIPlot(DrawSurface& surface, const MapViewport& view, std::size_t index, float mapX, float mapY);

private:
    const LinkData& link_;
    const SettingsRecord& settings_;
};

// One history or trail dot: a circle of radius 15 twips.
void DrawHistoryDot(DrawSurface& surface, double x, double y, std::int32_t color);
// The speed vector of a move (dx, dy km, y north) at speed knots: pixels right (vx) and up (vy).
void SpeedVector(float dx, float dy, float speed, float& vx, float& vy);
