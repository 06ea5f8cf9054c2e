/*
 * Keeps the elevation rows in ascending order and turns them, or a pair of scheme colours, into
 * the limits and palette of the picture. Additions, edits, colour files and the automatic
 * calculation change the rows and then go through Sort, which rebuilds the list and moves
 * selected_ along with the kept row; a deletion leaves the order intact and only corrects the
 * selection. AutoCalculate takes its colours from gradient_, which ApplyPalette fills beforehand
 * or the call itself reads from disk.
 */
#include "display/theaters/ElevationColourTable.h"

#include <algorithm>
#include <limits>

namespace {

struct SchemeColours {
    std::int32_t Sea;
    std::int32_t Land;
};

constexpr SchemeColours LightScheme{0xFFFFFF, 0x78CF06};
constexpr SchemeColours DarkScheme{0x4E4E4F, 0x41861A};

} // namespace

std::int64_t DigitsValue(std::string_view text)
{
    std::int64_t value = 0;
    // The first other character ends the number: "12a" gives 12 and "-5" gives 0.
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
        // Tested after each digit, so value stays far below the 64-bit limit however long the text
        // is.
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return std::numeric_limits<std::int32_t>::max();
        }
    }
    return value;
}

void ElevationColourTable::Select(std::int32_t row)
{
    selected_ = row >= 1 && static_cast<std::size_t>(row) <= rows_.Count() ? row : 0;
}

// keep is a row's position before the sort, 0 for none. Elevations 300, 100, 200 with keep 1
// become 100, 200, 300 with row 3 selected.
void ElevationColourTable::Sort(std::int32_t keep)
{
    // A stable sort by elevation, remembering where the kept row goes; rows of equal elevation keep
    // their order.
    std::vector<std::pair<ElevationColor, std::int32_t>> tagged;
    std::int32_t index = 0;
    for (const ElevationColor& row : rows_) {
        tagged.emplace_back(row, ++index);
    }
    std::stable_sort(tagged.begin(), tagged.end(),
                     [](const auto& a, const auto& b) { return a.first.Elevation < b.first.Elevation; });
    rows_.Clear();
    selected_ = 0;
    for (const auto& [row, from] : tagged) {
        const auto at = static_cast<std::int32_t>(rows_.Add(row));
        if (from == keep) {
            selected_ = at;
        }
    }
}

bool ElevationColourTable::ReturnSub(bool isNew, std::int32_t color, std::int16_t elevation)
{
    if (isNew) {
        if (Full()) {
            return false;
        }
        // The new row's position is the one to keep, so the selection follows it to its sorted
        // place.
        Sort(static_cast<std::int32_t>(rows_.Add({color, elevation})));
        return true;
    }
    if (selected_ == 0) {
        return false;
    }
    rows_[static_cast<std::size_t>(selected_)] = {color, elevation};
    Sort(selected_);
    return true;
}

void ElevationColourTable::DeleteSelected()
{
    if (selected_ == 0) {
        return;
    }
    rows_.RemoveAt(static_cast<std::size_t>(selected_));
    // Deleting row 3 of 3 selects row 2; deleting the only row gives 0.
    Select(std::min<std::int32_t>(selected_, static_cast<std::int32_t>(rows_.Count())));
}

void ElevationColourTable::ApplyPalette(const PaletteColours& colours)
{
    SeaColor = colours[0];
    gradient_ = colours;
    gradient_[0] = 0;
    gradientLoaded_ = true;
}

void ElevationColourTable::Apply(const ColourExport& colours)
{
    SeaColor = colours.SeaColor;
    rows_ = colours.Rows;
    Sort(rows_.Empty() ? 0 : 1);
    // Has to follow Sort, which leaves the selection on the file's first row wherever that landed.
    Select(rows_.Empty() ? 0 : 1);
}

ColourExport ElevationColourTable::Export() const
{
    return {SeaColor, rows_};
}

AutoCalculateOutcome ElevationColourTable::AutoCalculate(std::string_view colorsText, std::int16_t top,
                                                         const std::filesystem::path& appPath)
{
    const std::int64_t k = DigitsValue(colorsText);
    if (k < 1 || k > static_cast<std::int64_t>(MaxElevationColors)) {
        return AutoCalculateOutcome::BadCount;
    }
    AutoCalculateOutcome outcome = AutoCalculateOutcome::Done;
    if (!gradientLoaded_) {
        // Drops what an earlier call read, so a failed read gives black and not old colours.
        gradient_.fill(0);
        Result<PaletteColours> file = LoadGradient(appPath / "gradient.act");
        if (file) {
            gradient_ = *file;
        } else {
            outcome = AutoCalculateOutcome::GradientMissing;
        }
    }
    // Whole-number steps, the remainders dropped, as the 16-bit division gives them.
    const auto count = static_cast<std::int32_t>(k);
    const std::int32_t step = static_cast<std::int32_t>(top) / count;
    // Rounding down keeps stride * j within 255: 10 colours up to 5000 give step 500 and stride
    // 25, so row 10 takes entry 250.
    const std::int32_t stride = 255 / count;
    rows_.Clear();
    for (std::int32_t j = 1; j <= count; ++j) {
        rows_.Add({gradient_[static_cast<std::size_t>(stride * j)], static_cast<std::int16_t>(step * j)});
    }
    // A negative top can build the rows in descending order.
    Sort(1);
    return outcome;
}

BandColours ElevationColourTable::MultiColours() const
{
    BandColours bands;
    bands.Palette.push_back(SeaColor);
    for (const ElevationColor& row : rows_) {
        bands.Limits.push_back(row.Elevation);
        bands.Palette.push_back(row.Color);
    }
    return bands;
}

BandColours ElevationColourTable::TwoColours() const
{
    SchemeColours colours{CustomSeaColor, CustomLandColor};
    if (Scheme == TwoColourScheme::Light) {
        colours = LightScheme;
    } else if (Scheme == TwoColourScheme::Dark) {
        colours = DarkScheme;
    }
    return {{0}, {colours.Sea, colours.Land}};
}
