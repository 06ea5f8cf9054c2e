/*
 * Turns terrain posts into band bytes with the help of a table that tells which texture codes are
 * water. MakeElevationBands has the texture file read and parsed first, then looks up each visited
 * post's code in the resulting table and compares its elevation with the limits. The table is
 * built anew on each call and nothing is kept between calls. Read and parse failures travel up as
 * Result and leave as a Status.
 */
#include "simdata/ElevationPicture.h"

#include <string>

#include "common/ByteReader.h"
#include "common/FileUtil.h"

namespace {

// Texture set files are small; anything larger than this is not one.
constexpr std::uintmax_t MaxTextureFileBytes = 64u * 1024u * 1024u;
// Bytes that one set, one tile, one A entry and one B entry take at least.
constexpr std::size_t SetHeadBytes = 5;
// 20 skipped bytes and the two 4-byte entry counts.
constexpr std::size_t TileHeadBytes = 28;
// A 4-byte kind and 12 skipped bytes; the parsing loop must consume exactly this much per entry.
constexpr std::size_t AEntryBytes = 16;
constexpr std::size_t BEntryBytes = 24;
constexpr std::uint64_t MaxCount = 1u << 24;
// Must stay equal to the 1 that TextureTypeTable::IsWater compares with.
constexpr std::uint8_t WaterType = 1;
constexpr std::uint8_t MixedWaterSetTileType = 11;
constexpr std::int32_t GroundKind = 1;

} // namespace

Result<TextureTypeTable> ParseTextureTypeTable(std::string_view bytes)
{
    ByteReader r(bytes);
    const std::int32_t setCount = r.I32();
    r.Skip(4);
    // Tested while still signed: the cast to unsigned below would turn -1 into a huge count.
    if (setCount < 0) {
        return Result<TextureTypeTable>::Fail("Negative texture set count");
    }
    if (!r.CheckCount(static_cast<std::uint64_t>(setCount), SetHeadBytes, MaxCount, "texture set count")) {
        return Result<TextureTypeTable>::Fail(r.Error());
    }
    TextureTypeTable table;
    // Each set gets 16 slots whatever its tile count, so 3 sets give 48. Slots without a tile keep
    // 0, which is not water.
    table.Types.assign(static_cast<std::size_t>(setCount) * TerrainBlockPosts, 0);
    for (std::int32_t set = 0; set < setCount && r.Ok(); ++set) {
        const std::int32_t tileCount = r.I32();
        const std::uint8_t setType = r.U8();
        if (tileCount < 0) {
            r.Fail("Negative tile count in texture set " + std::to_string(set));
            break;
        }
        if (!r.CheckCount(static_cast<std::uint64_t>(tileCount), TileHeadBytes, MaxCount, "tile count")) {
            break;
        }
        for (std::int32_t tile = 0; tile < tileCount && r.Ok(); ++tile) {
            r.Skip(20);
            const std::int32_t aCount = r.I32();
            const std::int32_t bCount = r.I32();
            if (aCount < 0 || bCount < 0) {
                r.Fail("Negative entry count in texture set " + std::to_string(set));
                break;
            }
            if (!r.CheckCount(static_cast<std::uint64_t>(aCount), AEntryBytes, MaxCount, "A entry count")) {
                break;
            }
            bool hasNonGroundKind = false;
            for (std::int32_t a = 0; a < aCount; ++a) {
                // The loop runs on after the first other kind, because each entry must be consumed
                // for the reader to reach the B entries.
                if (r.I32() != GroundKind) {
                    hasNonGroundKind = true;
                }
                r.Skip(12);
            }
            // Checked only now, since the bytes left for B entries are known once the A entries
            // are consumed.
            if (!r.CheckCount(static_cast<std::uint64_t>(bCount), BEntryBytes, MaxCount, "B entry count")) {
                break;
            }
            r.Skip(static_cast<std::size_t>(bCount) * BEntryBytes);
            // Tiles from 16 on are read to reach the next set but not stored: tile 16 of set 0
            // would land on code 16, which is tile 0 of set 1.
            if (tile < TerrainBlockPosts) {
                std::uint8_t type = setType;
                // A tile of a water set with an A entry of another kind gets type 11. IsWater is
                // then false for it, so its posts go through the limits like land even at
                // elevation 0.
                if (setType == WaterType && hasNonGroundKind) {
                    type = MixedWaterSetTileType;
                }
                table.Types[static_cast<std::size_t>(set) * TerrainBlockPosts + static_cast<std::size_t>(tile)] = type;
            }
        }
    }
    // Failures inside the loops only end them; they become a failed result here, so a partly
    // filled table is never returned.
    if (r.Failed()) {
        return Result<TextureTypeTable>::Fail("Damaged texture set file: " + r.Error());
    }
    return table;
}

