// Colours: 32-bit values with red in the lowest byte, green in the second and blue in the third; the top
// byte is ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/OneBasedList.h"

// The last 6 characters of hexText (padded in front with '0' to 6) read as blue, green, red pairs of
// hexadecimal digits: characters 5-6 give r, 3-4 g, 1-2 b. A pair that is not two hexadecimal digits
// leaves its output unchanged; the other outputs are still set. Nothing is reported.
void HexToRgb(std::string_view hexText, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);

// r = bits 0-7, g = bits 8-15, b = bits 16-23 of color (the top byte plays no part, negative values too).
void ColorToRgb(std::int32_t color, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);

// Upper-case hexadecimal text of color without prefix or leading zeros (255 -> "FF", 0 -> "0"); a negative
// value gives its 8 digits of two's complement.
std::string ColorToHex(std::int32_t color);

// color with red and blue exchanged; the top byte is dropped (0x123456 -> 0x563412).
std::int32_t SwapRedBlue(std::int32_t color);

// One elevation colour of a theater: the colour drawn from Elevation (feet) up.
struct ElevationColor {
    std::int32_t Color = 0;
    std::int16_t Elevation = 0;
    bool operator==(const ElevationColor&) const = default;
};

// Sorts items[low..high] (list indices) by Elevation, ascending, with the quicksort the elevation tables
// have always used (pivot at the middle index rounded half to even; equal keys keep no particular order).
// Nothing happens when low >= high; indices outside the list throw std::out_of_range.
void SortByIntegerKey(OneBasedList<ElevationColor>& items, std::int32_t low, std::int32_t high);
