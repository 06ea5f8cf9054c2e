// The terrain exports as callers use them: posts, maximum height, elevation bands and serial numbers, from
// terrain and texture files made from the documented layouts.
#include "simdata/molvy.h"
#include "tests/support/TempHome.h"
#include "tools/simwriters/TerrainWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The callback takes no context argument, so its calls are gathered in a global. SetUp empties it
// for each test, and a test that makes several calls clears it in between.
std::vector<std::pair<int32_t, int32_t>> progressCalls;

void RecordProgress(int32_t done, int32_t total)
{
    progressCalls.emplace_back(done, total);
}

constexpr unsigned char PostFill = 0xCD;
// Lies outside the bands 0 to 3 that these tests expect, so a byte that was never written stands
// out.
constexpr std::uint8_t BandFill = 0xEE;

// Gives each post values that follow from its position, so a swapped axis or a misplaced block
// shows as a mismatch. Elevations run from -500 to 3499: post (0,0) gets -500 and post (100,0)
// gets 3100 - 500 = 2600. Extra keeps the low 8 bits only, so x = 300 is stored as 44.
TerrainPostValue SamplePost(int x, int y)
{
    TerrainPostValue v;
    v.TextureCode = x * 7 + y * 13 - 100;
    v.Elevation = static_cast<std::int16_t>((x * 31 + y * 17) % 4000 - 500);
    v.Extra = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x ^ y)};
    return v;
}

class TerrainTest : public ::testing::Test {
protected:
    void SetUp() override { progressCalls.clear(); }

    // Writes the pair for size and returns nothing; the paths are LPath() and OPath().
    void WritePair(int32_t size, const std::function<TerrainPostValue(int, int)>& post)
    {
        const TerrainFiles files = MakeTerrainFiles(size, post);
        home.WriteFile("terrain/theater.L2", files.L2);
        home.WriteFile("terrain/theater.O2", files.O2);
    }
    std::string LPath() const { return (home.Path() / "terrain/theater.L2").string(); }
    std::string OPath() const { return (home.Path() / "terrain/theater.O2").string(); }

    // Fills whole posts bytewise, including the unused bytes, so that Untouched can recognise one
    // the reader never wrote.
    static std::vector<TerrainPost> FilledPosts(int32_t size)
    {
        std::vector<TerrainPost> posts(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
        std::memset(posts.data(), PostFill, posts.size() * sizeof(TerrainPost));
        return posts;
    }
    // Looks at the raw bytes instead of the fields, so a write to the unused bytes counts as well.
    static bool Untouched(const TerrainPost& post)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&post);
        return std::all_of(bytes, bytes + sizeof post, [](unsigned char b) { return b == PostFill; });
    }

    TempHome home;
};

// Progress holds the exact calls expected for Size, in order, as pairs of done and total.
struct SizeCase {
    int32_t Size;
    std::vector<std::pair<int32_t, int32_t>> Progress;
};

class TerrainSizeTest : public TerrainTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TerrainSizeTest, ReadsTheCoveredPostsAndReportsProgressPerSixteenBlockRows)
{
    const SizeCase& c = GetParam();
    WritePair(c.Size, SamplePost);
    std::vector<TerrainPost> posts = FilledPosts(c.Size);

    EXPECT_EQ(ReadLFileC(LPath().c_str(), OPath().c_str(), c.Size, posts.data(), RecordProgress), 1);
    EXPECT_EQ(progressCalls, c.Progress);

