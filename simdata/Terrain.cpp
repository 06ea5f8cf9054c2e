/*
 * Reads terrain posts from a pair of files, one with block offsets and one with the blocks, and
 * computes serial numbers of posts. The post reader and the height search share one walk, which
 * checks the whole offset table, then loads one block at a time and hands it to a visitor that
 * decodes it. The block buffer is reused, so a visitor must finish with it before returning. A
 * failure stops the walk and comes back as a Status.
 */
#include "simdata/Terrain.h"

#include <array>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/ByteReader.h"

namespace {

// The offset table may describe at most 1024 x 1024 blocks (16384 posts per side, far beyond any theater).
constexpr std::int64_t MaxBlocksPerSide = 1024;

using BlockVisitor = std::function<void(std::int32_t bx, std::int32_t by, const std::uint8_t* block)>;
using RowDone = std::function<void(std::int32_t by)>;

std::string PathText(const std::filesystem::path& path)
{
    return path.string();
}

// Walks every block of the pair in the order of the offset table (block rows, then block columns). The
// whole offset table is read and checked first, so that a damaged pair fails before the first visit.
Status WalkTerrainBlocks(const std::filesystem::path& lPath, const std::filesystem::path& oPath, std::int32_t size,
                         const BlockVisitor& visit, const RowDone& rowDone)
{
    if (size < TerrainBlockPosts) {
        return {};
    }
    // The division drops a partial block: size 100 gives n = 6, so 96 posts per side are covered.
    const std::int64_t n = size / TerrainBlockPosts;
    // The limit also bounds the memory for the table: 1024 * 1024 offsets of 4 bytes are 4 MiB.
    if (n > MaxBlocksPerSide) {
        return Status::Fail("Terrain size " + std::to_string(size) + " is larger than allowed");
    }
    const std::uint64_t offsetBytes = static_cast<std::uint64_t>(n * n) * 4;

    std::error_code ec;
    const std::uintmax_t oSize = std::filesystem::file_size(oPath, ec);
    if (ec) {
        return Status::Fail("Cannot open the block offset file " + PathText(oPath));
    }
    // Only a table that is too short is refused; bytes after the first n * n offsets are ignored.
    if (oSize < offsetBytes) {
        return Status::Fail("The block offset file " + PathText(oPath) + " is too short for size " +
                            std::to_string(size));
    }
    std::ifstream oFile(oPath, std::ios::binary);
    std::vector<std::uint8_t> offsetData(offsetBytes);
    if (!oFile || !oFile.read(reinterpret_cast<char*>(offsetData.data()), static_cast<std::streamsize>(offsetBytes))) {
        return Status::Fail("Cannot read the block offset file " + PathText(oPath));
    }
    oFile.close();

    const std::uintmax_t lSize = std::filesystem::file_size(lPath, ec);
    if (ec) {
        return Status::Fail("Cannot open the post file " + PathText(lPath));
    }
    std::vector<std::uint32_t> offsets(static_cast<std::size_t>(n * n));
    ByteReader reader(offsetData);
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        const std::int32_t offset = reader.I32();
        // The sum is formed in a wide unsigned type after the sign test, so it cannot wrap. A
        // block takes 2304 bytes, so in a file of 4608 bytes offset 2304 is the last one that
        // passes. Offsets may repeat or come in any order.
        if (offset < 0 || static_cast<std::uintmax_t>(offset) + TerrainBlockBytes > lSize) {
            return Status::Fail("Block " + std::to_string(k) + " of " + PathText(oPath) + " lies outside " +
                                PathText(lPath));
        }
        offsets[k] = static_cast<std::uint32_t>(offset);
    }

    std::ifstream lFile(lPath, std::ios::binary);
    if (!lFile) {
        return Status::Fail("Cannot open the post file " + PathText(lPath));
    }
    std::array<std::uint8_t, TerrainBlockBytes> block{};
    for (std::int64_t by = 0; by < n; ++by) {
        for (std::int64_t bx = 0; bx < n; ++bx) {
            // Each block needs its own seek, since neighbours in the table need not be neighbours
            // in the file. With n = 6, block bx = 2, by = 1 uses entry 8.
            lFile.seekg(offsets[static_cast<std::size_t>(by * n + bx)]);
            // A read can still fail after the checks above; blocks visited before that have
            // already been delivered.
            if (!lFile.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()))) {
                return Status::Fail("Cannot read a block of " + PathText(lPath));
            }
            visit(static_cast<std::int32_t>(bx), static_cast<std::int32_t>(by), block.data());
        }
        // ReadTerrainMaxHeight passes an empty function here, and calling an empty std::function
        // would throw.
        if (rowDone) {
            rowDone(static_cast<std::int32_t>(by));
        }
    }
    return {};
}

