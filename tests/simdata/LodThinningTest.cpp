// The library's thinning of ground outlines against the rule as it reads (every segment compared with
// every other), on random segment sets: near chains, exact duplicates, the marker value, infinities, NaN,
// signed zeros and tolerances from none to infinite. The results must match bit for bit.
#include "tests/support/LodThinning.h"
#include "simdata/Lod.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Max = std::numeric_limits<float>::max();
constexpr float Tiny = std::numeric_limits<float>::denorm_min();

std::string Describe(const std::vector<LodSegment>& segments)
{
    std::string text;
    for (const LodSegment& s : segments) {
        // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
        // falsely (-Wrestrict) about a one-character literal copied into a string.
        text += '(' + std::to_string(s.X1) + " " + std::to_string(s.Y1) + " " + std::to_string(s.X2) + " " +
                std::to_string(s.Y2) + ") ";
    }
    return text;
}

bool SameBits(const std::vector<LodSegment>& a, const std::vector<LodSegment>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(LodSegment)) == 0);
}

struct Family {
    const char* Name;
    std::vector<float> Tolerances;
    // One coordinate value.
    std::function<float(std::mt19937&)> Value;
};

std::vector<Family> Families()
{
    const auto pick = [](std::vector<float> values) {
        return [values](std::mt19937& rng) { return values[rng() % values.size()]; };
    };
    return {
        // Values a tolerance apart and less: chains of near segments that are not near end to end.
        {"steps of half the tolerance",
         {0.001f, 0.0015f},
         pick({0.0f, 0.0005f, 0.001f, 0.0015f, 0.002f, 0.0025f, 0.00999f, 0.01f, 1.0f})},
        {"uniform values",
         {0.5f, 2.0f},
         [](std::mt19937& rng) { return std::uniform_real_distribution<float>(-10.0f, 10.0f)(rng); }},
        {"exact duplicates", {0.0f, -0.0f, 0.0001f}, pick({-0.0f, 0.0f, 1.0f, 2.0f, 5e-5f})},
        {"values that are near nothing or everything",
         {0.001f, 0.0f, Inf, Max, 1e30f, Tiny, -1.0f, NaN},
         pick({0.0f, -0.0f, 1.0f, LodMarker, -LodMarker, Max, -Max, Inf, -Inf, NaN, Tiny, -Tiny, 3.3999998e38f, 1e30f,
               1e-30f})},
        {"raw bits",
         {0.001f, 1e-38f, 1e38f, Inf},
         [](std::mt19937& rng) { return std::bit_cast<float>(static_cast<std::uint32_t>(rng())); }},
    };
}

TEST(LodThinning, MatchesComparingEverySegmentWithEveryOther)
{
    std::mt19937 rng(20261214);
    for (const Family& family : Families()) {
        for (const float tolerance : family.Tolerances) {
            for (int round = 0; round < 100; ++round) {
                std::vector<LodSegment> segments(rng() % 90);
                for (LodSegment& s : segments) {
                    s = {family.Value(rng), family.Value(rng), family.Value(rng), family.Value(rng)};
                }
                // Copies of earlier segments, some moved by less than the tolerance.
                for (std::size_t k = 0; k + 1 < segments.size(); k += 1 + rng() % 4) {
                    segments[k + 1] = segments[rng() % (k + 1)];
                    if (rng() % 2 == 0) {
                        segments[k + 1].Y2 = family.Value(rng);
                    }
                }
                const std::vector<LodSegment> want = PlainThinLodSegments(segments, tolerance);
                const std::vector<LodSegment> got = ThinLodSegments(segments, tolerance);
                ASSERT_TRUE(SameBits(got, want))
                    << family.Name << ", tolerance " << tolerance << ", round " << round << "\n  segments "
                    << Describe(segments) << "\n  want " << Describe(want) << "\n  got " << Describe(got);
            }
        }
    }
}

TEST(LodThinning, KeepsTheFirstOfNearSegmentsAndDropsDegenerateOnes)
{
    struct Case {
        const char* Name;
        float Tolerance;
        std::vector<LodSegment> Segments;
        std::vector<LodSegment> Want;
    };
    const Case cases[] = {
        {"a later copy within tolerance goes", 0.01f, {{0, 0, 1, 1}, {0.005f, 0, 1, 1.005f}}, {{0, 0, 1, 1}}},
        {"the reversed segment stays", 0.01f, {{0, 0, 1, 1}, {1, 1, 0, 0}}, {{0, 0, 1, 1}, {1, 1, 0, 0}}},
        {"a degenerate segment goes", 0.01f, {{2, 2, 2.00005f, 2}, {0, 0, 1, 1}}, {{0, 0, 1, 1}}},
        // The middle one is near both ends, which are not near each other: it goes, the last stays.
        {"a chain keeps its ends",
         0.01f,
         {{0, 0, 1, 1}, {0.008f, 0, 1, 1}, {0.016f, 0, 1, 1}},
         {{0, 0, 1, 1}, {0.016f, 0, 1, 1}}},
        {"equality counts as within", 0.5f, {{0, 0, 1, 1}, {0.5f, 0, 1, 1}}, {{0, 0, 1, 1}}},
        {"a segment starting at the marker counts as marked",
         0.01f,
         {{LodMarker, 0, 1, 1}, {0, 0, 1, 1}},
         {{0, 0, 1, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SameBits(ThinLodSegments(c.Segments, c.Tolerance), c.Want))
            << c.Name << ": got " << Describe(ThinLodSegments(c.Segments, c.Tolerance));
        EXPECT_TRUE(SameBits(PlainThinLodSegments(c.Segments, c.Tolerance), c.Want)) << c.Name << " (reference)";
    }
}

} // namespace
