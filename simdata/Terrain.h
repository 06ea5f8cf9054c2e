// The simulator's terrain post files: "theater.O2" (a table of block offsets) and "theater.L2" (the posts
// in blocks of 16 x 16), and the serial numbers of posts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "common/Result.h"
#include "simdata/molvy.h"

// Called after every 16th block row: done = block rows finished (16, 32, ...), total = posts per side.
using TerrainProgress = std::function<void(std::int32_t done, std::int32_t total)>;

// Posts per block side, and the bytes of one post and of one block in "theater.L2".
inline constexpr std::int32_t TerrainBlockPosts = 16;
inline constexpr std::size_t TerrainPostBytes = 9;
inline constexpr std::size_t TerrainBlockBytes = TerrainPostBytes * TerrainBlockPosts * TerrainBlockPosts;

// Fills posts (size x size elements, row-major) from the pair of files. Only the first 16 * (size / 16)
// posts of the first 16 * (size / 16) rows are written; the last 3 bytes of each element are left alone.
// The offset table is read and every block offset is checked against "theater.L2" before any post is
// written, so a missing, short or damaged pair fails and leaves posts untouched. A size below 16 reads
// nothing and succeeds.
Status ReadTerrainPosts(const std::filesystem::path& lPath, const std::filesystem::path& oPath, std::int32_t size,
                        TerrainPost* posts, const TerrainProgress& progress);

// The highest post elevation of the pair, at least 0 (signed comparison). A size below 16 gives 0.
Result<std::int16_t> ReadTerrainMaxHeight(const std::filesystem::path& lPath, const std::filesystem::path& oPath,
                                          std::int32_t size);

// 1-based row-major serial number of post (x, y) counted from 1: x + size * (y - 1), in wrapping 32-bit
// arithmetic.
std::int32_t PostSerial(std::int32_t x, std::int32_t y, std::int32_t size);

// The same for post (postX, postY) of block (segX, segY), all counted from 1.
std::int32_t BlockPostSerial(std::int32_t segX, std::int32_t segY, std::int32_t postX, std::int32_t postY,
                             std::int32_t size);
