// The colour state of the theater import: the elevation colour table with its selected row, the sea
// colour, the two-colour schemes and the gradient that Auto Calculate picks from. Free of any window.
#pragma once

#include "common/Colour.h"
#include "common/OneBasedList.h"
#include "common/Result.h"
#include "display/theaters/ColourExport.h"
#include "display/theaters/Palette.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::int32_t DefaultSeaColor = 0xFFC821;
inline constexpr std::int32_t DefaultCustomSeaColor = 0xFFFFFF;
inline constexpr std::int32_t DefaultCustomLandColor = 0x78CF06;

// The schemes of the "Two Colors" tab, by option index.
enum class TwoColourScheme { Light = 0, Dark = 1, Custom = 2 };

// What the picture is coloured with: ascending elevation limits (one per land band) and the palette, entry
// 0 the sea, entries 1 to Limits.size() the bands; colours in the system's form.
struct BandColours {
    std::vector<std::int16_t> Limits;
    std::vector<std::int32_t> Palette;
};

enum class AutoCalculateOutcome {
    Done,
    BadCount,        // the number of colours is outside 1..255: nothing changed
    GradientMissing, // no "gradient.act" (or one too short) and no palette loaded: built with black rows
};

class ElevationColourTable {
public:
    const OneBasedList<ElevationColor>& Rows() const { return rows_; }
    std::size_t Count() const { return rows_.Count(); }
    bool Full() const { return rows_.Count() >= MaxElevationColors; }

    // The selected row, 0 for none; never past the table. Every change of the table keeps it on the row
    // it named (or on the row just added or edited) through the sort.
    std::int32_t SelectedRow() const { return selected_; }
    // Selects row (0 or out of range selects nothing).
    void Select(std::int32_t row);

    // The row editor's return: a new row is appended and selected (refused when the table is full); else
    // the selected row takes the values (nothing happens without a selected row). Then the table is sorted.
    bool ReturnSub(bool isNew, std::int32_t color, std::int16_t elevation);
    // Removes the selected row; the selection stays on the same position, or the new last row.
    void DeleteSelected();

    std::int32_t SeaColor = DefaultSeaColor;
    std::int32_t CustomSeaColor = DefaultCustomSeaColor;
    std::int32_t CustomLandColor = DefaultCustomLandColor;
    TwoColourScheme Scheme = TwoColourScheme::Light;

    // A loaded palette: entry 0 becomes the sea colour, entries 1 to 255 the gradient.
    void ApplyPalette(const PaletteColours& colours);
    bool GradientLoaded() const { return gradientLoaded_; }
    const PaletteColours& Gradient() const { return gradient_; }

    // The contents of a colour file replace the sea colour and the rows (sorted; row 1 selected).
    void Apply(const ColourExport& colours);
    ColourExport Export() const;

    // Builds k rows of evenly spaced elevations up to top, colours from the gradient: the loaded palette,
    // else "gradient.act" in appPath (read on every call). colorsText is the text of the colour count box.
    AutoCalculateOutcome AutoCalculate(std::string_view colorsText, std::int16_t top,
                                       const std::filesystem::path& appPath);

    // Limits and palette of the picture: the rows ("Multi Colors") or the scheme ("Two Colors").
    BandColours MultiColours() const;
    BandColours TwoColours() const;

private:
    void Sort(std::int32_t keep);

    OneBasedList<ElevationColor> rows_;
    std::int32_t selected_ = 0;
    PaletteColours gradient_{};
    bool gradientLoaded_ = false;
};

// The number in a box that takes digits only: 0 for an empty box; a value above the 32-bit range gives
// that range's limit.
std::int64_t DigitsValue(std::string_view text);
