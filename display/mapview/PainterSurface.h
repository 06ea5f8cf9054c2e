// The map surface painted with QPainter into a 32-bit image at 96 dots per inch.
#pragma once

#include "display/mapview/DrawSurface.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <memory>

class PainterSurface : public DrawSurface {
public:
    PainterSurface(int widthPx, int heightPx, double twipsPerPixelX = 15, double twipsPerPixelY = 15);
    ~PainterSurface() override;

    // A new size in pixels; what was drawn stays at the top-left, new parts get the back colour.
    void Resize(int widthPx, int heightPx);
    // The image with every drawing so far.
    const QImage& Image();

    double Width() const override;
    double Height() const override;
    void Clear() override;
    void Line(double x1, double y1, double x2, double y2) override;
    void Box(double x1, double y1, double x2, double y2, bool filledWithForeColor) override;
    void Circle(double cx, double cy, double radius) override;
    void Arc(double cx, double cy, double radius, double startRad, double endRad, bool startRadius,
             bool endRadius) override;
    void Polygon(const PixelPoint* points, int count) override;
    void Print(const std::string& text) override;
    double TextWidth(const std::string& text) override;
    double TextHeight(const std::string& text) override;
    void PaintPicture(const QImage& picture, double dx, double dy, double dw, double dh, double sx, double sy,
                      double sw, double sh) override;
    QImage Capture() override;
    void PaintImage(const QImage& image) override;

private:
    QPainter& Painter();
    void End();
    void UsePen();
    void UseBrush(bool filled);
    const QFont& CurrentFont();
    const QFontMetricsF& Metrics();
    double Px(double twipsX) const { return twipsX / TwipsPerPixelX(); }
    double Py(double twipsY) const { return twipsY / TwipsPerPixelY(); }

    QImage image_;
    std::unique_ptr<QPainter> painter_;
    QFont font_;
    std::unique_ptr<QFontMetricsF> metrics_;
    FontSpec fontSpec_;
    bool fontValid_ = false;
    bool painterFontSet_ = false; // the painter holds font_
    // The pen the painter holds, so that runs of strokes in one style set it once.
    bool penSet_ = false;
    std::int32_t penColor_ = 0;
    int penWidth_ = 0;
    PenStyle penStyle_ = PenStyle::Solid;
};
