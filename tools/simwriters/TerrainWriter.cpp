/*
 * Builds terrain and texture fixtures as byte strings in memory, leaving it to the caller to store
 * them. MakeTerrainFiles asks the callback for the posts of one block at a time and notes where
 * that block's bytes begin. The offset table is written in a second pass, because the blocks are
 * laid out last first while the table runs in index order. MakeTextureFile needs one pass, with
 * each count written ahead of its records.
 */
#include "tools/simwriters/TerrainWriter.h"

#include "common/ByteWriter.h"

#include <map>

namespace {

constexpr int BlockPosts = 16;

} // namespace

TerrainFiles MakeTerrainFiles(std::int32_t size, const std::function<TerrainPostValue(int x, int y)>& post,
                              std::size_t leadingBytes, EqualBlocks equal)
{
    // Integer division drops posts beyond the last whole block: size 40 gives n = 2, so four
    // blocks covering 32 x 32 posts. Below 16 there are no blocks, and the loop that divides by n
    // does not run.
    const int n = size / BlockPosts;
    const std::size_t blockCount = static_cast<std::size_t>(n > 0 ? n * n : 0);
    ByteWriter l2;
    for (std::size_t k = 0; k < leadingBytes; ++k) {
        l2.U8(static_cast<std::uint8_t>(0xA5 ^ k));
    }
    std::vector<std::uint32_t> offsets(blockCount);
    std::map<std::string, std::uint32_t> stored;
    // Last block first.
    for (std::size_t k = blockCount; k-- > 0;) {
        const int by = static_cast<int>(k) / n;
        const int bx = static_cast<int>(k) % n;
        ByteWriter block;
        for (int py = 0; py < BlockPosts; ++py) {
            for (int px = 0; px < BlockPosts; ++px) {
                const TerrainPostValue value = post(bx * BlockPosts + px, by * BlockPosts + py);
                block.I32(value.TextureCode);
                block.I16(value.Elevation);
                block.Bytes(value.Extra.data(), value.Extra.size());
            }
        }
        const std::string bytes = block.Text();
        if (equal == EqualBlocks::Shared) {
            if (const auto found = stored.find(bytes); found != stored.end()) {
                offsets[k] = found->second;
                continue;
            }
            stored.emplace(bytes, static_cast<std::uint32_t>(l2.Size()));
        }
        // Counted from the start of the file, filler included: with 7 filler bytes, n = 2 and
        // separate blocks of 2304 bytes, block 3 is at 7 and block 0 at 6919.
        offsets[k] = static_cast<std::uint32_t>(l2.Size());
        l2.Bytes(bytes);
    }
    ByteWriter o2;
    for (std::uint32_t offset : offsets) {
        o2.U32(offset);
    }
    return {l2.Text(), o2.Text()};
}

std::string MakeTextureFile(const std::vector<TextureSetSpec>& sets)
{
    ByteWriter w;
    w.I32(static_cast<std::int32_t>(sets.size()));
    w.I32(0x0BADF00D);
    for (const TextureSetSpec& set : sets) {
        w.I32(static_cast<std::int32_t>(set.Tiles.size()));
        w.U8(set.SetType);
        for (const TextureTileSpec& tile : set.Tiles) {
            w.FixedText("tile.bmp", 20);
            w.I32(static_cast<std::int32_t>(tile.AKinds.size()));
            w.I32(tile.BCount);
            for (std::int32_t kind : tile.AKinds) {
                w.I32(kind);
                w.Zeros(12);
            }
            for (std::int32_t b = 0; b < tile.BCount; ++b) {
                w.Zeros(24);
            }
        }
    }
    return w.Text();
}