void CallProgressAfterRow(const TerrainProgress& progress, std::int32_t by, std::int32_t size)
{
    // by counts from 0, so by = 15 is the first row reported, as 16. Size 1024 has 64 block rows
    // and ends with progress(64, 1024); a size below 256 has fewer than 16 and reports nothing.
    if (progress && (by + 1) % TerrainBlockPosts == 0) {
        progress(by + 1, size);
    }
}

} // namespace

Status ReadTerrainPosts(const std::filesystem::path& lPath, const std::filesystem::path& oPath, std::int32_t size,
                        TerrainPost* posts, const TerrainProgress& progress)
{
    // A null array is accepted for a size below 16, where no post is written.
    if (size >= TerrainBlockPosts && posts == nullptr) {
        return Status::Fail("No post array given");
    }
    // Rows lie the full size apart, even where blocks cover less: for size 100 each row has 100
    // elements, of which 96 are filled.
    const auto stride = static_cast<std::size_t>(size > 0 ? size : 0);
    return WalkTerrainBlocks(
        lPath, oPath, size,
        [&](std::int32_t bx, std::int32_t by, const std::uint8_t* block) {
            ByteReader r(block, TerrainBlockBytes);
            for (std::size_t py = 0; py < TerrainBlockPosts; ++py) {
                const std::size_t row = static_cast<std::size_t>(by) * TerrainBlockPosts + py;
                // With size 100, bx = 2, by = 1 and py = 3, row is 19 and line starts at element
                // 19 * 100 + 32 = 1932.
                TerrainPost* line = posts + row * stride + static_cast<std::size_t>(bx) * TerrainBlockPosts;
                for (std::size_t px = 0; px < TerrainBlockPosts; ++px) {
                    TerrainPost& post = line[px];
                    // The three reads take 4 + 2 + 3 = 9 bytes, exactly one stored post. Leaving
                    // one out would shift every later post of the block.
                    post.TextureCode = r.I32();
                    post.Elevation = r.I16();
                    r.Read(post.Extra, sizeof post.Extra);
                }
            }
        },
        [&](std::int32_t by) { CallProgressAfterRow(progress, by, size); });
}

Result<std::int16_t> ReadTerrainMaxHeight(const std::filesystem::path& lPath, const std::filesystem::path& oPath,
                                          std::int32_t size)
{
    // Starting at 0 makes 0 the result when all posts lie below it.
    std::int16_t highest = 0;
    const Status status =
        WalkTerrainBlocks(lPath, oPath, size,
                          [&](std::int32_t, std::int32_t, const std::uint8_t* block) {
                              ByteReader r(block, TerrainBlockBytes);
                              for (std::size_t k = 0; k < TerrainBlockPosts * TerrainBlockPosts; ++k) {
                                  // The skips of 4 and 3 bytes around the elevation must add up
                                  // with it to the 9 bytes of a post.
                                  r.Skip(4);
                                  const std::int16_t elevation = r.I16();
                                  r.Skip(3);
                                  if (elevation > highest) {
                                      highest = elevation;
                                  }
                              }
                          },
                          {});
    // After a failed walk the highest value found so far is dropped, as it covers only some of the
    // blocks.
    if (!status) {
        return Result<std::int16_t>::Fail(status.Error());
    }
    return highest;
}

std::int32_t PostSerial(std::int32_t x, std::int32_t y, std::int32_t size)
{
    // Unsigned arithmetic wraps where signed overflow would be undefined. For size 100, post (5,
    // 3) gives 5 + 100 * 2 = 205.
    const auto ux = static_cast<std::uint32_t>(x);
    const auto uy = static_cast<std::uint32_t>(y);
    const auto us = static_cast<std::uint32_t>(size);
    return static_cast<std::int32_t>(ux + us * (uy - 1u));
}

std::int32_t BlockPostSerial(std::int32_t segX, std::int32_t segY, std::int32_t postX, std::int32_t postY,
                             std::int32_t size)
{
    // Block and post numbers both start at 1, so only the block number is reduced: segX = 2 with
    // postX = 3 gives x = 16 + 3 = 19.
    const auto x = 16u * (static_cast<std::uint32_t>(segX) - 1u) + static_cast<std::uint32_t>(postX);
    const auto y = 16u * (static_cast<std::uint32_t>(segY) - 1u) + static_cast<std::uint32_t>(postY);
    return PostSerial(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), size);
}
