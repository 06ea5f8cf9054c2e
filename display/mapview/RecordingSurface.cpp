#include "display/mapview/RecordingSurface.h"

RecordingSurface::RecordingSurface(double widthTwips, double heightTwips, double twipsPerPixelX, double twipsPerPixelY)
    : DrawSurface(twipsPerPixelX, twipsPerPixelY), width_(widthTwips), height_(heightTwips)
{
}

std::vector<DrawOp> RecordingSurface::OfKind(DrawOpKind kind) const
{
    std::vector<DrawOp> result;
    for (const DrawOp& op : Ops) {
        if (op.Kind == kind) {
            result.push_back(op);
        }
    }
    return result;
}

DrawOp& RecordingSurface::Record(DrawOpKind kind)
{
    DrawOp op;
    op.Kind = kind;
    op.ForeColor = ForeColor;
    op.FillColor = FillColor;
    op.Fill = Fill;
    op.DrawWidth = DrawWidth;
    op.DrawStyle = DrawStyle;
    op.Font = Font;
    Ops.push_back(std::move(op));
    return Ops.back();
}

void RecordingSurface::Clear()
{
    Record(DrawOpKind::Clear);
    CurrentX = 0;
    CurrentY = 0;
}

void RecordingSurface::Line(double x1, double y1, double x2, double y2)
{
    DrawOp& op = Record(DrawOpKind::Line);
    op.X1 = x1;
    op.Y1 = y1;
    op.X2 = x2;
    op.Y2 = y2;
}

void RecordingSurface::Box(double x1, double y1, double x2, double y2, bool filledWithForeColor)
{
    DrawOp& op = Record(filledWithForeColor ? DrawOpKind::FilledBox : DrawOpKind::Box);
    op.X1 = x1;
    op.Y1 = y1;
    op.X2 = x2;
    op.Y2 = y2;
}

void RecordingSurface::Circle(double cx, double cy, double radius)
{
    DrawOp& op = Record(DrawOpKind::Circle);
    op.X1 = cx;
    op.Y1 = cy;
    op.Radius = radius;
}

void RecordingSurface::Arc(double cx, double cy, double radius, double startRad, double endRad, bool startRadius,
                           bool endRadius)
{
    DrawOp& op = Record(DrawOpKind::Arc);
    op.X1 = cx;
    op.Y1 = cy;
    op.Radius = radius;
    op.StartRad = startRad;
    op.EndRad = endRad;
    op.StartRadius = startRadius;
    op.EndRadius = endRadius;
}

void RecordingSurface::Polygon(const PixelPoint* points, int count)
{
    DrawOp& op = Record(DrawOpKind::Polygon);
    op.Points.assign(points, points + (count > 0 ? count : 0));
}

void RecordingSurface::Print(const std::string& text)
{
    DrawOp& op = Record(DrawOpKind::Print);
    op.X1 = CurrentX;
    op.Y1 = CurrentY;
    op.Text = text;
    CurrentX = 0;
    CurrentY += TextHeight(text);
}

double RecordingSurface::TextWidth(const std::string& text)
{
    return static_cast<double>(text.size()) * CharWidthPx * TwipsPerPixelX();
}

double RecordingSurface::TextHeight(const std::string& /*text*/)
{
    return LineHeightPx * TwipsPerPixelY();
}

void RecordingSurface::PaintPicture(const QImage& picture, double dx, double dy, double dw, double dh, double sx,
                                    double sy, double sw, double sh)
{
    if (picture.isNull()) {
        return;
    }
    DrawOp& op = Record(DrawOpKind::Picture);
    op.X1 = dx;
    op.Y1 = dy;
    op.X2 = dw;
    op.Y2 = dh;
    op.Source = {sx, sy, sw, sh};
}

QImage RecordingSurface::Capture()
{
    Record(DrawOpKind::Capture);
    // Stands for the surface's image: one pixel is enough for the map view to hold a snapshot.
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(0);
    return image;
}

void RecordingSurface::PaintImage(const QImage& image)
{
    if (image.isNull()) {
        return;
    }
    Record(DrawOpKind::PaintImage);
}
