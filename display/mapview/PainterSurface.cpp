#include "display/mapview/PainterSurface.h"

#include "appkit/QtColor.h"
#include "appkit/TextConvert.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int DotsPerMeter96 = 3780;

QImage BlankImage(int w, int h, std::int32_t back)
{
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    image.setDotsPerMeterX(DotsPerMeter96);
    image.setDotsPerMeterY(DotsPerMeter96);
    image.fill(ToQColor(static_cast<std::uint32_t>(back)));
    return image;
}

double ToDegrees(double rad)
{
    return rad * 180.0 / std::numbers::pi;
}

} // namespace

PainterSurface::PainterSurface(int widthPx, int heightPx, double twipsPerPixelX, double twipsPerPixelY)
    : DrawSurface(twipsPerPixelX, twipsPerPixelY), image_(BlankImage(widthPx, heightPx, MapBackColor))
{
}

PainterSurface::~PainterSurface()
{
    End();
}

void PainterSurface::Resize(int widthPx, int heightPx)
{
    End();
    if (widthPx == image_.width() && heightPx == image_.height()) {
        return;
    }
    QImage bigger = BlankImage(widthPx, heightPx, BackColor);
    {
        QPainter p(&bigger);
        p.drawImage(0, 0, image_);
    }
    image_ = std::move(bigger);
}

const QImage& PainterSurface::Image()
{
    End();
    return image_;
}

double PainterSurface::Width() const
{
    return image_.width() * TwipsPerPixelX();
}

double PainterSurface::Height() const
{
    return image_.height() * TwipsPerPixelY();
}

QPainter& PainterSurface::Painter()
{
    if (!painter_) {
        painter_ = std::make_unique<QPainter>(&image_);
        painter_->setRenderHint(QPainter::Antialiasing, false);
    }
    return *painter_;
}

void PainterSurface::End()
{
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
    painterFontSet_ = false;
    penSet_ = false;
}

