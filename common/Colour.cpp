/*
 * Takes colours apart by way of their hexadecimal text and sorts elevation colours. ColorToRgb
 * passes the text from ColorToHex to HexToRgb, and SwapRedBlue reassembles the three parts in the
 * opposite order. SortByIntegerKey turns away ranges of fewer than two items before the recursive
 * SortRange starts.
 */
#include "common/Colour.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "common/NumberText.h"
#include "common/TextUtil.h"

namespace {

std::optional<std::uint8_t> HexPair(char high, char low)
{
    const int h = HexDigitValue(high);
    const int l = HexDigitValue(low);
    if (h < 0 || l < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(h * 16 + l);
}

void SortRange(OneBasedList<ElevationColor>& items, std::int64_t low, std::int64_t high)
{
    auto at = [&items](std::int64_t index) -> ElevationColor& {
        if (index < 0) {
            return items.At(static_cast<std::size_t>(-1)); // throws std::out_of_range
        }
        return items.At(static_cast<std::size_t>(index));
    };
    // Adding as double cannot overflow. Ties go to the even index: 1 and 4 give 2.5 and so 2, 2
    // and 5 give 3.5 and so 4.
    const auto middle = static_cast<std::int64_t>(RoundHalfEven((static_cast<double>(low) + high) / 2.0));
    // A copy, because the swaps below may move the pivot item.
    const std::int16_t pivot = at(middle).Elevation;
    std::int64_t i = low;
    std::int64_t j = high;
    do {
        // Both scans stop at keys equal to the pivot, which keeps them from running out of the
        // range.
        while (at(i).Elevation < pivot) {
            ++i;
        }
        while (at(j).Elevation > pivot) {
            --j;
        }
        // When i equals j the item is swapped with itself, so that both indices still move on and
        // the loop ends.
        if (i <= j) {
            std::swap(at(i), at(j));
            ++i;
            --j;
        }
    } while (i <= j);
    if (low < j) {
        SortRange(items, low, j);
    }
    if (i < high) {
        SortRange(items, i, high);
    }
}

} // namespace

void HexToRgb(std::string_view hexText, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b)
{
    std::string six(hexText.size() > 6 ? hexText.substr(hexText.size() - 6) : hexText);
    // The cut above keeps 6 - six.size() from wrapping. "FF" becomes "0000FF", which gives r = 255
    // and g = b = 0.
    six.insert(0, 6 - six.size(), '0');
    if (const auto v = HexPair(six[4], six[5])) {
        r = *v;
    }
    if (const auto v = HexPair(six[2], six[3])) {
        g = *v;
    }
    if (const auto v = HexPair(six[0], six[1])) {
        b = *v;
    }
}

void ColorToRgb(std::int32_t color, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b)
{
    HexToRgb(ColorToHex(color), r, g, b);
}

std::string ColorToHex(std::int32_t color)
{
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(static_cast<std::uint32_t>(color)));
    return std::string(text, static_cast<std::size_t>(n));
}

std::int32_t SwapRedBlue(std::int32_t color)
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    ColorToRgb(color, r, g, b);
    return b + g * 256 + r * 65536;
}

void SortByIntegerKey(OneBasedList<ElevationColor>& items, std::int32_t low, std::int32_t high)
{
    if (low >= high) {
        return;
    }
    SortRange(items, low, high);
}
