// Replays of damaged model blocks against the model reader and the outline builders: every cut of a valid
// block and a fixed number of seeded random mutations. Nothing may read or write past a buffer (the
// sanitizers watch), the walk ends, and the outline never has more segments than the count promised.
#include "simdata/Lod.h"
#include "tests/support/LodWriter.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t Seed = 20261214;
constexpr int Mutations = 600;
constexpr float Km = 3280.84f;

std::string ValidBlock()
{
    LodModelWriter m;
    const int root = m.AddVertexNode(1, {{0, 0, 0}, {Km, 0, 0}, {Km, Km, 5}});
    const int group = m.AddGroupNode();
    const int first = m.AddIndexNode(7, {0, 1, 2});
    const int second = m.AddIndexNode(9, {2, 1});
    const int inner = m.AddVertexNode(10, {{1, 2, 3}, {4, 5, 6}});
    const int third = m.AddIndexNode(7, {1, 0, 1});
    m.SetChild1(root, group);
    m.SetChild1(group, first);
    m.SetNext(first, second);
    m.SetChild2(group, inner);
    m.SetChild1(inner, third);
    return m.Block();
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

} // namespace
