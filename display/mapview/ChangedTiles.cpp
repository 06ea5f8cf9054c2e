/*
 * Keeps a grid of flags for the tiles a drawing may have touched and hands them back as rectangles
 * clipped to the image. Reset must size the grid first; Mark then sets the flags of the range that
 * RangeOf works out, and Runs and Bounds read them until Clear. MarkAll only raises all_, which
 * overrules the flags without writing them, while any_ tells whether a flag may be set.
 */
#include "display/mapview/ChangedTiles.h"

#include <algorithm>
#include <cmath>

void ChangedTiles::Reset(int widthPx, int heightPx)
{
    width_ = std::max(widthPx, 0);
    height_ = std::max(heightPx, 0);
    // Rounds up, so a partial tile at the edge counts: 100 pixels give (100 + 31) / 32 = 4
    // columns, the last 4 pixels wide.
    columns_ = (width_ + TilePx - 1) / TilePx;
    rows_ = (height_ + TilePx - 1) / TilePx;
    marks_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0);
    all_ = false;
    any_ = false;
}

TileRange ChangedTiles::RangeOf(const QRectF& pixels) const
{
    TileRange range;
    const double left = pixels.left();
    const double top = pixels.top();
    const double right = pixels.right();
    const double bottom = pixels.bottom();
    // Converting an infinite or NaN edge to int is undefined, so such a rectangle counts as
    // reaching everything.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) {
        range.Everywhere = true;
        return range;
    }
    if (right < 0 || bottom < 0 || left >= width_ || top >= height_) {
        return range;
    }
    range.FirstColumn = static_cast<int>(std::max(left, 0.0)) / TilePx;
    range.FirstRow = static_cast<int>(std::max(top, 0.0)) / TilePx;
    // The tile under the right edge is included: in a 100 pixel wide image an edge at 200 is cut
    // to 99, which is column 3.
    range.LastColumn = static_cast<int>(std::min(right, width_ - 1.0)) / TilePx;
    range.LastRow = static_cast<int>(std::min(bottom, height_ - 1.0)) / TilePx;
    return range;
}

void ChangedTiles::Mark(const TileRange& range)
{
    if (all_ || range.Empty()) {
        return;
    }
    if (range.Everywhere) {
        MarkAll();
        return;
    }
    for (int r = range.FirstRow; r <= range.LastRow; ++r) {
        std::fill_n(marks_.begin() + static_cast<std::ptrdiff_t>(r) * columns_ + range.FirstColumn,
                    range.LastColumn - range.FirstColumn + 1, std::uint8_t{1});
    }
    any_ = true;
}

void ChangedTiles::MarkAll()
{
    all_ = true;
}

void ChangedTiles::Clear()
{
    // With any_ false the flags are still zero, even after MarkAll, so the fill can be skipped.
    if (any_) {
        std::fill(marks_.begin(), marks_.end(), std::uint8_t{0});
    }
    all_ = false;
    any_ = false;
}

QRect ChangedTiles::Pixels(int row, int firstColumn, int lastColumn) const
{
    const int x = firstColumn * TilePx;
    const int y = row * TilePx;
    // Edge tiles are cut to the image: columns 2 to 3 at width 100 give x 64 and width 36.
    return {x, y, std::min((lastColumn + 1) * TilePx, width_) - x, std::min(TilePx, height_ - y)};
}

std::vector<QRect> ChangedTiles::Runs() const
{
    std::vector<QRect> runs;
    if (all_) {
        if (width_ > 0 && height_ > 0) {
            runs.emplace_back(0, 0, width_, height_);
        }
        return runs;
    }
    if (!any_) {
        return runs;
    }
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_;) {
            if (!Marked(c, r)) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < columns_ && Marked(c, r)) {
                ++c;
            }
            // The inner loop has stopped one past the run, hence c - 1.
            runs.push_back(Pixels(r, first, c - 1));
        }
    }
    return runs;
}

QRect ChangedTiles::Bounds() const
{
    // A default QRect is null, and uniting it with the first run yields that run.
    QRect bounds;
    for (const QRect& run : Runs()) {
        bounds = bounds.united(run);
    }
    return bounds;
}
