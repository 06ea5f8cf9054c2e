/*
 * Turns drawing calls into QPainter output on an RGB32 image. Each primitive becomes a DrawOp that
 * Submit either renders at once or, after PaintImage has laid down a covering image, keeps in
 * next_. Whatever needs the pixels calls PaintFrame first, which compares next_ with shown_,
 * restores the differing tiles from under_ and renders the new frame there. One QPainter is opened
 * on demand and stays open between primitives, so End has to run before image_ is replaced, handed
 * out or written through its bytes. Fonts, text widths and glyph layouts are cached across
 * redraws.
 */
#include "display/mapview/PainterSurface.h"

#include "appkit/QtColor.h"
#include "appkit/TextConvert.h"
#include "display/mapview/DrawOps.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// 96 dots per inch over 0.0254 metres per inch is 3779.5, rounded up.
constexpr int DotsPerMeter96 = 3780;
// What the text caches keep: the fonts used lately and, per font, the texts measured or laid out (a map
// shows a few thousand labels at the most; names that come and go are let go when the cache is full).
constexpr std::size_t KeptFonts = 8;
constexpr std::size_t KeptTextsPerFont = 8192;

// A side of zero would give a null image that no painter can open, so each side is at least one
// pixel. The resolution matters for text: at 96 dots per inch a font of 9 points is 12 pixels
// high.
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
    // The grids take their size from image_, not from the arguments, because BlankImage may have
    // raised it to one pixel. Everything starts as changed, so the first TakeChanged covers the
    // whole image.
    shown_.Reset(image_.width(), image_.height());
    next_.Reset(image_.width(), image_.height());
    changed_.Reset(image_.width(), image_.height());
    changed_.MarkAll();
}

PainterSurface::~PainterSurface()
{
    End();
}

// The kept frame is painted first, at the old size, or its primitives would be lost when the
// frames are reset. under_ no longer fits the new size, so it is dropped, and the grids are laid
// out again to match.
void PainterSurface::Resize(int widthPx, int heightPx)
{
    PaintFrame();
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
    ForgetUnder();
    shown_.Reset(image_.width(), image_.height());
    next_.Reset(image_.width(), image_.height());
    changed_.Reset(image_.width(), image_.height());
    changed_.MarkAll();
}

// The reference is to the live image, which later drawing changes; Capture gives a copy that stays
// as it is.
const QImage& PainterSurface::Image()
{
    PaintFrame();
    End();
    return image_;
}

