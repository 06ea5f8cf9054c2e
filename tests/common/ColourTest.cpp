/*
 * Checks the conversions between colour numbers, hex text and channels, and a sort of elevation
 * colours by elevation. A colour number holds red in its lowest byte, then green, then blue, so
 * its hex text reads blue, green, red. The sorting tests build lists whose colours identify their
 * elevations, which shows whether a record stayed whole while it moved. They also pin down the
 * order of equal keys, which depends on the choice of pivot.
 */
#include "common/Colour.h"

#include <gtest/gtest.h>

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The channels start from known values because HexToRgb leaves a channel untouched when its digit
// pair is invalid; the start value then shows up in the result.
Rgb FromHex(const char* text, Rgb start)
{
    auto r = static_cast<std::uint8_t>(start.r);
    auto g = static_cast<std::uint8_t>(start.g);
    auto b = static_cast<std::uint8_t>(start.b);
    HexToRgb(text, r, g, b);
    return {r, g, b};
}

OneBasedList<ElevationColor> ListOf(std::initializer_list<std::int16_t> elevations)
{
    OneBasedList<ElevationColor> list;
    for (std::int16_t e : elevations) {
        list.Add({1000 + e, e}); // the colour tells which elevation it came with
    }
    return list;
}

std::vector<std::int16_t> ElevationsOf(const OneBasedList<ElevationColor>& list)
{
    std::vector<std::int16_t> out;
    for (const ElevationColor& item : list) {
        // Checks the pairing set up by ListOf: a sort that moved elevations without their colours
        // would fail here.
        EXPECT_EQ(item.Color, 1000 + item.Elevation);
        out.push_back(item.Elevation);
    }
    return out;
}

} // namespace

TEST(Colour, HexToRgbReadsTheLastSixDigitsAsBlueGreenRed)
{
    struct Case {
        const char* text;
        Rgb start;
        Rgb expected;
    };
    // Short text counts as padded with zeros on the left, so 10203 is 01 02 03 and gives red 3,
    // green 2, blue 1. Of 1234567 the last six digits 234567 remain: blue 0x23, green 0x45, red
    // 0x67.
    const Case cases[] = {
        {"FF", {9, 9, 9}, {255, 0, 0}},
        {"", {9, 9, 9}, {0, 0, 0}},
        {"1234567", {9, 9, 9}, {0x67, 0x45, 0x23}},
        {"GG00FF", {9, 9, 9}, {255, 0, 9}}, // the invalid blue pair leaves blue alone
        {"ff00zz", {9, 9, 9}, {9, 0, 255}}, // lower-case digits count
        {"10203", {0, 0, 0}, {3, 2, 1}},
        {"12 456", {9, 9, 9}, {0x56, 9, 0x12}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromHex(c.text, c.start), c.expected) << c.text;
    }
}

TEST(Colour, ColorToHexAndToRgb)
{
    struct Case {
        std::int32_t color;
        const char* hex;
        Rgb rgb;
    };
    // The hex text has no leading zeros, and a negative number is written as its unsigned 32-bit
    // pattern. The channels ignore the top byte, so 0x80123456 and 0x123456 give the same ones.
    const Case cases[] = {
        {255, "FF", {255, 0, 0}},
        {0, "0", {0, 0, 0}},
        {16, "10", {16, 0, 0}},
        {0x010203, "10203", {3, 2, 1}},
        {0xFF00FF, "FF00FF", {255, 0, 255}},
        {0x123456, "123456", {0x56, 0x34, 0x12}},
        {-1, "FFFFFFFF", {255, 255, 255}},
        {static_cast<std::int32_t>(0x80123456u), "80123456", {0x56, 0x34, 0x12}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToHex(c.color), c.hex) << c.color;
        std::uint8_t r = 7;
        std::uint8_t g = 7;
        std::uint8_t b = 7;
        ColorToRgb(c.color, r, g, b);
        EXPECT_EQ((Rgb{r, g, b}), c.rgb) << c.color;
    }
}

TEST(Colour, SwapRedBlueExchangesTheOuterBytesAndDropsTheTop)
{
    EXPECT_EQ(SwapRedBlue(0x123456), 0x563412);
    EXPECT_EQ(SwapRedBlue(static_cast<std::int32_t>(0xFF000000u)), 0);
    EXPECT_EQ(SwapRedBlue(-1), 0xFFFFFF);
    // Swapping twice restores a colour only if its top byte was zero.
    EXPECT_EQ(SwapRedBlue(SwapRedBlue(0x00ABCDEF)), 0x00ABCDEF);
}

TEST(Colour, SortByIntegerKeySortsTheRangeKeepingColoursBesideTheirElevations)
{
    auto list = ListOf({30, 10, 20});
    SortByIntegerKey(list, 1, 3);
    EXPECT_EQ(ElevationsOf(list), (std::vector<std::int16_t>{10, 20, 30}));

    auto one = ListOf({5, 3});
    SortByIntegerKey(one, 2, 2);
    EXPECT_EQ(ElevationsOf(one), (std::vector<std::int16_t>{5, 3}));

    // Bounds count from 1 and include both ends: 8, 7, 6 are sorted while 9 and 5 stay.
    auto part = ListOf({9, 8, 7, 6, 5});
    SortByIntegerKey(part, 2, 4); // outside the range nothing moves
    EXPECT_EQ(ElevationsOf(part), (std::vector<std::int16_t>{9, 6, 7, 8, 5}));

    // Repeated keys and both ends of the 16-bit range; the size check shows that no record was
    // lost.
    auto big = ListOf({-300, 32767, 0, 0, 12, -32768, 500, 12, 7, 7, 7, 1, 2, 3, 99, -1});
    SortByIntegerKey(big, 1, static_cast<std::int32_t>(big.Count()));
    auto sorted = ElevationsOf(big);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    EXPECT_EQ(sorted.size(), 16u);

    // An upper bound beyond the two items throws.
    auto outside = ListOf({2, 1});
    EXPECT_THROW(SortByIntegerKey(outside, 1, 3), std::out_of_range);
}

TEST(Colour, SortByIntegerKeyTakesThePivotAtTheMiddleRoundedHalfToEven)
{
    // With bounds 1 and 4 the middle 2.5 becomes 2: the pivot is 20 and the first pass swaps 40 and 10 only,
    // which a pivot at index 3 (30) would not. The order of the equal keys shows which pivot was taken.
    OneBasedList<ElevationColor> list;
    list.Add({1, 40});
    list.Add({2, 20});
    list.Add({3, 30});
    list.Add({4, 20});
    SortByIntegerKey(list, 1, 4);
    std::vector<std::int32_t> colours;
    for (const ElevationColor& item : list) {
        colours.push_back(item.Color);
    }
    // Colours 4 and 2 share elevation 20 and end up in reverse of their input order, so the sort
    // is not stable.
    EXPECT_EQ(colours, (std::vector<std::int32_t>{4, 2, 3, 1}));
}