    // Only whole blocks of 16 posts are covered: 47 gives 32, and 1000 gives 62 * 16 = 992.
    const int covered = c.Size / 16 * 16;
    // Starts at 0 because GetMaxHeightC does not go below zero, and takes in covered posts only.
    std::int16_t highest = 0;
    for (int y = 0; y < c.Size; ++y) {
        for (int x = 0; x < c.Size; ++x) {
            const TerrainPost& post =
                posts[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.Size) + static_cast<std::size_t>(x)];
            // With size 1000, rows and columns 992 to 999 must keep their fill although the call
            // succeeds.
            if (x >= covered || y >= covered) {
                ASSERT_TRUE(Untouched(post)) << "post " << x << "," << y << " lies outside the blocks";
                continue;
            }
            const TerrainPostValue want = SamplePost(x, y);
            ASSERT_EQ(post.TextureCode, want.TextureCode) << x << "," << y;
            ASSERT_EQ(post.Elevation, want.Elevation) << x << "," << y;
            ASSERT_EQ(post.Extra[0], want.Extra[0]);
            ASSERT_EQ(post.Extra[1], want.Extra[1]);
            ASSERT_EQ(post.Extra[2], want.Extra[2]);
            // The reader sets the fields one by one and leaves the unused bytes as the caller had
            // them.
            ASSERT_EQ(post.Unused9[0], PostFill);
            ASSERT_EQ(post.Unused9[2], PostFill);
            highest = std::max(highest, want.Elevation);
        }
    }
    EXPECT_EQ(GetMaxHeightC(LPath().c_str(), OPath().c_str(), c.Size), highest);

    // The band pass walks the same blocks: its progress matches, and it writes the covered square only.
    home.WriteFile("texture.bin", MakeTextureFile({{0, {{}}}}));
    std::vector<std::uint8_t> bands(posts.size(), BandFill);
    const std::int16_t limits[] = {0, 1000, 2000};
    // Drops the calls recorded by the post read, which would otherwise precede those of the band
    // pass in the comparison.
    progressCalls.clear();
    MakeElvPicC(c.Size, posts.data(), bands.data(), limits, 3, RecordProgress,
                (home.Path() / "texture.bin").string().c_str());
    EXPECT_EQ(progressCalls, c.Progress);
    for (int y = 0; y < c.Size; ++y) {
        for (int x = 0; x < c.Size; ++x) {
            const std::uint8_t band =
                bands[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.Size) + static_cast<std::size_t>(x)];
            if (x >= covered || y >= covered) {
                ASSERT_EQ(band, BandFill);
            } else {
                const std::int16_t e = SamplePost(x, y).Elevation;
                // The band is one more than the number of limits reached, but at most the number
                // of limits. With 0, 1000 and 2000, an elevation of -1 gives 1, 0 gives 2, 1000
                // gives 3, and 2000 stays at 3.
                ASSERT_EQ(band, e < 0 ? 1 : e < 1000 ? 2 : 3) << x << "," << y;
            }
        }
    }
}

// Progress counts block rows, while the total is the size in posts as passed in. Size 256 has 16
// block rows and so one call; 1000 has 62 and stops at 48; 1024 has 64 and reaches a fourth call.
// Sizes 16 and 47 have fewer than 16 block rows and report nothing.
INSTANTIATE_TEST_SUITE_P(Sizes, TerrainSizeTest,
                         ::testing::Values(SizeCase{16, {}}, SizeCase{47, {}}, SizeCase{256, {{16, 256}}},
                                           SizeCase{1000, {{16, 1000}, {32, 1000}, {48, 1000}}},
                                           SizeCase{1024, {{16, 1024}, {32, 1024}, {48, 1024}, {64, 1024}}}),
                         [](const ::testing::TestParamInfo<SizeCase>& param) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and each must be unique, so the sizes must not repeat.
                             return "Size" + std::to_string(param.param.Size);
                         });

TEST_F(TerrainTest, MaximumHeightIsAtLeastZero)
{
    struct Case {
        const char* Name;
        std::function<TerrainPostValue(int, int)> Post;
        std::int16_t Want;
    };
    const Case cases[] = {
        {"all negative",
         [](int x, int) {
             // The highest post is -1, yet the result is 0.
             return TerrainPostValue{0, static_cast<std::int16_t>(-1 - x), {}};
         },
         0},
        {"one peak in the last block",
         [](int x, int y) {
             // Size 32 makes four blocks, and (31,31) is the last post of the last one, so
             // stopping a block or a post early would return 5.
             return TerrainPostValue{0, static_cast<std::int16_t>(x == 31 && y == 31 ? 32767 : 5), {}};
         },
         32767},
        {"one peak in the first post",
         [](int x, int y) {
             return TerrainPostValue{0, static_cast<std::int16_t>(x + y == 0 ? 900 : -900), {}};
         },
         900},
    };
    for (const Case& c : cases) {
        WritePair(32, c.Post);
        EXPECT_EQ(GetMaxHeightC(LPath().c_str(), OPath().c_str(), 32), c.Want) << c.Name;
    }
    // The files of the last case, with their peak of 900, are still in place; the 0 comes from the
    // size alone.
    EXPECT_EQ(GetMaxHeightC(LPath().c_str(), OPath().c_str(), 15), 0) << "below one block";
    EXPECT_EQ(GetMaxHeightC((home.Path() / "none.L2").string().c_str(), OPath().c_str(), 32), 0) << "missing file";
}

TEST_F(TerrainTest, SizeBelowOneBlockReadsNothing)
{
    std::vector<TerrainPost> posts = FilledPosts(15);
    // Succeeds with paths that do not exist: without a whole block to read, the files do not
    // matter.
    EXPECT_EQ(ReadLFileC("/nonexistent/theater.L2", "/nonexistent/theater.O2", 15, posts.data(), RecordProgress), 1);
    EXPECT_TRUE(std::all_of(posts.begin(), posts.end(), Untouched));
    EXPECT_TRUE(progressCalls.empty());
}

