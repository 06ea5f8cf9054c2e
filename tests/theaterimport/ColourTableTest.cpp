/*
 * Checks the table that gives terrain elevations their colours: editing its rows, filling it from
 * an import or a gradient, and turning it into colour bands. Rows are kept sorted by elevation and
 * counted from 1, and a selection of 0 means no row is selected. Edits and deletions act on the
 * selected row, so the selection is checked after nearly every change. Automatic filling looks
 * first at a palette already loaded into the table and then at gradient.act in the given folder,
 * which is why those tests write that file to a temporary one.
 */
#include "display/theaters/ElevationColourTable.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <string>
#include <vector>

namespace {

std::vector<std::int16_t> Elevations(const ElevationColourTable& table)
{
    std::vector<std::int16_t> out;
    for (const ElevationColor& row : table.Rows()) {
        out.push_back(row.Elevation);
    }
    return out;
}

std::vector<std::int32_t> Colours(const ElevationColourTable& table)
{
    std::vector<std::int32_t> out;
    for (const ElevationColor& row : table.Rows()) {
        out.push_back(row.Color);
    }
    return out;
}

TEST(ColourTableTest, RowsStaySortedAndTheSelectionFollowsItsRow)
{
    ElevationColourTable table;
    EXPECT_EQ(table.SelectedRow(), 0);
    // The first argument chooses between adding a row (true) and editing the selected one (false),
    // so an edit needs a selection.
    EXPECT_FALSE(table.ReturnSub(false, 1, 1)) << "an edit without a selected row";

    ASSERT_TRUE(table.ReturnSub(true, 0x10, 1000));
    ASSERT_TRUE(table.ReturnSub(true, 0x20, 100));
    EXPECT_EQ(table.SelectedRow(), 1) << "the new row sorted to the top stays selected";
    ASSERT_TRUE(table.ReturnSub(true, 0x30, 500));
    EXPECT_EQ(Elevations(table), (std::vector<std::int16_t>{100, 500, 1000}));
    EXPECT_EQ(table.SelectedRow(), 2);

    // Editing the selected row to the highest elevation moves it, and the selection with it.
    table.Select(1);
    // Row 1 was elevation 100 with colour 0x20; as 2000 with 0x40 it sorts to the end, and the
    // rows that stood second and third move up.
    ASSERT_TRUE(table.ReturnSub(false, 0x40, 2000));
    EXPECT_EQ(Elevations(table), (std::vector<std::int16_t>{500, 1000, 2000}));
    EXPECT_EQ(Colours(table), (std::vector<std::int32_t>{0x30, 0x10, 0x40}));
    EXPECT_EQ(table.SelectedRow(), 3);

    // Deleting the last row never leaves the selection past the end.
    table.DeleteSelected();
    EXPECT_EQ(Elevations(table), (std::vector<std::int16_t>{500, 1000}));
    EXPECT_EQ(table.SelectedRow(), 2);
    // Deleting the first of two rows leaves the selection at 1, now on the row that moved up.
    table.Select(1);
    table.DeleteSelected();
    EXPECT_EQ(table.SelectedRow(), 1);
    table.DeleteSelected();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.SelectedRow(), 0);
    table.DeleteSelected(); // nothing selected: nothing happens

    // The table is empty here, so even 1 is out of range and gives no selection.
    for (std::int32_t bad : {-1, 0, 1, 5}) {
        table.Select(bad);
        EXPECT_EQ(table.SelectedRow(), 0) << bad;
    }
}