// Kept primitives mark their tiles only when they are painted, so the frame has to be painted
// before the bounds are read.
QRect PainterSurface::TakeChanged()
{
    PaintFrame();
    const QRect changed = changed_.Bounds();
    changed_.Clear();
    return changed;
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

// The remembered pen and font describe the painter that ends here. A new painter starts with
// defaults, so both records are reset; 0 matches no font, since FontOf numbers them from 1.
void PainterSurface::End()
{
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
    painterFont_ = 0;
    penSet_ = false;
}

// Leaves the painter alone when it already holds this pen. That is only right while whoever else
// changes the pen clears penSet_, as Print does in Render. A width below 1 is drawn as 1, and a
// style other than Dot as a solid line.
void PainterSurface::UsePen(const DrawOp& op)
{
    if (penSet_ && penColor_ == op.ForeColor && penWidth_ == op.DrawWidth && penStyle_ == op.DrawStyle) {
        return;
    }
    penSet_ = true;
    penColor_ = op.ForeColor;
    penWidth_ = op.DrawWidth;
    penStyle_ = op.DrawStyle;
    QPen pen(ToQColor(static_cast<std::uint32_t>(op.ForeColor)));
    pen.setCosmetic(true);
    pen.setWidth(std::max(op.DrawWidth, 1));
    pen.setStyle(op.DrawStyle == PenStyle::Dot ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    Painter().setPen(pen);
}

// No record of the brush is kept, so it is set each time; otherwise an unfilled shape would be
// filled with the brush of the one before.
void PainterSurface::UseBrush(const DrawOp& op, bool filled)
{
    if (filled) {
        Painter().setBrush(ToQColor(static_cast<std::uint32_t>(op.FillColor)));
    } else {
        Painter().setBrush(Qt::NoBrush);
    }
}

// Keeps fonts in order of last use, the latest in front. The entries are held by pointer, so a
// reference stays good while the vector shifts, but only until its font is dropped: with eight
// kept, asking for a ninth destroys the one at the back.
PainterSurface::FontTexts& PainterSurface::FontOf(const FontSpec& spec)
{
    if (!fonts_.empty() && fonts_.front()->Spec == spec) {
        return *fonts_.front();
    }
    auto known = std::find_if(fonts_.begin(), fonts_.end(), [&spec](const auto& f) { return f->Spec == spec; });
    if (known == fonts_.end()) {
        if (fonts_.size() == KeptFonts) {
            fonts_.pop_back();
        }
        auto f = std::make_unique<FontTexts>();
        // The painter's font is recognised by this number and not by address, which a later entry
        // could get again after this one is dropped.
        f->Serial = ++fontsMade_;
        f->Spec = spec;
        f->Font = QFont(ToQString(spec.Name));
        f->Font.setPointSizeF(spec.Size > 0 ? spec.Size : 8.0);
        f->Font.setBold(spec.Bold);
        f->Font.setItalic(spec.Italic);
        f->Font.setStrikeOut(spec.Strikethru);
        f->Font.setUnderline(spec.Underline);
        // Measured against image_ so that points become pixels at its resolution. Resize gives the
        // new image the same resolution, so the metrics stay right.
        f->Metrics = std::make_unique<QFontMetricsF>(f->Font, &image_);
        fonts_.insert(fonts_.begin(), std::move(f));
    } else {
        // Moves the found font to the front and the ones before it back by one: A, B, C becomes C,
        // A, B.
        std::rotate(fonts_.begin(), known, known + 1);
    }
    return *fonts_.front();
}

// Lays a text out on first use and returns the stored glyphs afterwards. The cache is emptied
// before the insertion, never after it, so the returned reference is good until a later call
// empties it again.
const PainterSurface::LaidText& PainterSurface::Laid(FontTexts& font, const std::string& text)
{
    if (font.Laid.size() >= KeptTextsPerFont) {
        font.Laid.clear();
    }
    auto [laid, added] = font.Laid.try_emplace(text);
    if (added) {
        QTextLayout layout(ToQString(text), font.Font, &image_);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        laid->second.Runs = layout.glyphRuns();
        laid->second.Ascent = line.isValid() ? line.ascent() : 0;
        for (const QGlyphRun& run : laid->second.Runs) {
            laid->second.Reach = laid->second.Reach.united(run.boundingRect());
        }
    }
    return laid->second;
}

void PainterSurface::Submit(DrawOp op)
{
    // Worked out first, because the op may be moved into the frame next.
    const QRectF reach = Reach(op);
    if (keeping_) {
        next_.Add(std::move(op), reach);
        return;
    }
    // Drawn straight onto the image: the overlay no longer lies over a known image.
    ForgetUnder();
    changed_.Mark(reach);
    Render(op);
}

// Gives a rectangle in pixels that must not be smaller than what Render touches: tiles left out
// would keep stale pixels, while tiles too many only cost time. A change to the geometry in Render
// has to be followed here.
QRectF PainterSurface::Reach(const DrawOp& op)
{
    QRectF reach;
    switch (op.Kind) {
    case DrawOpKind::Line:
    case DrawOpKind::Box:
    case DrawOpKind::FilledBox:
        reach = QRectF(QPointF(Px(op.X1), Py(op.Y1)), QPointF(Px(op.X2), Py(op.Y2))).normalized();
        break;
    case DrawOpKind::Circle:
    case DrawOpKind::Arc: {
        // The radius is scaled by the horizontal twips per pixel on both axes, as in Render. At 15
        // twips per pixel a radius of 300 is 20 pixels, so the box is 40 by 40. An arc counts as
        // its whole circle.
        const double r = std::abs(Px(op.Radius));
        reach = QRectF(Px(op.X1) - r, Py(op.Y1) - r, 2 * r, 2 * r);
        break;
    }
    case DrawOpKind::Polygon:
        // front() needs at least one point, which Polygon ensures. The empty rectangle adds
        // nothing to the union; points (10,10) and (20,15), already in pixels, give 11 by 6 from
        // (10,10).
        reach = QRectF(op.Points.front().X, op.Points.front().Y, 0, 0);
        for (const PixelPoint& p : op.Points) {
            reach = reach.united(QRectF(p.X, p.Y, 1, 1));
        }
        break;
    case DrawOpKind::Print: {
        FontTexts& font = FontOf(op.Font);
        const QFontMetricsF& metrics = *font.Metrics;
        const QPointF top(Px(op.X1), Py(op.Y1));
        if (DrawsTextItself(op.Font)) {
            // Overhangs of italics and decorations stay within a line's height of the advance.
            const double advance = metrics.horizontalAdvance(ToQString(op.Text));
            reach = QRectF(top.x() - metrics.height(), top.y(), advance + 2 * metrics.height(), metrics.height());
        } else {
            const LaidText& laid = Laid(font, op.Text);
            // The same origin that Render hands to drawGlyphRun; the two must stay in step.
            reach = laid.Reach.translated(top.x(), top.y() + metrics.ascent() - laid.Ascent);
        }
        break;
    }
    default:
        return {0, 0, static_cast<double>(image_.width()), static_cast<double>(image_.height())};
    }
    // With a pen of width 1 the margin is 3, and one more at the right and bottom: 10 to 21 across
    // becomes 7 to 25.
    const double margin = 2 + std::max(op.DrawWidth, 1);
    return reach.adjusted(-margin, -margin, margin + 1, margin + 1);
}

// Draws one op with whatever clip the painter has. PaintFrame may call it several times for the
// same op, once per clipped run of tiles, so it must neither end the painter nor alter the clip or
// the op.
void PainterSurface::Render(const DrawOp& op)
{
    switch (op.Kind) {
    case DrawOpKind::Line:
        UsePen(op);
        Painter().drawLine(QPointF(Px(op.X1), Py(op.Y1)), QPointF(Px(op.X2), Py(op.Y2)));
        break;
    case DrawOpKind::FilledBox: {
        const QRectF rect = QRectF(QPointF(Px(op.X1), Py(op.Y1)), QPointF(Px(op.X2), Py(op.Y2))).normalized();
        // The extra pixel takes in the far corner: from 10 to 12 the columns 10, 11 and 12 are
        // filled.
        Painter().fillRect(rect.adjusted(0, 0, 1, 1), ToQColor(static_cast<std::uint32_t>(op.ForeColor)));
        break;
    }
    case DrawOpKind::Box:
        UsePen(op);
        UseBrush(op, op.Fill == FillStyle::Solid);
        Painter().drawRect(QRectF(QPointF(Px(op.X1), Py(op.Y1)), QPointF(Px(op.X2), Py(op.Y2))).normalized());
        break;
    case DrawOpKind::Circle: {
        UsePen(op);
        UseBrush(op, op.Fill == FillStyle::Solid);
        const double r = Px(op.Radius);
        Painter().drawEllipse(QPointF(Px(op.X1), Py(op.Y1)), r, r);
        break;
    }
    case DrawOpKind::Arc: {
        UsePen(op);
        const double r = Px(op.Radius);
        const QPointF centre(Px(op.X1), Py(op.Y1));
        const QRectF rect(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
        double span = ToDegrees(op.EndRad - op.StartRad);
        // An arc that passes the zero angle gets one turn added: from 350 to 10 degrees the
        // difference is -340, which becomes 20. Qt counts in sixteenths of a degree, so that span
        // is passed as 320.
        if (span < 0) {
            span += 360;
        }
        const int start16 = static_cast<int>(std::lround(ToDegrees(op.StartRad) * 16));
        const int span16 = static_cast<int>(std::lround(span * 16));
        // Only an arc with both radii encloses an area, so only it can be filled; otherwise the
        // curve and the one radius asked for are drawn as lines.
        if (op.StartRadius && op.EndRadius) {
            UseBrush(op, op.Fill == FillStyle::Solid);
            Painter().drawPie(rect, start16, span16);
            break;
        }
        Painter().drawArc(rect, start16, span16);
        if (op.StartRadius) {
            // Angles run counter-clockwise while y grows downwards, hence the minus: at 90 degrees
            // the end lies r above the centre.
            Painter().drawLine(centre, centre + QPointF(r * std::cos(op.StartRad), -r * std::sin(op.StartRad)));
        }
        if (op.EndRadius) {
            Painter().drawLine(centre, centre + QPointF(r * std::cos(op.EndRad), -r * std::sin(op.EndRad)));
        }
        break;
    }
    case DrawOpKind::Polygon: {
        std::vector<QPoint> points;
        points.reserve(op.Points.size());
        for (const PixelPoint& p : op.Points) {
            points.emplace_back(p.X, p.Y);
        }
        UsePen(op);
        UseBrush(op, op.Fill == FillStyle::Solid);
        Painter().drawPolygon(points.data(), static_cast<int>(points.size()));
        break;
    }
    case DrawOpKind::Print: {
        FontTexts& font = FontOf(op.Font);
        QPainter& p = Painter();
        if (painterFont_ != font.Serial) {
            p.setFont(font.Font);
            painterFont_ = font.Serial;
        }
        p.setPen(ToQColor(static_cast<std::uint32_t>(op.ForeColor)));
        // The text colour has replaced the stroke pen, so the next stroke must set its own again
        // even if its style has not changed.
        penSet_ = false;
        const QPointF baseline(Px(op.X1), Py(op.Y1) + font.Metrics->ascent());
        // The glyphs of a text are the same at every redraw: they are laid out once and drawn as they are,
        // which puts the same pixels where drawing the text would.
        if (DrawsTextItself(op.Font)) {
            p.drawText(baseline, ToQString(op.Text));
        } else {
            const LaidText& laid = Laid(font, op.Text);
            // The run positions count from the top of the laid-out line, so its own ascent is
            // taken off the baseline. If that line is taller than the font's metrics, with ascent
            // 14 against 12, the text starts 2 pixels higher and the baseline stays put.
            const QPointF top(baseline.x(), baseline.y() - laid.Ascent);
            for (const QGlyphRun& run : laid.Runs) {
                p.drawGlyphRun(top, run);
            }
        }
        break;
    }
    default:
        break;
    }
}

// shown_ has meaning only as the frame lying over under_, so the two go together. next_ is left
// alone, and callers must have painted or dropped it: keeping_ may be true only while under_ is
// set.
void PainterSurface::ForgetUnder()
{
    if (!under_.isNull()) {
        under_ = QImage();
        shown_.Clear();
    }
}

// After this shown_ describes what is on the image, next_ is empty and a second call does nothing.
// under_ stays, so painting the same image again can start another frame cheaply.
void PainterSurface::PaintFrame()
{
    if (!keeping_) {
        return;
    }
    keeping_ = false;
    ChangedTiles differ;
    differ.Reset(image_.width(), image_.height());
    next_.MarkDifferences(shown_, differ);
    std::swap(shown_, next_);
    next_.Clear();
    if (differ.Empty()) {
        return;
    }
    if (differ.All()) {
        changed_.MarkAll();
        // The painter must be closed before the bytes are written, as bits() may move a shared
        // image to a new buffer. One copy is enough because both images have the same size and
        // format, and so the same line length.
        End();
        std::memcpy(image_.bits(), under_.constBits(), static_cast<std::size_t>(image_.sizeInBytes()));
        for (std::size_t i = 0; i < shown_.Size(); ++i) {
            Render(shown_.Op(i));
        }
        return;
    }
    // The image back where the frames differ, then the new frame's primitives, each clipped to those tiles.
    End();
    for (const QRect& run : differ.Runs()) {
        changed_.Mark(QRectF(run));
        // RGB32 takes 4 bytes per pixel: a run at x 64 that is 32 wide starts at byte 256 and
        // copies 128. The loop below includes bottom(), which in a QRect is the last row itself.
        const std::size_t offset = static_cast<std::size_t>(run.x()) * 4;
        const std::size_t bytes = static_cast<std::size_t>(run.width()) * 4;
        for (int y = run.top(); y <= run.bottom(); ++y) {
            std::memcpy(image_.scanLine(y) + offset, under_.constScanLine(y) + offset, bytes);
        }
    }
    QPainter& p = Painter();
    // Going op by op, with the tiles inside, keeps the drawing order of the frame within each
    // tile.
    for (std::size_t i = 0; i < shown_.Size(); ++i) {
        const TileRange& range = shown_.Range(i);
        if (range.Empty()) {
            continue;
        }
        if (range.Everywhere) {
            p.setClipping(false);
            Render(shown_.Op(i));
            continue;
        }
        for (int r = range.FirstRow; r <= range.LastRow; ++r) {
            // Neighbouring marked tiles of a row share one clip: with columns 3, 4 and 6 marked in
            // a range of 2 to 6, the op is rendered twice, for 3 to 4 and for 6.
            for (int c = range.FirstColumn; c <= range.LastColumn;) {
                if (!differ.Marked(c, r)) {
                    ++c;
                    continue;
                }
                const int first = c;
                while (c <= range.LastColumn && differ.Marked(c, r)) {
                    ++c;
                }
                p.setClipRect(differ.Pixels(r, first, c - 1));
                Render(shown_.Op(i));
            }
        }
    }
    // The painter stays open, so a clip left on would cut off whatever is drawn next.
    p.setClipping(false);
}

// A kept frame is dropped unpainted, since the fill would cover it anyway.
void PainterSurface::Clear()
{
    keeping_ = false;
    next_.Clear();
    ForgetUnder();
    End();
    changed_.MarkAll();
    image_.fill(ToQColor(static_cast<std::uint32_t>(BackColor)));
    CurrentX = 0;
    CurrentY = 0;
}

// Like the primitives below, hands Submit a complete op: it may be rendered much later, when the
// surface's colours and styles have moved on.
void PainterSurface::Line(double x1, double y1, double x2, double y2)
{
    Submit(LineOp(*this, x1, y1, x2, y2));
}

void PainterSurface::Box(double x1, double y1, double x2, double y2, bool filledWithForeColor)
{
    Submit(BoxOp(*this, x1, y1, x2, y2, filledWithForeColor));
}

void PainterSurface::Circle(double cx, double cy, double radius)
{
    Submit(CircleOp(*this, cx, cy, radius));
}

void PainterSurface::Arc(double cx, double cy, double radius, double startRad, double endRad, bool startRadius,
                         bool endRadius)
{
    Submit(ArcOp(*this, cx, cy, radius, startRad, endRad, startRadius, endRadius));
}

void PainterSurface::Polygon(const PixelPoint* points, int count)
{
    if (count < 1) {
        return;
    }
    Submit(PolygonOp(*this, points, count));
}

void PainterSurface::Print(const std::string& text)
{
    const double height = FontOf(Font).Metrics->height();
    // Must come before the cursor moves, because PrintOp gets no position except the surface's
    // own. Afterwards a height of 16 pixels at 15 twips moves CurrentY by 240.
    Submit(PrintOp(*this, text));
    CurrentX = 0;
    CurrentY += height * TwipsPerPixelY();
}

// Widths are cached in pixels and converted on the way out. The cache is emptied before the
// insertion so that the entry just found is not lost.
double PainterSurface::TextWidth(const std::string& text)
{
    FontTexts& font = FontOf(Font);
    if (font.Widths.size() >= KeptTextsPerFont) {
        font.Widths.clear();
    }
    auto [width, added] = font.Widths.try_emplace(text);
    if (added) {
        width->second = font.Metrics->horizontalAdvance(ToQString(text));
    }
    return width->second * TwipsPerPixelX();
}

double PainterSurface::TextHeight(const std::string& /*text*/)
{
    return FontOf(Font).Metrics->height() * TwipsPerPixelY();
}

void PainterSurface::PaintPicture(const QImage& picture, double dx, double dy, double dw, double dh, double sx,
                                  double sy, double sw, double sh)
{
    // Written as negations so that a NaN size is refused as well as zero or a negative one.
    if (picture.isNull() || !(sw > 0) || !(sh > 0) || !(dw > 0) || !(dh > 0)) {
        return;
    }
    // The kept frame was drawn earlier, so it has to be on the image before the picture goes over
    // it.
    PaintFrame();
    ForgetUnder();
    changed_.MarkAll();
    Painter().drawImage(QRectF(Px(dx), Py(dy), Px(dw), Py(dh)), picture, QRectF(sx, sy, sw, sh));
}

// The copy has a cache key of its own, by which PaintImage recognises it when it is handed back
// unmodified.
QImage PainterSurface::Capture()
{
    PaintFrame();
    End();
    return image_.copy();
}

void PainterSurface::PaintImage(const QImage& image)
{
    if (image.isNull()) {
        return;
    }
    // An opaque image of the surface's own size and form covers it: what is drawn next is kept as a frame
    // over it. When it is the image the last frame lies on, that frame is still on the surface; a frame
    // kept and not painted yet is simply dropped.
    const bool covers = image.size() == image_.size() && image.format() == QImage::Format_RGB32 &&
                        image_.format() == QImage::Format_RGB32;
    // Equal cache keys mean the same unmodified pixels, so nothing is compared or copied. shown_
    // is kept, as PaintFrame will compare the coming frame with it.
    if (covers && !under_.isNull() && image.cacheKey() == under_.cacheKey()) {
        next_.Clear();
        keeping_ = true;
        return;
    }
    if (covers) {
        keeping_ = false;
        next_.Clear();
    } else {
        PaintFrame();
    }
    changed_.MarkAll();
    Painter().drawImage(0, 0, image);
    if (covers) {
        // Shares the pixels; a caller that later modifies its own QImage detaches from them, so
        // under_ stays as painted. The image now carries no overlay, hence the empty shown_: the
        // first frame differs only where its own primitives reach.
        under_ = image;
        shown_.Clear();
        next_.Clear();
        keeping_ = true;
    } else {
        ForgetUnder();
    }
}