TEST_F(TerrainTest, DamagedPairFailsAndWritesNoPost)
{
    const TerrainFiles good = MakeTerrainFiles(32, SamplePost);
    // Returns the good offset table with one entry replaced, written as four bytes with the lowest
    // first. An offset of -5 becomes FB FF FF FF; the cast to unsigned makes the shifts well
    // defined for negative values.
    const auto withOffset = [&](std::size_t block, std::int32_t offset) {
        std::string o2 = good.O2;
        for (int k = 0; k < 4; ++k) {
            o2[block * 4 + static_cast<std::size_t>(k)] =
                static_cast<char>(static_cast<std::uint32_t>(offset) >> (8 * k));
        }
        return o2;
    };
    const auto l2Size = static_cast<std::int32_t>(good.L2.size());
    struct Case {
        const char* Name;
        std::string L2;
        std::string O2;
    };
    const Case cases[] = {
        {"offset table one byte short", good.L2, good.O2.substr(0, good.O2.size() - 1)},
        {"empty offset table", good.L2, ""},
        {"last block one byte past the end", good.L2, withOffset(3, l2Size - 2303)},
        {"negative offset", good.L2, withOffset(1, -5)},
        {"huge offset", good.L2, withOffset(2, 0x7FFFFFFF)},
        {"posts cut short", good.L2.substr(0, good.L2.size() - 9), good.O2},
    };
    for (const Case& c : cases) {
        home.WriteFile("terrain/theater.L2", c.L2);
        home.WriteFile("terrain/theater.O2", c.O2);
        std::vector<TerrainPost> posts = FilledPosts(32);
        progressCalls.clear();
        EXPECT_EQ(ReadLFileC(LPath().c_str(), OPath().c_str(), 32, posts.data(), RecordProgress), 0) << c.Name;
        // Damage that concerns only the last block must still leave the posts of the earlier
        // blocks alone.
        EXPECT_TRUE(std::all_of(posts.begin(), posts.end(), Untouched)) << c.Name;
        EXPECT_TRUE(progressCalls.empty()) << c.Name;
        EXPECT_EQ(GetMaxHeightC(LPath().c_str(), OPath().c_str(), 32), 0) << c.Name;
    }
    std::vector<TerrainPost> posts = FilledPosts(32);
    // The offset file left by the last case is the good one, so the missing post file is the only
    // reason to fail.
    EXPECT_EQ(ReadLFileC((home.Path() / "missing.L2").string().c_str(), OPath().c_str(), 32, posts.data(), nullptr), 0);
    EXPECT_TRUE(std::all_of(posts.begin(), posts.end(), Untouched));
}

// Texture codes: set 0 (codes 0-15) is water (type 1) of 17 tiles, tile 1 holding a non-ground entry, and its
// last tile must not spill into set 1 (16-31), which has no tiles; set 2 (32-47) is land (type 3); set 3
// (48-63) is water with two tiles.
std::string SampleTextures()
{
    TextureSetSpec water{1, {}};
    // A set covers 16 codes, so tile 16 would land on code 16, the first code of the next set, if
    // the tiles were not capped.
    for (int t = 0; t < 17; ++t) {
        water.Tiles.push_back({{1, 1}, t % 3});
    }
    // One entry of another kind is enough to stop the whole tile from counting as water.
    water.Tiles[1].AKinds = {1, 2};
    TextureSetSpec empty{3, {}};
    TextureSetSpec land{3, {{{}, 0}, {{1}, 2}}};
    TextureSetSpec smallWater{1, {{{}, 1}, {{1}, 0}}};
    return MakeTextureFile({water, empty, land, smallWater});
}

