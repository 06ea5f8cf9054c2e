// The model outline exports as callers use them, on model files made from the documented layout.
#include "simdata/molvy.h"
#include "tests/support/LodWriter.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Vertex = std::array<float, 3>;

// Builds small model files, loads them with GetLOD and checks the segments that come back in map
// km, both for the full outline and for the thinned ground outline. Each test runs between
// Molvy_Init and Molvy_CleanUp on a model file in its own temporary folder. The segment count has
// to be read before the segments are taken, because taking them releases the model and a second
// look needs a new load. The later tests cover damaged files, the segment cap, looping links and
// refused handles.
constexpr float Km = 3280.84f; // feet in one km, as the library converts
constexpr std::size_t ModelOffset = 100;

// The map position of a vertex coordinate in feet placed at origin km.
float MapKm(float feet, float origin)
{
    return static_cast<float>(static_cast<double>(feet) / 3280.83984375 + origin);
}

struct Segment {
    float X1, Y1, X2, Y2;
};

void ExpectSegments(const std::vector<LodSegment>& got, const std::vector<Segment>& want, const std::string& what)
{
    // The size check has to stop the function, since the loop indexes got by the length of want.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(got[k].X1, want[k].X1, 1e-5) << what << " segment " << k;
        EXPECT_NEAR(got[k].Y1, want[k].Y1, 1e-5) << what << " segment " << k;
        EXPECT_NEAR(got[k].X2, want[k].X2, 1e-5) << what << " segment " << k;
        EXPECT_NEAR(got[k].Y2, want[k].Y2, 1e-5) << what << " segment " << k;
    }
}

class LodTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(Molvy_Init(), nullptr); }
    void TearDown() override { Molvy_CleanUp(); }

    // Writes the model at ModelOffset of a model file and loads it.
    MolvyHandle Load(const LodModelWriter& model)
    {
        home.WriteFile("KoreaObj.LOD", model.File(ModelOffset));
        return GetLOD(Path().c_str(), static_cast<int32_t>(ModelOffset));
    }
    std::string Path() const { return (home.Path() / "KoreaObj.LOD").string(); }

    // All segments of the loaded model (GetLODLines).
    static std::vector<LodSegment> Lines(MolvyHandle h, float x, float y, float angle)
    {
        const int32_t count = GetLODLinesNum(h);
        // One segment more than needed, filled with a marker; a changed first float after the last
        // segment reveals an overrun.
        std::vector<float> out(static_cast<std::size_t>(count) * 4 + 4, 12345.0f);
        GetLODLines(h, out.data(), x, y, angle);
        EXPECT_EQ(out[static_cast<std::size_t>(count) * 4], 12345.0f) << "wrote past the segments";
        std::vector<LodSegment> segments;
        for (int32_t k = 0; k < count; ++k) {
            const float* s = &out[static_cast<std::size_t>(k) * 4];
            segments.push_back({s[0], s[1], s[2], s[3]});
        }
        return segments;
    }

    static std::vector<LodSegment> OnGround(MolvyHandle h, float x, float y, float angle, float tolerance, float zMax)
    {
        const int32_t count = GetLODLinesNum(h);
        // Sized for the full count because the number kept is known only after the call. A
        // negative count becomes 0, as the unsigned cast would make it huge.
        std::vector<LodSegment> out(static_cast<std::size_t>(count > 0 ? count : 0) + 1, {1, 2, 3, 4});
        const int32_t kept = GetLODLines_OnGround(h, out.data(), x, y, angle, tolerance, zMax);
        EXPECT_GE(kept, 0);
        EXPECT_LE(kept, count);
        out.resize(static_cast<std::size_t>(kept));
        return out;
    }

    TempHome home;
};

// A square of one km a side under a root vertex node, closed by an index node.
LodModelWriter Square(std::vector<std::int32_t> indices, float z = 0)
{
    // Nodes are numbered in the order they are added: 0 is the root and 1 the index list. Other
    // tests patch node 1 by that number.
    LodModelWriter m;
    const int root = m.AddVertexNode(1, {{0, 0, z}, {Km, 0, z}, {Km, Km, z}, {0, Km, z}});
    const int lines = m.AddIndexNode(7, std::move(indices));
    m.SetChild1(root, lines);
    return m;
}

