// Replays of damaged model blocks against the model reader and the outline builders: every cut of a valid
// block and a fixed number of seeded random mutations. Nothing may read or write past a buffer (the
// sanitizers watch), the walk ends, and the outline never has more segments than the count promised.
#include "simdata/Lod.h"
#include "tests/support/LodWriter.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t Seed = 20261214;
constexpr int Mutations = 600;

std::string ValidBlock()
{
    return BranchingLodModel().Block();
}

// Loads the block at offset 16 of a file and runs both outline builders on what was read.
void Replay(TempHome& home, const std::string& block, const std::string& what)
{
    home.WriteFile("model.LOD", std::string(16, '\0') + block);
    const auto path = home.Path() / "model.LOD";
    LodHolder holder;
    const Status read = ReadLodModel(holder, path, 16);
    if (!read) {
        EXPECT_EQ(holder.NodeCount, 0u) << what;
        EXPECT_EQ(LodLineCount(holder), 0) << what;
        return;
    }
    LodHolder copy = holder;
    const std::int32_t count = LodLineCount(holder);
    ASSERT_GE(count, 0) << what;
    std::vector<LodSegment> out(static_cast<std::size_t>(count));
    std::vector<float> values(4 * static_cast<std::size_t>(count));
    TakeLodLines(holder, values, 1, 2, 33);
    EXPECT_EQ(LodLineCount(holder), 0) << what;
    const std::int32_t kept = TakeLodLinesOnGround(copy, out, 1, 2, 33, 0.001f, 4);
    EXPECT_GE(kept, 0) << what;
    EXPECT_LE(kept, count) << what;
}

TEST(LodReplayTest, ValidBlockReadsBack)
{
    TempHome home;
    home.WriteFile("model.LOD", std::string(16, '\0') + ValidBlock());
    LodHolder holder;
    ASSERT_TRUE(ReadLodModel(holder, home.Path() / "model.LOD", 16).Ok());
    EXPECT_EQ(holder.NodeCount, 6u);
    EXPECT_EQ(holder.Offset, 16);
    EXPECT_EQ(LodLineCount(holder), 8);
}

TEST(LodReplayTest, BlockCutAnywhereNeverReadsPastTheFile)
{
    TempHome home;
    const std::string valid = ValidBlock();
    for (std::size_t length = 0; length < valid.size(); ++length) {
        Replay(home, valid.substr(0, length), "cut at " + std::to_string(length));
    }
}

TEST(LodReplayTest, MutatedBlocksNeverReadPastTheFile)
{
    TempHome home;
    const std::string valid = ValidBlock();
    std::mt19937 random(Seed);
    for (int k = 0; k < Mutations; ++k) {
        std::string block = valid;
        const int flips = 1 + static_cast<int>(random() % 3);
        for (int f = 0; f < flips; ++f) {
            // Field-aligned damage reaches links, counts and offsets far more often than single bytes.
            const std::size_t at = (random() % (block.size() / 4)) * 4;
            const std::int32_t values[] = {-1, 0, 36, 72, 0x7FFFFFFF, static_cast<std::int32_t>(random())};
            const std::int32_t value = values[random() % std::size(values)];
            for (int b = 0; b < 4; ++b) {
                block[at + static_cast<std::size_t>(b)] =
                    static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * b));
            }
        }
        Replay(home, block, "mutation " + std::to_string(k));
    }
}

TEST(LodReplayTest, SelfLinkedIndexNodeAtTheSegmentCapKeepsOnePolygon)
{
    // A 2 KB block whose index node links to itself reads the same polygon into all 512 node slots: 65,536
    // segments, of which the ground outline keeps the first polygon. Compared with every other, each
    // segment took seconds; the thinning must finish as fast as for any other model.
    TempHome home;
    const auto load = [&](std::size_t repeats) {
        home.WriteFile("model.LOD", SelfLinkedLodModel(repeats, 128).Block());
        LodHolder holder;
        EXPECT_TRUE(ReadLodModel(holder, home.Path() / "model.LOD", 0).Ok());
        return holder;
    };
    LodHolder once = load(1);
    LodHolder capped = load(512);
    ASSERT_EQ(LodLineCount(capped), 65536);
    std::vector<LodSegment> want(128);
    std::vector<LodSegment> got(65536);
    ASSERT_EQ(TakeLodLinesOnGround(once, want, 100, 200, 33, 0.001f, 10), 128);
    ASSERT_EQ(TakeLodLinesOnGround(capped, got, 100, 200, 33, 0.001f, 10), 128);
    EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size() * sizeof(LodSegment)), 0);
}

} // namespace