Result<TextureTypeTable> ReadTextureTypeTable(const std::filesystem::path& path)
{
    const Result<std::string> bytes = ReadWholeFile(path, MaxTextureFileBytes);
    if (!bytes) {
        return Result<TextureTypeTable>::Fail(bytes.Error());
    }
    return ParseTextureTypeTable(*bytes);
}

Status MakeElevationBands(std::int32_t size, const TerrainPost* posts, std::uint8_t* bands, const std::int16_t* limits,
                          std::int32_t count, const TerrainProgress& progress, const std::filesystem::path& texturePath)
{
    // Too small for one block: this counts as success and the texture file is not even opened.
    if (size < TerrainBlockPosts) {
        return {};
    }
    const Result<TextureTypeTable> table = ReadTextureTypeTable(texturePath);
    if (!table) {
        return Status::Fail(table.Error());
    }
    const auto limitCount = static_cast<std::int16_t>(count);
    if (posts == nullptr || bands == nullptr || (limitCount > 0 && limits == nullptr)) {
        return Status::Fail("No post, band or limit array given");
    }
    // Taken from the full count, apart from limitCount: a count of 300 searches 300 limits but
    // gives 44 here.
    const auto beyondLimits = static_cast<std::uint8_t>(count & 0xFF);
    const auto stride = static_cast<std::size_t>(size);
    // Whole blocks only. With size 40, n is 2 and posts 32 to 39 of each row and column are not
    // visited, while the stride stays 40.
    const std::size_t n = stride / TerrainBlockPosts;
    for (std::size_t by = 0; by < n; ++by) {
        for (std::size_t bx = 0; bx < n; ++bx) {
            for (std::size_t py = 0; py < TerrainBlockPosts; ++py) {
                // Index of the block's first post in this row. For size 64, by 1, bx 2 and py 3 it
                // is (16 + 3) * 64 + 32 = 1248, and the row covers 1248 to 1263.
                const std::size_t first = (by * TerrainBlockPosts + py) * stride + bx * TerrainBlockPosts;
                for (std::size_t i = first; i < first + TerrainBlockPosts; ++i) {
                    const TerrainPost& post = posts[i];
                    if (post.Elevation == 0 && table->IsWater(post.TextureCode)) {
                        bands[i] = 0;
                        continue;
                    }
                    if (limitCount <= 0) {
                        continue;
                    }
                    std::uint8_t band = beyondLimits;
                    for (std::int16_t j = 0; j < limitCount; ++j) {
                        // The search stops at the first greater limit, so the limits must ascend.
                        // With 100, 200 and 300, elevation 99 gives 1, 100 gives 2, and both 299
                        // and 300 give 3.
                        if (post.Elevation < limits[j]) {
                            band = static_cast<std::uint8_t>(j + 1);
                            break;
                        }
                    }
                    bands[i] = band;
                }
            }
        }
        const auto done = static_cast<std::int32_t>(by + 1);
        // done counts block rows while the total is size in posts: size 1024 reports 16, 32, 48
        // and 64, each with 1024. Below size 256 no call is made.
        if (progress && done % TerrainBlockPosts == 0) {
            progress(done, size);
        }
    }
    return {};
}
