/*
 * Records one frame's drawing operations together with the grid tiles they reach, so that two
 * frames can be compared tile by tile. Reset sizes the tile lists for a surface, Add files
 * operations in drawing order, Clear empties the frame for reuse, and MarkDifferences reports the
 * tiles whose operations changed.
 */
#include "display/mapview/OverlayFrame.h"

#include <utility>

void OverlayFrame::Reset(int widthPx, int heightPx)
{
    grid_.Reset(widthPx, heightPx);
    tileOps_.assign(static_cast<std::size_t>(grid_.Columns()) * static_cast<std::size_t>(grid_.Rows()), {});
    ops_.clear();
    ranges_.clear();
    used_.clear();
    anywhere_ = false;
}

void OverlayFrame::Clear()
{
    // Visits only the tiles that were filled, so the cost follows the content and not the grid
    // size.
    for (std::size_t t : used_) {
        tileOps_[t].clear();
    }
    used_.clear();
    ops_.clear();
    ranges_.clear();
    anywhere_ = false;
}

void OverlayFrame::Add(DrawOp op, const QRectF& reach)
{
    const TileRange range = grid_.RangeOf(reach);
    const auto index = static_cast<std::uint32_t>(ops_.size());
    ops_.push_back(std::move(op));
    ranges_.push_back(range);
    // Such an operation is listed under no tile; the flag makes MarkDifferences mark everything.
    if (range.Everywhere) {
        anywhere_ = true;
        return;
    }
    if (range.Empty()) {
        return;
    }
    for (int r = range.FirstRow; r <= range.LastRow; ++r) {
        for (int c = range.FirstColumn; c <= range.LastColumn; ++c) {
            // Row by row: with 10 columns, row 2 and column 3 give 23.
            const std::size_t t =
                static_cast<std::size_t>(r) * static_cast<std::size_t>(grid_.Columns()) + static_cast<std::size_t>(c);
            if (tileOps_[t].empty()) {
                used_.push_back(t);
            }
            tileOps_[t].push_back(index);
        }
    }
}

void OverlayFrame::MarkDifferences(const OverlayFrame& before, ChangedTiles& tiles) const
{
    if (anywhere_ || before.anywhere_ || before.tileOps_.size() != tileOps_.size()) {
        tiles.MarkAll();
        return;
    }
    const int columns = grid_.Columns();
    for (std::size_t t = 0; t < tileOps_.size(); ++t) {
        const std::vector<std::uint32_t>& now = tileOps_[t];
        const std::vector<std::uint32_t>& then = before.tileOps_[t];
        bool same = now.size() == then.size();
        for (std::size_t i = 0; same && i < now.size(); ++i) {
            // Compares the operations, not their indices, which may differ between frames. Order
            // counts too: the same operations in another order mark the tile.
            same = ops_[now[i]] == before.ops_[then[i]];
        }
        if (!same) {
            const int column = static_cast<int>(t % static_cast<std::size_t>(columns));
            const int row = static_cast<int>(t / static_cast<std::size_t>(columns));
            tiles.Mark(TileRange{column, row, column, row, false});
        }
    }
}