TEST_F(LodTest, FourIndicesGiveAClosedOutline)
{
    const MolvyHandle h = Load(Square({0, 1, 2, 3}));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLODLinesNum(h), 4);
    EXPECT_EQ(GetLODPointNum(h), 8);
    // Each index is joined to the next and the last to the first, so n indices give n segments and
    // 2n points. With the origin at (10, 20), 0 to 1 runs from (10, 20) to (11, 20).
    ExpectSegments(Lines(h, 10, 20, 0), {{10, 20, 11, 20}, {11, 20, 11, 21}, {11, 21, 10, 21}, {10, 21, 10, 20}},
                   "square");
    EXPECT_EQ(GetLODLinesNum(h), 0) << "the model is released after use";

    // A lone index is joined to itself: vertex 2 gives a segment of no length at (11, 21).
    ExpectSegments(Lines(Load(Square({2})), 10, 20, 0), {{11, 21, 11, 21}}, "one index");
}

TEST_F(LodTest, AngleTurnsTheModelClockwise)
{
    LodModelWriter m;
    const int root = m.AddVertexNode(2, {{Km, 0, 0}, {0, 0, 0}});
    m.SetChild1(root, m.AddIndexNode(9, {0, 1}));
    MolvyHandle h = Load(m);
    // Turning (1, 0) clockwise by 90 degrees gives (0, -1), and the origin (5, 5) moves it to (5,
    // 4).
    ExpectSegments(Lines(h, 5, 5, 90), {{5, 4, 5, 5}, {5, 5, 5, 4}}, "90 degrees");
    h = Load(m);
    ExpectSegments(Lines(h, 5, 5, 0), {{6, 5, 5, 5}, {5, 5, 6, 5}}, "0 degrees");
    h = Load(m);
    ExpectSegments(Lines(h, 0, 0, 180), {{-1, 0, 0, 0}, {0, 0, -1, 0}}, "180 degrees");
}

// Nodes in the order the reader reaches them: the root with two vertices; a group whose first child holds
// two index lists (linked as siblings) and whose second child is a vertex node with its own index list.
LodModelWriter Tree()
{
    LodModelWriter m;
    const int root = m.AddVertexNode(1, {{0, 0, 0}, {Km, 0, 0}});
    const int group = m.AddGroupNode();
    const int first = m.AddIndexNode(7, {0, 1});
    const int second = m.AddIndexNode(9, {1, 5});
    const int inner = m.AddVertexNode(4, {{0, 2 * Km, 0}, {Km, 2 * Km, 0}, {Km, 3 * Km, 0}});
    const int third = m.AddIndexNode(7, {2, 0, 1});
    m.SetChild1(root, group);
    m.SetChild1(group, first);
    m.SetNext(first, second);
    m.SetChild2(group, inner);
    m.SetChild1(inner, third);
    return m;
}

TEST_F(LodTest, IndexListsTakeTheVerticesOfTheNearestAncestorWithSome)
{
    const MolvyHandle h = Load(Tree());
    EXPECT_EQ(GetLODLinesNum(h), 7);
    // The group has no vertices, so its lists 0, 1 and 1, 5 use the root's. The list 2, 0, 1 uses
    // those of its parent, numbered from 0 again: (1, 3), (0, 2), (1, 2).
    ExpectSegments(Lines(h, 0, 0, 0),
                   {{0, 0, 1, 0},
                    {1, 0, 0, 0},
                    {1, 0, 0, 0}, // index 5 is beyond the root's two vertices: (0, 0)
                    {0, 0, 1, 0},
                    {1, 3, 0, 2},
                    {0, 2, 1, 2},
                    {1, 2, 1, 3}},
                   "tree");
}

TEST_F(LodTest, TagsOutsideTheTableAreTheirOwnKind)
{
    LodModelWriter m = Square({0, 1, 2, 3});
    m.SetRawField(1, 0, 7); // the index node stored with the bare kind number as its tag
    const int plain = m.AddPlainNode(0x12345678);
    m.SetRawField(1, 4, 36 * plain); // a sibling of an unknown kind after the index list
    const MolvyHandle h = Load(m);
    // The list with the bare tag still gives its four segments, and the unknown sibling adds none.
    EXPECT_EQ(GetLODLinesNum(h), 4);
}

