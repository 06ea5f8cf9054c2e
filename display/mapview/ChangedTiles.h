// Which parts of an image changed, kept as a grid of square tiles: a drawing marks the tiles its pixels
// may reach, and the marked tiles come back as rectangles, a row of tiles at a time.
#pragma once

#include <QRect>
#include <QRectF>

#include <cstdint>
#include <vector>

// The tiles a drawing reaches: columns and rows from first to last, or every tile.
struct TileRange {
    int FirstColumn = 0;
    int FirstRow = 0;
    int LastColumn = -1;
    int LastRow = -1;
    bool Everywhere = false;
    bool Empty() const { return !Everywhere && (LastColumn < FirstColumn || LastRow < FirstRow); }
};

class ChangedTiles {
public:
    static constexpr int TilePx = 32;

    // An image of this size with nothing marked.
    void Reset(int widthPx, int heightPx);
    // The tiles that pixels reaches: every tile when pixels is not a finite rectangle, none outside the image.
    TileRange RangeOf(const QRectF& pixels) const;
    void Mark(const TileRange& range);
    void Mark(const QRectF& pixels) { Mark(RangeOf(pixels)); }
    void MarkAll();
    void Clear();

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    bool All() const { return all_; }
    bool Empty() const { return !all_ && !any_; }
    bool Marked(int column, int row) const
    {
        return all_ || marks_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                              static_cast<std::size_t>(column)] != 0;
    }
    // The pixels of the tiles from column first to last of a row.
    QRect Pixels(int row, int firstColumn, int lastColumn) const;
    // The marked tiles as rectangles within the image: runs of tiles along each row, top to bottom.
    std::vector<QRect> Runs() const;
    // The rectangle that holds every marked tile; empty when none is.
    QRect Bounds() const;

private:
    int width_ = 0;
    int height_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<std::uint8_t> marks_;
    bool all_ = false;
    bool any_ = false;
};