void PainterSurface::UsePen()
{
    if (penSet_ && penColor_ == ForeColor && penWidth_ == DrawWidth && penStyle_ == DrawStyle) {
        return;
    }
    penSet_ = true;
    penColor_ = ForeColor;
    penWidth_ = DrawWidth;
    penStyle_ = DrawStyle;
    QPen pen(ToQColor(static_cast<std::uint32_t>(ForeColor)));
    pen.setCosmetic(true);
    pen.setWidth(std::max(DrawWidth, 1));
    pen.setStyle(DrawStyle == PenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    Painter().setPen(pen);
}

void PainterSurface::UseBrush(bool filled)
{
    if (filled) {
        Painter().setBrush(ToQColor(static_cast<std::uint32_t>(FillColor)));
    } else {
        Painter().setBrush(Qt::NoBrush);
    }
}

const QFont& PainterSurface::CurrentFont()
{
    if (!fontValid_ || !(fontSpec_ == Font)) {
        font_ = QFont(ToQString(Font.Name));
        font_.setPointSizeF(Font.Size > 0 ? Font.Size : 8.0);
        font_.setBold(Font.Bold);
        font_.setItalic(Font.Italic);
        font_.setStrikeOut(Font.Strikethru);
        font_.setUnderline(Font.Underline);
        fontSpec_ = Font;
        fontValid_ = true;
        metrics_ = std::make_unique<QFontMetricsF>(font_, &image_);
        painterFontSet_ = false;
    }
    return font_;
}

const QFontMetricsF& PainterSurface::Metrics()
{
    CurrentFont();
    return *metrics_;
}

void PainterSurface::Clear()
{
    End();
    image_.fill(ToQColor(static_cast<std::uint32_t>(BackColor)));
    CurrentX = 0;
    CurrentY = 0;
}

void PainterSurface::Line(double x1, double y1, double x2, double y2)
{
    UsePen();
    Painter().drawLine(QPointF(Px(x1), Py(y1)), QPointF(Px(x2), Py(y2)));
}

void PainterSurface::Box(double x1, double y1, double x2, double y2, bool filledWithForeColor)
{
    const QRectF rect = QRectF(QPointF(Px(x1), Py(y1)), QPointF(Px(x2), Py(y2))).normalized();
    if (filledWithForeColor) {
        Painter().fillRect(rect.adjusted(0, 0, 1, 1), ToQColor(static_cast<std::uint32_t>(ForeColor)));
        return;
    }
    UsePen();
    UseBrush(Fill == FillStyle::Solid);
    Painter().drawRect(rect);
}

void PainterSurface::Circle(double cx, double cy, double radius)
{
    UsePen();
    UseBrush(Fill == FillStyle::Solid);
    const double r = Px(radius);
    Painter().drawEllipse(QPointF(Px(cx), Py(cy)), r, r);
}

void PainterSurface::Arc(double cx, double cy, double radius, double startRad, double endRad, bool startRadius,
                         bool endRadius)
{
    UsePen();
    const double r = Px(radius);
    const QPointF centre(Px(cx), Py(cy));
    const QRectF rect(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    double span = ToDegrees(endRad - startRad);
    if (span < 0) {
        span += 360;
    }
    const int start16 = static_cast<int>(std::lround(ToDegrees(startRad) * 16));
    const int span16 = static_cast<int>(std::lround(span * 16));
    if (startRadius && endRadius) {
        UseBrush(Fill == FillStyle::Solid);
        Painter().drawPie(rect, start16, span16);
        return;
    }
    Painter().drawArc(rect, start16, span16);
    if (startRadius) {
        Painter().drawLine(centre, centre + QPointF(r * std::cos(startRad), -r * std::sin(startRad)));
    }
    if (endRadius) {
        Painter().drawLine(centre, centre + QPointF(r * std::cos(endRad), -r * std::sin(endRad)));
    }
}

void PainterSurface::Polygon(const PixelPoint* points, int count)
{
    if (count < 1) {
        return;
    }
    std::vector<QPoint> qpoints;
    qpoints.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        qpoints.emplace_back(points[i].X, points[i].Y);
    }
    UsePen();
    UseBrush(Fill == FillStyle::Solid);
    Painter().drawPolygon(qpoints.data(), count);
}

void PainterSurface::Print(const std::string& text)
{
    const QFont& font = CurrentFont();
    QPainter& p = Painter();
    if (!painterFontSet_) {
        p.setFont(font);
        painterFontSet_ = true;
    }
    p.setPen(ToQColor(static_cast<std::uint32_t>(ForeColor)));
    penSet_ = false;
    const QFontMetricsF& metrics = Metrics();
    p.drawText(QPointF(Px(CurrentX), Py(CurrentY) + metrics.ascent()), ToQString(text));
    CurrentX = 0;
    CurrentY += metrics.height() * TwipsPerPixelY();
}

double PainterSurface::TextWidth(const std::string& text)
{
    return Metrics().horizontalAdvance(ToQString(text)) * TwipsPerPixelX();
}

double PainterSurface::TextHeight(const std::string& /*text*/)
{
    return Metrics().height() * TwipsPerPixelY();
}

void PainterSurface::PaintPicture(const QImage& picture, double dx, double dy, double dw, double dh, double sx,
                                  double sy, double sw, double sh)
{
    if (picture.isNull() || !(sw > 0) || !(sh > 0) || !(dw > 0) || !(dh > 0)) {
        return;
    }
    Painter().drawImage(QRectF(Px(dx), Py(dy), Px(dw), Py(dh)), picture, QRectF(sx, sy, sw, sh));
}

QImage PainterSurface::Capture()
{
    End();
    return image_.copy();
}

void PainterSurface::PaintImage(const QImage& image)
{
    if (image.isNull()) {
        return;
    }
    Painter().drawImage(0, 0, image);
}