TEST_F(LodTest, OnGroundKeepsLowDistinctSegments)
{
    struct Case {
        const char* Name;
        std::vector<Vertex> Vertices;
        std::vector<std::vector<std::int32_t>> Lists;
        // In km, while the vertices are in feet: a shift of 1 foot is about 0.0003 km, within
        // 0.001 but outside 0.0001.
        float Tolerance;
        // In feet like z, and inclusive: ends at 5 pass a limit of 5. A segment with one end
        // higher is dropped, so lifting vertex 1 of a square removes 0 to 1 and 1 to 2.
        float ZMax;
        std::vector<Segment> Want; // in km, placed at the origin
    };
    const std::vector<Vertex> square = {{0, 0, 0}, {Km, 0, 0}, {Km, Km, 0}, {0, Km, 0}};
    // The list 0, 9, 1 keeps 1 to 0 alone, as the other two segments touch the missing vertex 9;
    // the full outline would put that end at (0, 0). For 0, 1, 0, 1 the third and fourth segments
    // repeat the first two, and direction matters, so two remain.
    const Case cases[] = {
        {"ends exactly at the height limit",
         {{0, 0, 5}, {Km, 0, 5}, {Km, Km, 5}},
         {{0, 1, 2}},
         0.001f,
         5,
         {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 0}}},
        {"one end above the height limit",
         {{0, 0, 0}, {Km, 0, 10}, {Km, Km, 0}, {0, Km, 0}},
         {{0, 1, 2, 3}},
         0.001f,
         5,
         {{1, 1, 0, 1}, {0, 1, 0, 0}}},
        {"a single index is degenerate", square, {{2}}, 0.001f, 0, {}},
        {"ends shorter than the degenerate length", {{0, 0, 0}, {0.3f, 0.3f, 0}}, {{0, 1}}, 0, 0, {}},
        {"out-of-range ends are skipped", square, {{0, 9, 1}}, 0.001f, 0, {{1, 0, 0, 0}}},
        {"repeats are dropped, reversed ones kept", square, {{0, 1, 0, 1}}, 0.001f, 0, {{0, 0, 1, 0}, {1, 0, 0, 0}}},
        {"exact repeats meet a tolerance of 0", square, {{0, 1, 0, 1}}, 0, 0, {{0, 0, 1, 0}, {1, 0, 0, 0}}},
        {"near repeats within the tolerance are dropped",
         {{0, 0, 0}, {Km, 0, 0}, {1, 0, 0}, {Km + 1, 0, 0}},
         {{0, 1}, {2, 3}},
         0.001f,
         0,
         {{0, 0, 1, 0}, {1, 0, 0, 0}}},
        {"near repeats outside the tolerance are kept",
         {{0, 0, 0}, {Km, 0, 0}, {1, 0, 0}, {Km + 1, 0, 0}},
         {{0, 1}, {2, 3}},
         0.0001f,
         0,
         {{0, 0, 1, 0}, {1, 0, 0, 0}, {1 / Km, 0, 1 + 1 / Km, 0}, {1 + 1 / Km, 0, 1 / Km, 0}}},
    };
    for (const Case& c : cases) {
        LodModelWriter m;
        const int root = m.AddVertexNode(1, c.Vertices);
        int previous = -1;
        for (const auto& list : c.Lists) {
            const int node = m.AddIndexNode(7, list);
            if (previous < 0) {
                m.SetChild1(root, node);
            } else {
                m.SetNext(previous, node);
            }
            previous = node;
        }
        const MolvyHandle h = Load(m);
        ExpectSegments(OnGround(h, 0, 0, 0, c.Tolerance, c.ZMax), c.Want, c.Name);
        EXPECT_EQ(GetLODLinesNum(h), 0) << c.Name << ": released after use";
    }
}

TEST_F(LodTest, OnGroundPlacesAndTurnsLikeTheFullOutline)
{
    MolvyHandle h = Load(Square({0, 1, 2, 3}));
    const std::vector<LodSegment> all = Lines(h, 3, 4, 30);
    h = Load(Square({0, 1, 2, 3}));
    // The square is flat at the height limit and its edges differ by far more than the tolerance,
    // so nothing is thinned out and the two outlines match one for one.
    const std::vector<LodSegment> ground = OnGround(h, 3, 4, 30, 0.0001f, 0);
    std::vector<Segment> want;
    for (const LodSegment& s : all) {
        want.push_back({s.X1, s.Y1, s.X2, s.Y2});
    }
    ExpectSegments(ground, want, "30 degrees");
    // 0.5236 is 30 degrees in radians. The first edge ends near (3.866, 3.5): cos 30 added to 3
    // and sin 30 taken from 4.
    EXPECT_NEAR(all[0].X2, MapKm(Km * std::cos(0.5236f), 3), 1e-5);
    EXPECT_NEAR(all[0].Y2, MapKm(-Km * std::sin(0.5236f), 4), 1e-5);
}