TEST_F(TerrainTest, BandsFollowWaterAndLimits)
{
    struct Case {
        const char* Name;
        std::int32_t TextureCode;
        std::int16_t Elevation;
        std::uint8_t Want;
    };
    // Each case sits in the post with its own index, and the checks at the end name indices 10, 12
    // and 13, so new cases belong at the end. Band 0 needs both a water tile and an elevation of
    // exactly 0; everything else goes by the limits. A code splits into set and tile by 16: 33 is
    // tile 1 of set 2, 50 is tile 2 of set 3, and 64 is the first code after the four sets.
    const Case cases[] = {
        {"water at sea level", 0, 0, 0},
        {"water tile above sea level", 0, 1, 1},
        {"water tile below sea level", 5, -3, 1},
        {"non-ground tile of a water set", 1, 0, 1},
        {"seventeenth tile does not reach the next set", 16, 0, 1},
        {"land at sea level", 33, 0, 1},
        {"second water set", 48, 0, 0},
        {"tile the water set does not have", 50, 0, 1},
        {"code beyond the table", 64, 0, 1},
        {"negative code", -1, 0, 1},
        {"just below the first limit", 33, 99, 1},
        {"equal to the first limit", 33, 100, 2},
        {"equal to the last limit", 33, 300, 3},
        {"above every limit", 33, 5000, 3},
    };
    home.WriteFile("texture.bin", SampleTextures());
    std::vector<TerrainPost> posts = FilledPosts(16);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        posts[k].TextureCode = cases[k].TextureCode;
        posts[k].Elevation = cases[k].Elevation;
    }
    // The remaining posts get plain values in place of the fill bytes, since the call goes through
    // the full block of 256.
    for (std::size_t k = std::size(cases); k < posts.size(); ++k) {
        posts[k] = TerrainPost{0, 0, {}, {}};
    }
    const std::int16_t limits[] = {100, 200, 300};
    std::vector<std::uint8_t> bands(posts.size(), BandFill);
    MakeElvPicC(16, posts.data(), bands.data(), limits, 3, nullptr, (home.Path() / "texture.bin").string().c_str());
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(bands[k], cases[k].Want) << cases[k].Name;
    }

    // No limits: water posts still get band 0, land posts keep what they had.
    std::fill(bands.begin(), bands.end(), BandFill);
    // The low 16 bits of 0x10000 are zero, which is how this call asks for no limits.
    MakeElvPicC(16, posts.data(), bands.data(), limits, 0x10000, nullptr,
                (home.Path() / "texture.bin").string().c_str());
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(bands[k], cases[k].Want == 0 ? 0 : BandFill) << cases[k].Name << " without limits";
    }

    // The count counts as 16 bits: 0x10002 gives two limits and puts what passes them in band 2.
    MakeElvPicC(16, posts.data(), bands.data(), limits, 0x10002, nullptr,
                (home.Path() / "texture.bin").string().c_str());
    EXPECT_EQ(bands[10], 1) << "below the first limit";
    // Elevation 300 reaches both counted limits, 100 and 200, which would make band 3, but the
    // band is held to the count of 2.
    EXPECT_EQ(bands[12], 2) << "equal to a limit that is not counted";
    EXPECT_EQ(bands[13], 2) << "above both limits";
}

TEST_F(TerrainTest, UnreadableTextureFileWritesNoBand)
{
    const std::string textures = SampleTextures();
    const std::string cases[] = {"", textures.substr(0, textures.size() - 1), textures.substr(0, 10)};
    // Code 0 at elevation 0 is water at sea level in the intact file and would give band 0, so
    // bands that still hold the fill show that nothing was written.
    std::vector<TerrainPost> posts(256, TerrainPost{0, 0, {}, {}});
    const std::int16_t limits[] = {100};
    for (const std::string& bytes : cases) {
        home.WriteFile("texture.bin", bytes);
        std::vector<std::uint8_t> bands(posts.size(), BandFill);
        MakeElvPicC(16, posts.data(), bands.data(), limits, 1, RecordProgress,
                    (home.Path() / "texture.bin").string().c_str());
        EXPECT_TRUE(std::all_of(bands.begin(), bands.end(), [](std::uint8_t b) { return b == BandFill; }))
            << bytes.size() << " bytes";
    }
    std::vector<std::uint8_t> bands(posts.size(), BandFill);
    MakeElvPicC(16, posts.data(), bands.data(), limits, 1, RecordProgress, "/nonexistent/texture.bin");
    EXPECT_EQ(bands[0], BandFill);
    EXPECT_TRUE(progressCalls.empty());
}

TEST(TerrainSerialTest, SerialNumbersCountFromOne)
{
    struct Case {
        std::int32_t Got;
        std::int32_t Want;
    };
    // Positions count from 1, and the serial is (y - 1) * size + x: (5, 2) at size 16 gives 16 + 5
    // = 21. Row 0 is not rejected and gives -10 + 3 = -7. The large case is 69999 * 70000 + 1 =
    // 4899930001, less 2^32. For segments, each coordinate first becomes (segment - 1) * 16 + the
    // position inside it, so segment 2, position 1 is x = 17.
    const Case cases[] = {
        {XYToSerial(1, 1, 1024), 1},
        {XYToSerial(1024, 1024, 1024), 1048576},
        {XYToSerial(5, 2, 16), 21},
        {XYToSerial(3, 0, 10), -7},
        {XYToSerial(1, 70000, 70000), 604962705}, // wraps like 32-bit arithmetic
        {SegToSerial(2, 1, 1, 1, 1024), 17},
        {SegToSerial(1, 2, 1, 1, 1024), 16 * 1024 + 1},
        {SegToSerial(64, 64, 16, 16, 1024), 1048576},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(cases[k].Got, cases[k].Want) << "case " << k;
    }
}

} // namespace
