// The map surface painted with QPainter into a 32-bit image at 96 dots per inch.
//
// The overlay is retained: once a whole opaque image (the map's snapshot) has been painted, what is drawn
// over it is kept as a frame of primitives instead of being painted at once. When the image is needed, the
// frame is compared with the one drawn over the same image before, and only the tiles where the two differ
// are painted again: from the image, then with the new frame's primitives clipped to them. The pixels are
// those of painting everything again, at the cost of what changed.
#pragma once

#include "display/mapview/ChangedTiles.h"
#include "display/mapview/DrawSurface.h"
#include "display/mapview/OverlayFrame.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QList>
#include <QPainter>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class PainterSurface : public DrawSurface {
public:
    PainterSurface(int widthPx, int heightPx, double twipsPerPixelX = 15, double twipsPerPixelY = 15);
    ~PainterSurface() override;

    // A new size in pixels; what was drawn stays at the top-left, new parts get the back colour.
    void Resize(int widthPx, int heightPx);
    // The image with every drawing so far.
    const QImage& Image();
    // The rectangle of the image that changed since the last call (pixels), for showing only it again.
    QRect TakeChanged();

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
    // A text laid out once in a font: its glyphs, the ascent of its line and where its glyphs reach from the
    // line's top-left, drawn again as they are.
    struct LaidText {
        QList<QGlyphRun> Runs;
        qreal Ascent = 0;
        QRectF Reach;
    };
    // A font with what was measured and laid out in it: the labels of the map come back at every redraw.
    struct FontTexts {
        std::uint64_t Serial = 0;
        FontSpec Spec;
        QFont Font;
        std::unique_ptr<QFontMetricsF> Metrics;
        std::unordered_map<std::string, double> Widths; // pixels
        std::unordered_map<std::string, LaidText> Laid;
    };

    QPainter& Painter();
    void End();
    void UsePen(const DrawOp& op);
    void UseBrush(const DrawOp& op, bool filled);
    FontTexts& FontOf(const FontSpec& spec);
    // Draws underlined or struck-through text itself rather than its laid-out glyphs (their decorations differ).
    static bool DrawsTextItself(const FontSpec& spec) { return spec.Underline || spec.Strikethru; }
    const LaidText& Laid(FontTexts& font, const std::string& text);
    double Px(double twipsX) const { return twipsX / TwipsPerPixelX(); }
    double Py(double twipsY) const { return twipsY / TwipsPerPixelY(); }

    // Draws op now, or keeps it in the frame being drawn over the image.
    void Submit(DrawOp op);
    // The pixels that op may change, with a margin for its pen.
    QRectF Reach(const DrawOp& op);
    void Render(const DrawOp& op);
    // The frame kept so far painted where it differs from the one before; the image is up to date again.
    void PaintFrame();
    // What is drawn no longer lies over a known image: the next overlay is painted whole.
    void ForgetUnder();

    QImage image_;
    std::unique_ptr<QPainter> painter_;
    // The fonts used lately, the current one first.
    std::vector<std::unique_ptr<FontTexts>> fonts_;
    std::uint64_t fontsMade_ = 0;
    std::uint64_t painterFont_ = 0; // the serial of the font the painter holds
    // The pen the painter holds, so that runs of strokes in one style set it once.
    bool penSet_ = false;
    std::int32_t penColor_ = 0;
    int penWidth_ = 0;
    PenStyle penStyle_ = PenStyle::Solid;

    // The opaque image the overlay lies on, and the frame drawn over it (shown_: on the image; next_: kept
    // while keeping_, not painted yet).
    QImage under_;
    bool keeping_ = false;
    OverlayFrame shown_;
    OverlayFrame next_;
    ChangedTiles changed_;
};