TEST_F(LodTest, UnreadableModelsHaveNoSegments)
{
    const LodModelWriter good = Tree();
    const std::string block = good.Block();
    const auto patched = [&](std::size_t at, std::int32_t value) {
        std::string b = block;
        for (int k = 0; k < 4; ++k) {
            b[at + static_cast<std::size_t>(k)] = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * k));
        }
        return std::string(ModelOffset, 'x') + b;
    };
    // Node k starts at base + 36 * k, so the patches at base + 8, 12 and 32 hit the root, and
    // those from base + 36 * 2 the first index list of Tree.
    const std::size_t base = good.BaseInBlock();
    struct Case {
        const char* Name;
        std::string File;
        std::int32_t Offset;
    };
    // The large values also test the arithmetic: 0x40000000 times an element size that is a
    // multiple of 4 would wrap to 0 in 32 bits and look as if it fitted.
    const Case cases[] = {
        {"offset past the end", good.File(ModelOffset), 1 << 30},
        {"negative offset", good.File(ModelOffset), -4},
        {"cut inside the data", good.File(ModelOffset).substr(0, ModelOffset + block.size() - 1), ModelOffset},
        {"huge node count", patched(0, 0x7FFFFFF0), ModelOffset},
        {"negative node count", patched(0, -2), ModelOffset},
        {"child link past the end", patched(base + 32, 1 << 28), ModelOffset},
        {"vertex data past the end", patched(base + 8, 1 << 28), ModelOffset},
        {"vertex count past the end", patched(base + 12, 0x40000000), ModelOffset},
        {"index count negative", patched(base + 36 * 2 + 16, -1), ModelOffset},
    };
    for (const Case& c : cases) {
        home.WriteFile("KoreaObj.LOD", c.File);
        const MolvyHandle h = GetLOD(Path().c_str(), c.Offset);
        // An unreadable model still yields a handle; it just has no segments, so callers must look
        // at the count.
        ASSERT_NE(h, nullptr) << c.Name;
        EXPECT_EQ(GetLODLinesNum(h), 0) << c.Name;
        LodSegment out{1, 2, 3, 4};
        EXPECT_EQ(GetLODLines_OnGround(h, &out, 0, 0, 0, 0.001f, 0), 0) << c.Name;
        EXPECT_EQ(out.X1, 1) << c.Name;
    }
    const MolvyHandle h = GetLOD((home.Path() / "missing.LOD").string().c_str(), 0);
    EXPECT_EQ(GetLODLinesNum(h), 0);
}

TEST_F(LodTest, ModelsWithMoreThan65536IndicesAreRefused)
{
    // The segments of one model are capped at 65,536.
    struct Case {
        std::size_t First;
        std::size_t Second;
        std::int32_t Want;
    };
    // The cap applies to the sum of the lists: 65000 + 536 reaches it exactly, and one index more
    // gives 0 segments for the whole model, not a shortened outline.
    const Case cases[] = {{65536, 0, 65536}, {65000, 536, 65536}, {65537, 0, 0}, {65000, 537, 0}};
    for (const Case& c : cases) {
        LodModelWriter m;
        const int root = m.AddVertexNode(1, {{0, 0, 0}});
        const int first = m.AddIndexNode(7, std::vector<std::int32_t>(c.First, 0));
        m.SetChild1(root, first);
        if (c.Second > 0) {
            m.SetNext(first, m.AddIndexNode(7, std::vector<std::int32_t>(c.Second, 0)));
        }
        EXPECT_EQ(GetLODLinesNum(Load(m)), c.Want) << c.First << " + " << c.Second;
    }
}

TEST_F(LodTest, LinksBackToEarlierNodesEndAfterNodeCountNodes)
{
    // The index node's sibling link points at itself: the walk still reads only as many nodes as the block
    // declares (three), each a copy of the index list.
    LodModelWriter m = Square({0, 1});
    m.SetNext(1, 1);
    m.AddPlainNode(0); // makes the declared node count three
    const MolvyHandle h = Load(m);
    // Root, list and list again make the three nodes, and each reading of the two-index list gives
    // 2 segments.
    EXPECT_EQ(GetLODLinesNum(h), 4);
}

TEST_F(LodTest, HandlesOtherThanTheModelHoldersAreRefused)
{
    const MolvyHandle h = Load(Square({0, 1, 2, 3}));
    // This replaces the holders, so h goes stale. The new handle is that of the campaign holder,
    // which the model functions must refuse even when a model is loaded.
    const MolvyHandle campaign = Molvy_Init();
    EXPECT_EQ(GetLODLinesNum(h), 0) << "a holder of an earlier Molvy_Init";
    const MolvyHandle fresh = Load(Square({0, 1, 2, 3}));
    EXPECT_EQ(GetLODLinesNum(campaign), 0);
    EXPECT_EQ(GetLODPointNum(nullptr), 0);
    LodSegment out{1, 2, 3, 4};
    EXPECT_EQ(GetLODLines_OnGround(campaign, &out, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(GetLODLinesNum(fresh), 4) << "the refused calls left the model alone";
    Molvy_CleanUp();
    // The file is still there; without a holder GetLOD returns null, unlike the unreadable files,
    // which give a handle.
    EXPECT_EQ(GetLOD(Path().c_str(), static_cast<int32_t>(ModelOffset)), nullptr) << "no holder after clean-up";
    EXPECT_EQ(GetLODLinesNum(fresh), 0);
}

} // namespace
