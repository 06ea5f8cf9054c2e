// Terrain fixtures made from the documented layouts: the post pair "theater.L2" / "theater.O2" and the
// texture set file "texture.bin".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One post as stored: texture code, elevation and three extra bytes.
struct TerrainPostValue {
    std::int32_t TextureCode = 0;
    std::int16_t Elevation = 0;
    std::array<std::uint8_t, 3> Extra{};
};

struct TerrainFiles {
    std::string L2; // the posts, in 9-byte records, 16 x 16 per block
    std::string O2; // the block offsets, block row after block row
};

// How blocks that hold the same posts are stored.
enum class EqualBlocks {
    Apart,  // each block has bytes of its own
    Shared, // once: the offsets of all such blocks name the same bytes (a large terrain of few kinds of
            // block stays small)
};

// Filler bytes in front of the first block of "theater.L2".
inline constexpr std::size_t TerrainLeadingBytes = 7;

// Builds the pair for a grid of size posts per side (only the 16 * (size / 16) square that the blocks
// cover is stored). The blocks are laid out in "theater.L2" in reverse order after leadingBytes bytes of
// filler, so that a reader must follow the offsets to find them.
TerrainFiles MakeTerrainFiles(std::int32_t size, const std::function<TerrainPostValue(int x, int y)>& post,
                              std::size_t leadingBytes = TerrainLeadingBytes, EqualBlocks equal = EqualBlocks::Apart);

// One tile of a texture set: the Kind of each of its A entries and its number of B entries.
struct TextureTileSpec {
    std::vector<std::int32_t> AKinds;
    std::int32_t BCount = 0;
};

struct TextureSetSpec {
    std::uint8_t SetType = 0;
    std::vector<TextureTileSpec> Tiles;
};

// Builds a texture set file with the sets in order.
std::string MakeTextureFile(const std::vector<TextureSetSpec>& sets);
