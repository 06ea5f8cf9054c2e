// A map surface that records every primitive with the drawing state in force, for checking the layers.
// Text is measured with fixed cell sizes so that label positions can be worked out by hand.
#pragma once

#include "display/mapview/DrawSurface.h"

#include <vector>

enum class DrawOpKind { Clear, Line, Box, FilledBox, Circle, Arc, Polygon, Print, Picture, Capture, PaintImage };

struct DrawOp {
    DrawOpKind Kind = DrawOpKind::Line;
    // Line and box: the two points; circle and arc: centre in X1, Y1; print: the text position;
    // picture: destination in X1..Y2 (x, y, w, h) and source in Source.
    double X1 = 0;
    double Y1 = 0;
    double X2 = 0;
    double Y2 = 0;
    double Radius = 0;
    double StartRad = 0;
    double EndRad = 0;
    bool StartRadius = false;
    bool EndRadius = false;
    std::vector<PixelPoint> Points;
    std::array<double, 4> Source{};
    std::string Text;
    std::int32_t ForeColor = 0;
    std::int32_t FillColor = 0;
    FillStyle Fill = FillStyle::Transparent;
    int DrawWidth = 1;
    PenStyle DrawStyle = PenStyle::Solid;
    FontSpec Font;
};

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

    double width_;
    double height_;
};
