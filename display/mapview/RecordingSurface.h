// A map surface that records every primitive with the drawing state in force, for checking the layers.
// Text is measured with fixed cell sizes so that label positions can be worked out by hand.
#pragma once

#include "display/mapview/DrawSurface.h"

#include <vector>

class RecordingSurface : public DrawSurface {
public:
    // Text cells: every character is CharWidthPx wide, every line LineHeightPx high.
    static constexpr int CharWidthPx = 8;
    static constexpr int LineHeightPx = 16;

    RecordingSurface(double widthTwips, double heightTwips, double twipsPerPixelX = 15, double twipsPerPixelY = 15);

    std::vector<DrawOp> Ops;
    // The operations of one kind, in order.
    std::vector<DrawOp> OfKind(DrawOpKind kind) const;

    double Width() const override { return width_; }
    double Height() const override { return height_; }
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
    DrawOp& Record(DrawOpKind kind);
    DrawOp& Record(DrawOp op);

    double width_;
    double height_;
};
