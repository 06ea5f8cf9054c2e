// Replays of damaged terrain and texture files against the readers: every cut of a small valid file and a
// fixed number of seeded random mutations. Nothing may read past a buffer (the sanitizers watch), and a
// failed read leaves the caller's posts as they were.
#include "simdata/ElevationPicture.h"
#include "simdata/Terrain.h"
#include "tests/support/TempHome.h"
#include "tools/simwriters/TerrainWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t Seed = 20261214;
constexpr int Mutations = 400;

std::string Mutate(std::string bytes, std::mt19937& random)
{
    // Drawing a position takes the remainder by the size, which an empty string would make a
    // division by zero. The loop below keeps the length, so one check is enough.
    if (bytes.empty()) {
        return bytes;
    }
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) {
        const std::size_t at = random() % bytes.size();
        switch (random() % 3) {
        case 0:
            bytes[at] = static_cast<char>(random());
            break;
        case 1:
            bytes[at] = static_cast<char>(0xFF);
            break;
        default:
            // Flips the top bit alone, 0x05 to 0x85, which turns the sign when the byte is the
            // high one of a signed number.
            bytes[at] = static_cast<char>(bytes[at] ^ 0x80);
            break;
        }
    }
    // About one result in four is also cut, to a length from 0 to one less than the full size.
    if (random() % 4 == 0) {
        bytes.resize(random() % bytes.size());
    }
    return bytes;
}

std::string ValidTextures()
{
    // The third tile has an empty list, so the valid file also covers a tile without entries.
    TextureSetSpec water{1, {{{1, 1}, 2}, {{1, 3}, 0}, {{}, 1}}};
    TextureSetSpec land{0, {{{2}, 1}}};
    return MakeTextureFile({water, land, water});
}

TEST(TerrainReplayTest, TextureFileCutAnywhereFailsCleanly)
{
    const std::string valid = ValidTextures();
    // The whole file has to parse first; otherwise the failures below would say nothing about the
    // cuts.
    ASSERT_TRUE(ParseTextureTypeTable(valid).Ok());
    // Runs from the empty file to one byte short of the whole, so each possible cut is tried once.
    for (std::size_t length = 0; length < valid.size(); ++length) {
        const Result<TextureTypeTable> table = ParseTextureTypeTable(valid.substr(0, length));
        EXPECT_FALSE(table.Ok()) << "cut at " << length;
    }
}

TEST(TerrainReplayTest, MutatedTextureFilesNeverReadPastTheirBytes)
{
    std::mt19937 random(Seed);
    const std::string valid = ValidTextures();
    int parsed = 0;
    for (int k = 0; k < Mutations; ++k) {
        const std::string bytes = Mutate(valid, random);
        const Result<TextureTypeTable> table = ParseTextureTypeTable(bytes);
        if (table) {
            ++parsed;
            // Sets take 5 bytes at least, so the table can never outgrow the file.
            EXPECT_LE(table->Types.size(), 16 * bytes.size() / 5);
        }
    }
    // If no mutation parsed, the size check above would never have run.
    EXPECT_GT(parsed, 0) << "some mutations keep the file readable";
}

TEST(TerrainReplayTest, MutatedPostFilesFailWithoutTouchingThePosts)
{
    constexpr std::int32_t size = 48;
    // A side of 48 posts gives three blocks each way, so damage can sit in a later block while
    // earlier ones are intact. The largest elevation, 47 * 47 = 2209, fits in 16 bits.
    const TerrainFiles valid = MakeTerrainFiles(size, [](int x, int y) {
        return TerrainPostValue{x + y, static_cast<std::int16_t>(x * y), {1, 2, 3}};
    });
    TempHome home;
    const auto lPath = home.Path() / "theater.L2";
    const auto oPath = home.Path() / "theater.O2";
    std::mt19937 random(Seed);
    int failures = 0;
    for (int k = 0; k < Mutations; ++k) {
        // Even rounds damage only the offset file and odd rounds only the post file, so a failure
        // comes from one known side.
        const bool damageOffsets = k % 2 == 0;
        home.WriteFile("theater.L2", damageOffsets ? valid.L2 : Mutate(valid.L2, random));
        home.WriteFile("theater.O2", damageOffsets ? Mutate(valid.O2, random) : valid.O2);
        std::vector<TerrainPost> posts(size * size);
        std::memset(posts.data(), 0x5A, posts.size() * sizeof(TerrainPost));
        // The comparison copy is taken after the fill and before the read, so even one post
        // written ahead of a failure shows up.
        const std::vector<TerrainPost> before = posts;
        const Status read = ReadTerrainPosts(lPath, oPath, size, posts.data(), {});
        const Result<std::int16_t> highest = ReadTerrainMaxHeight(lPath, oPath, size);
        // Both readers get the same pair of files and must agree on whether it is usable.
        EXPECT_EQ(read.Ok(), highest.Ok()) << "mutation " << k;
        if (!read) {
            ++failures;
            EXPECT_EQ(std::memcmp(posts.data(), before.data(), posts.size() * sizeof(TerrainPost)), 0)
                << "mutation " << k << ": " << read.Error();
        } else {
            EXPECT_GE(*highest, 0);
        }
    }
    // Shows that the unchanged-posts check was really exercised.
    EXPECT_GT(failures, 0);
}

} // namespace
