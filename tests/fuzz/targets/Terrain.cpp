// The terrain post pair ("theater.O2" offsets, "theater.L2" posts) of any content and any grid size: a
// damaged pair fails and writes no post, a good one fills the covered square, and the highest elevation
// read alone agrees with the posts read.
#include "simdata/Terrain.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/simwriters/TerrainWriter.h"

#include <algorithm>
#include <cstring>

// Reads one offsets and posts pair in two ways, as a full grid and as the highest elevation alone,
// and requires both to succeed or fail together. The input gives a grid size from 0 to 79, then a
// chunk for the offsets, then the posts. The grid is filled with a pattern beforehand, which shows
// whether a failed read touched it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::int32_t posts = input.Byte() % 80;
    const std::filesystem::path o2 = WriteFuzzScratchFile("theater.O2", input.Chunk());
    const std::filesystem::path l2 = WriteFuzzScratchFile("theater.L2", input.Rest());

    constexpr std::uint8_t Fill = 0xA5;
    std::vector<TerrainPost> grid(static_cast<std::size_t>(posts) * static_cast<std::size_t>(posts));
    // An empty vector may give a null pointer, which memset must not get even for zero bytes.
    if (!grid.empty()) {
        std::memset(grid.data(), Fill, grid.size() * sizeof(TerrainPost));
    }
    std::int32_t lastDone = 0;
    const Status read = ReadTerrainPosts(l2, o2, posts, grid.data(), [&](std::int32_t done, std::int32_t total) {
        FUZZ_CHECK(total == posts && done > lastDone && done <= posts);
        lastDone = done;
    });
    const Result<std::int16_t> highest = ReadTerrainMaxHeight(l2, o2, posts);
    FUZZ_CHECK(read.Ok() == highest.Ok());
    if (!read) {
        for (const TerrainPost& p : grid) {
            // 0xA5 * 0x101 is 0xA5A5, the fill byte in both halves of the elevation.
            FUZZ_CHECK(p.Elevation == static_cast<std::int16_t>(Fill * 0x101));
        }
        return 0;
    }
    // Rounds down to a multiple of 16: 40 posts cover 32, and fewer than 16 cover none. Rows are
    // still posts apart.
    const std::int32_t covered = posts / 16 * 16;
    // Starting at 0 means that a square wholly below zero, or an empty one, must report 0.
    std::int16_t top = 0;
    for (std::int32_t y = 0; y < covered; ++y) {
        for (std::int32_t x = 0; x < covered; ++x) {
            top = std::max(
                top, grid[static_cast<std::size_t>(y) * static_cast<std::size_t>(posts) + static_cast<std::size_t>(x)]
                         .Elevation);
        }
    }
    FUZZ_CHECK(*highest == top);
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    std::vector<std::string> seeds;
    for (const std::int32_t posts : {16, 32, 40}) {
        const TerrainFiles files = MakeTerrainFiles(posts, [](int x, int y) {
            return TerrainPostValue{x % 7 + 16 * (y % 3), static_cast<std::int16_t>(x * 37 - y * 11), {1, 2, 3}};
        });
        seeds.push_back(
            FuzzInputWriter().Byte(static_cast<std::uint8_t>(posts)).Chunk(files.O2).Bytes(files.L2).Text());
    }
    return seeds;
}
