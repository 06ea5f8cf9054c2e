/*
 * Builds self-contained records of drawing calls. StateOp copies the pen, fill, colours and font
 * by value, so later changes to the surface leave a finished record alone; the other builders add
 * their geometry or text to it. The surface is only read, and nothing is painted here.
 */
#include "display/mapview/DrawOps.h"

DrawOp StateOp(const DrawSurface& surface, DrawOpKind kind)
{
    DrawOp op;
    op.Kind = kind;
    op.ForeColor = surface.ForeColor;
    op.FillColor = surface.FillColor;
    op.Fill = surface.Fill;
    op.DrawWidth = surface.DrawWidth;
    op.DrawStyle = surface.DrawStyle;
    op.Font = surface.Font;
    return op;
}

DrawOp LineOp(const DrawSurface& surface, double x1, double y1, double x2, double y2)
{
    DrawOp op = StateOp(surface, DrawOpKind::Line);
    op.X1 = x1;
    op.Y1 = y1;
    op.X2 = x2;
    op.Y2 = y2;
    return op;
}

DrawOp BoxOp(const DrawSurface& surface, double x1, double y1, double x2, double y2, bool filledWithForeColor)
{
    // The two corners are stored just like a line's end points; only the kind tells the two apart.
    DrawOp op = LineOp(surface, x1, y1, x2, y2);
    op.Kind = filledWithForeColor ? DrawOpKind::FilledBox : DrawOpKind::Box;
    return op;
}

DrawOp CircleOp(const DrawSurface& surface, double cx, double cy, double radius)
{
    DrawOp op = StateOp(surface, DrawOpKind::Circle);
    op.X1 = cx;
    op.Y1 = cy;
    op.Radius = radius;
    return op;
}

DrawOp ArcOp(const DrawSurface& surface, double cx, double cy, double radius, double startRad, double endRad,
             bool startRadius, bool endRadius)
{
    // Takes centre, radius and state from the circle, then replaces its kind.
    DrawOp op = CircleOp(surface, cx, cy, radius);
    op.Kind = DrawOpKind::Arc;
    op.StartRad = startRad;
    op.EndRad = endRad;
    op.StartRadius = startRadius;
    op.EndRadius = endRadius;
    return op;
}

DrawOp PolygonOp(const DrawSurface& surface, const PixelPoint* points, int count)
{
    DrawOp op = StateOp(surface, DrawOpKind::Polygon);
    // Without a positive count the pointer is not touched, and the record keeps an empty point
    // list.
    if (count > 0) {
        op.Points.assign(points, points + count);
    }
    return op;
}

DrawOp PrintOp(const DrawSurface& surface, const std::string& text)
{
    DrawOp op = StateOp(surface, DrawOpKind::Print);
    // The text position is copied but not advanced, so moving it on to the next line is left to
    // the caller.
    op.X1 = surface.CurrentX;
    op.Y1 = surface.CurrentY;
    op.Text = text;
    return op;
}
