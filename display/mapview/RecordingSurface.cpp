/*
 * Appends a DrawOp to Ops for each drawing call and paints nothing. Most ops come from the same
 * builders that PainterSurface uses; the others start from StateOp with only their kind set. The
 * cursor moves as on a painted surface, so a run of Print calls gives successive lines that can be
 * checked in Ops.
 */
#include "display/mapview/RecordingSurface.h"

#include "display/mapview/DrawOps.h"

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
    return Record(StateOp(*this, kind));
}

// The reference points into Ops and is good only until the next op is recorded.
DrawOp& RecordingSurface::Record(DrawOp op)
{
    Ops.push_back(std::move(op));
    return Ops.back();
}

// Recorded like any other call; the ops before it stay in the list.
void RecordingSurface::Clear()
{
    Record(DrawOpKind::Clear);
    CurrentX = 0;
    CurrentY = 0;
}

void RecordingSurface::Line(double x1, double y1, double x2, double y2)
{
    Record(LineOp(*this, x1, y1, x2, y2));
}

void RecordingSurface::Box(double x1, double y1, double x2, double y2, bool filledWithForeColor)
{
    Record(BoxOp(*this, x1, y1, x2, y2, filledWithForeColor));
}

void RecordingSurface::Circle(double cx, double cy, double radius)
{
    Record(CircleOp(*this, cx, cy, radius));
}

void RecordingSurface::Arc(double cx, double cy, double radius, double startRad, double endRad, bool startRadius,
                           bool endRadius)
{
    Record(ArcOp(*this, cx, cy, radius, startRad, endRad, startRadius, endRadius));
}

void RecordingSurface::Polygon(const PixelPoint* points, int count)
{
    Record(PolygonOp(*this, points, count));
}

void RecordingSurface::Print(const std::string& text)
{
    // Recorded before the cursor moves, so the op has the line's own position. Each line then adds
    // 16 pixels, or 240 twips at 15 per pixel.
    Record(PrintOp(*this, text));
    CurrentX = 0;
    CurrentY += TextHeight(text);
}

// Counts bytes, not characters: "abc" is 3 * 8 * 15 = 360 twips wide.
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
    // X2 and Y2 hold the width and height here, not a corner: a picture at 100 that is 300 wide
    // has X2 = 300.
    op.X2 = dw;
    op.Y2 = dh;
    op.Source = {sx, sy, sw, sh};
}

QImage RecordingSurface::Capture()
{
    Record(DrawOpKind::Capture);
    // Stands for the surface's image: one pixel is enough for the map view to hold a snapshot.
    QImage image(1, 1, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(0);
    return image;
}

// Only the fact of the call is recorded, not which image it was; a null image leaves no trace.
void RecordingSurface::PaintImage(const QImage& image)
{
    if (image.isNull()) {
        return;
    }
    Record(DrawOpKind::PaintImage);
}
