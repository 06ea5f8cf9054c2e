// The primitives as the surfaces that record or keep what is drawn on them take them: each carries the
// surface's drawing state at the time it was drawn.
#pragma once

#include "display/mapview/DrawSurface.h"

// A primitive of that kind with the surface's colours, fill, pen and font, and no points yet.
DrawOp StateOp(const DrawSurface& surface, DrawOpKind kind);
DrawOp LineOp(const DrawSurface& surface, double x1, double y1, double x2, double y2);
DrawOp BoxOp(const DrawSurface& surface, double x1, double y1, double x2, double y2, bool filledWithForeColor);
DrawOp CircleOp(const DrawSurface& surface, double cx, double cy, double radius);
DrawOp ArcOp(const DrawSurface& surface, double cx, double cy, double radius, double startRad, double endRad,
             bool startRadius, bool endRadius);
// No point when count is not positive.
DrawOp PolygonOp(const DrawSurface& surface, const PixelPoint* points, int count);
// The text at the surface's text position.
DrawOp PrintOp(const DrawSurface& surface, const std::string& text);
