// The map surface: a persistent image addressed in twips, with the drawing state that the map's layers
// set and rely on (colours, fill style, pen width and style, font, text position). One implementation
// paints into an image with QPainter; one records the primitives so that the layers can be checked
// number by number.
#pragma once

#include "display/base/SettingsRecord.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A point in whole pixels of the surface.
struct PixelPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool operator==(const PixelPoint&) const = default;
};

// The scratch buffer of pixel points that symbols and approach cones fill just before they draw a
// polygon; nothing relies on what an earlier drawing left in it.
inline constexpr int PolygonPointCount = 100;
using PolygonBuffer = std::array<PixelPoint, PolygonPointCount>;

enum class FillStyle { Transparent, Solid };
enum class PenStyle { Solid, Dot };

enum class DrawOpKind { Clear, Line, Box, FilledBox, Circle, Arc, Polygon, Print, Picture, Capture, PaintImage };

// One primitive with the drawing state in force when it was drawn (kept by the surfaces that record or
// retain what is drawn on them).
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
    bool operator==(const DrawOp&) const = default;
};

// The map surface's back colour (light grey).
inline constexpr std::int32_t MapBackColor = 0xE0E0E0;

class DrawSurface {
public:
    DrawSurface(double twipsPerPixelX, double twipsPerPixelY) : tppx_(twipsPerPixelX), tppy_(twipsPerPixelY) {}
    virtual ~DrawSurface() = default;

    double TwipsPerPixelX() const { return tppx_; }
    double TwipsPerPixelY() const { return tppy_; }
    // Size in twips.
    virtual double Width() const = 0;
    virtual double Height() const = 0;

    // Drawing state. Colours are RGB with red in the low byte.
    std::int32_t BackColor = MapBackColor;
    std::int32_t ForeColor = 0;
    std::int32_t FillColor = 0;
    FillStyle Fill = FillStyle::Transparent;
    int DrawWidth = 1; // pixels
    PenStyle DrawStyle = PenStyle::Solid;
    FontSpec Font{"Verdana", 8.0f};
    double CurrentX = 0; // twips: where the next Print starts
    double CurrentY = 0;
    PolygonBuffer PolygonPoints{};

    // Fills the surface with the back colour; the text position goes to (0, 0).
    virtual void Clear() = 0;
    // A line in the foreground colour, pen width and pen style.
    virtual void Line(double x1, double y1, double x2, double y2) = 0;
    // An axis-parallel rectangle by two opposite corners: filled solid in the foreground colour, or an
    // outline whose inside follows the fill style and fill colour.
    virtual void Box(double x1, double y1, double x2, double y2, bool filledWithForeColor) = 0;
    // A full circle: outline in the foreground colour, inside by the fill style.
    virtual void Circle(double cx, double cy, double radius) = 0;
    // An arc running anticlockwise (as seen on the screen) from start to end, radians with 0 pointing
    // right; with a radius line to either end on request. With both radius lines the slice is closed and
    // its inside follows the fill style.
    virtual void Arc(double cx, double cy, double radius, double startRad, double endRad, bool startRadius,
                     bool endRadius) = 0;
    // A closed polygon through pixel points: outline in the foreground colour, inside by the fill style.
    virtual void Polygon(const PixelPoint* points, int count) = 0;
    // Draws text (Windows-1252) with its top-left corner at the text position in the foreground colour,
    // then moves the text position to the start of the next line.
    virtual void Print(const std::string& text) = 0;
    // Extent of text in the current font, in twips.
    virtual double TextWidth(const std::string& text) = 0;
    virtual double TextHeight(const std::string& text) = 0;
    // Paints picture stretched over the destination (twips) from the source rectangle (picture pixels).
    virtual void PaintPicture(const QImage& picture, double dx, double dy, double dw, double dh, double sx, double sy,
                              double sw, double sh) = 0;
    // The surface's image as it stands, everything drawn included; a null image when there is none.
    virtual QImage Capture() = 0;
    // Copies image 1:1 onto the surface with its top-left corner at (0, 0); a null image paints nothing.
    virtual void PaintImage(const QImage& image) = 0;

private:
    double tppx_;
    double tppy_;
};