TEST(ColourTableTest, HoldsAtMost255RowsAndImportsResetTheSelection)
{
    ElevationColourTable table;
    for (int i = 0; i < 255; ++i) {
        // Elevations run down from 255 to 1, so every new row has to be sorted in ahead of all the
        // earlier ones.
        ASSERT_TRUE(table.ReturnSub(true, i, static_cast<std::int16_t>(255 - i)));
    }
    EXPECT_TRUE(table.Full());
    EXPECT_FALSE(table.ReturnSub(true, 1, 1));
    EXPECT_EQ(table.Count(), 255u);
    // Selecting the last row first makes the reset visible, since 255 would lie far past the two
    // imported rows.
    table.Select(255);

    ColourExport file;
    file.SeaColor = 0x123456;
    file.Rows.Add({1, 300});
    file.Rows.Add({2, -10});
    table.Apply(file);
    EXPECT_EQ(table.SeaColor, 0x123456);
    EXPECT_EQ(Elevations(table), (std::vector<std::int16_t>{-10, 300}));
    EXPECT_EQ(table.SelectedRow(), 1);
    EXPECT_EQ(table.Export().Rows, table.Rows());

    table.Apply(ColourExport{});
    EXPECT_EQ(table.SelectedRow(), 0);
}

TEST(ColourTableTest, AutoCalculateSpacesElevationsAndPicksGradientEntries)
{
    TempHome home;
    std::string gradient;
    for (int t = 0; t < 255; ++t) {
        // Each entry is three bytes, red, green and blue, and red holds the entry's position from
        // 0. Entry e, counted from 1, thus has red e - 1, so a colour reveals which entry was
        // picked.
        gradient += {static_cast<char>(t), static_cast<char>(1), static_cast<char>(2)};
    }
    home.WriteFile("gradient.act", gradient);
    const auto entry = [](int e) { return RgbColour(static_cast<std::uint8_t>(e - 1), 1, 2); };

    struct Case {
        const char* Text;
        std::int16_t Top;
        std::vector<std::int16_t> Elevations;
        std::vector<std::int32_t> Colours;
    };
    // Both steps are whole divisions. For two rows below 1001 the elevation step is 500, giving
    // 500 and 1000, and the entry step is 255 / 2 = 127, giving 127 and 254; the remainders are
    // dropped, so the last row can fall short of the top.
    const std::vector<Case> cases = {
        {"1", 1000, {1000}, {entry(255)}},
        {"2", 1001, {500, 1000}, {entry(127), entry(254)}},
        {"3", 30000, {10000, 20000, 30000}, {entry(85), entry(170), entry(255)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        ElevationColourTable table;
        EXPECT_EQ(table.AutoCalculate(c.Text, c.Top, home.Path()), AutoCalculateOutcome::Done);
        EXPECT_EQ(Elevations(table), c.Elevations);
        EXPECT_EQ(Colours(table), c.Colours);
        EXPECT_EQ(table.SelectedRow(), 1);
    }

    // 255 colours on a terrain whose highest post is 100: every step is 0, colours in gradient order.
    ElevationColourTable table;
    ASSERT_EQ(table.AutoCalculate("255", 100, home.Path()), AutoCalculateOutcome::Done);
    ASSERT_EQ(table.Count(), 255u);
    EXPECT_EQ(Elevations(table), std::vector<std::int16_t>(255, 0));
    EXPECT_EQ(table.Rows()[1].Color, entry(1));
    EXPECT_EQ(table.Rows()[255].Color, entry(255));

    for (const char* bad : {"0", "", "256", "300", "99999999999999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(table.AutoCalculate(bad, 100, home.Path()), AutoCalculateOutcome::BadCount);
        // A refused count leaves the 255 rows of the earlier run in place.
        EXPECT_EQ(table.Count(), 255u);
    }
}

TEST(ColourTableTest, AutoCalculatePrefersALoadedPaletteAndBuildsBlackWithoutGradient)
{
    TempHome home;
    ElevationColourTable table;
    EXPECT_EQ(table.AutoCalculate("2", 100, home.Path()), AutoCalculateOutcome::GradientMissing);
    // The rows are still built when the gradient is missing, but in black, so this outcome does
    // not mean an unchanged table.
    EXPECT_EQ(Colours(table), (std::vector<std::int32_t>{0, 0}));
    // The 255 entries of three bytes need 765 bytes; this file is one short.
    home.WriteFile("gradient.act", std::string(764, '\x7F'));
    EXPECT_EQ(table.AutoCalculate("2", 100, home.Path()), AutoCalculateOutcome::GradientMissing)
        << "a short gradient is refused";

    home.WriteFile("gradient.act", std::string(765, '\x7F'));
    EXPECT_EQ(table.AutoCalculate("1", 100, home.Path()), AutoCalculateOutcome::Done);
    EXPECT_EQ(Colours(table), (std::vector<std::int32_t>{0x7F7F7F}));

    PaletteColours palette{};
    for (std::size_t e = 0; e < palette.size(); ++e) {
        // Each palette entry is a grey of its own index, so the result shows both that the palette
        // won over the file's 0x7F7F7F and that entry 255 was used.
        palette[e] = static_cast<std::int32_t>(e * 0x10101);
    }
    table.ApplyPalette(palette);
    EXPECT_EQ(table.SeaColor, 0);
    EXPECT_TRUE(table.GradientLoaded());
    EXPECT_EQ(table.AutoCalculate("1", 100, home.Path()), AutoCalculateOutcome::Done);
    EXPECT_EQ(Colours(table), (std::vector<std::int32_t>{255 * 0x10101}));
}

TEST(ColourTableTest, BandColoursComeFromTheRowsOrTheScheme)
{
    ElevationColourTable table;
    table.ReturnSub(true, 0x0A, 1000);
    table.ReturnSub(true, 0x0B, 100);
    table.SeaColor = 0x0C;
    const BandColours multi = table.MultiColours();
    EXPECT_EQ(multi.Limits, (std::vector<std::int16_t>{100, 1000}));
    // The palette has one colour more than there are limits: the sea comes first, followed by the
    // rows from lowest to highest.
    EXPECT_EQ(multi.Palette, (std::vector<std::int32_t>{0x0C, 0x0B, 0x0A}));

    struct Case {
        TwoColourScheme Scheme;
        std::int32_t Sea;
        std::int32_t Land;
    };
    table.CustomSeaColor = 0x111111;
    table.CustomLandColor = 0x222222;
    for (const Case& c :
         {Case{TwoColourScheme::Light, 0xFFFFFF, 0x78CF06}, Case{TwoColourScheme::Dark, 0x4E4E4F, 0x41861A},
          Case{TwoColourScheme::Custom, 0x111111, 0x222222}}) {
        table.Scheme = c.Scheme;
        const BandColours two = table.TwoColours();
        EXPECT_EQ(two.Limits, std::vector<std::int16_t>{0});
        EXPECT_EQ(two.Palette, (std::vector<std::int32_t>{c.Sea, c.Land}));
    }
}

} // namespace

TEST(ColourTableTest, TheProgramFolderGradientRunsFromSeaToSnow)
{
    // The palette the build puts beside the programs, as Auto Calculate reads it from the program folder.
    const char* bin = std::getenv("HALVERN_BIN_DIR");
    // This must stop the test, because a path cannot be built from a null pointer.
    ASSERT_NE(bin, nullptr);
    const std::filesystem::path folder(bin);
    // The file holds 256 entries of three bytes, one more than the 255 that are needed.
    ASSERT_EQ(std::filesystem::file_size(folder / "gradient.act"), 768u);
    ElevationColourTable table;
    // With 255 rows up to elevation 255, each row takes the next entry, so the checks below see
    // every gradient step in order.
    ASSERT_EQ(table.AutoCalculate("255", 255, folder), AutoCalculateOutcome::Done);
    const std::vector<std::int32_t> colours = Colours(table);
    ASSERT_EQ(colours.size(), 255u);
    const auto channel = [](std::int32_t colour, int shift) { return (colour >> shift) & 0xFF; };
    // Colours are red + green * 256 + blue * 65536: the lowest band is the sea's blue, the highest snow.
    EXPECT_GT(channel(colours.front(), 16), channel(colours.front(), 0) + 60);
    for (int shift : {0, 8, 16}) {
        EXPECT_GE(channel(colours.back(), shift), 240) << shift;
    }
    // No band is black, and neighbouring bands change gently.
    for (std::size_t i = 0; i < colours.size(); ++i) {
        EXPECT_NE(colours[i], 0) << i;
        if (i > 0) {
            for (int shift : {0, 8, 16}) {
                EXPECT_LE(std::abs(channel(colours[i], shift) - channel(colours[i - 1], shift)), 12) << i;
            }
        }
    }
}
