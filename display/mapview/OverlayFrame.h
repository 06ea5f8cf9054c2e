// The primitives of one overlay redraw, in order, with the tiles of the surface each reaches. Two frames
// drawn over the same image show the same pixels on every tile that the same primitives reach in the
// same order: only the other tiles need drawing again.
#pragma once

#include "display/mapview/ChangedTiles.h"
#include "display/mapview/DrawSurface.h"

#include <cstdint>
#include <vector>

class OverlayFrame {
public:
    // A surface of this size, with no primitive.
    void Reset(int widthPx, int heightPx);
    void Clear();
    // A primitive whose pixels lie within reach (pixels of the surface; not finite: anywhere).
    void Add(DrawOp op, const QRectF& reach);

    std::size_t Size() const { return ops_.size(); }
    const DrawOp& Op(std::size_t i) const { return ops_[i]; }
    const TileRange& Range(std::size_t i) const { return ranges_[i]; }
    // Marks in tiles every tile whose primitives differ from those of before.
    void MarkDifferences(const OverlayFrame& before, ChangedTiles& tiles) const;

private:
    ChangedTiles grid_;
    std::vector<DrawOp> ops_;
    std::vector<TileRange> ranges_;
    // Per tile (row by row), the primitives that reach it, in order.
    std::vector<std::vector<std::uint32_t>> tileOps_;
    // The tiles whose lists are not empty.
    std::vector<std::size_t> used_;
    bool anywhere_ = false;
};
