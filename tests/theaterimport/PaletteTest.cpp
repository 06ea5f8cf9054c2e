/*
 * Checks the readers for three palette layouts and the byte layout of the colour export file. The
 * palette inputs are generated by a formula per entry, so the expected colour of an entry can be
 * computed instead of stored. Each layout is tried at its exact size and one byte below it, first
 * from memory and then through files. The export tests build one small table, compare its bytes at
 * fixed offsets, read it back, and then damage those bytes in one place at a time to see which
 * error comes out.
 */
#include "display/theaters/Palette.h"
#include "display/theaters/ColourExport.h"

#include "common/AtomicFile.h"
#include "common/ByteWriter.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// count entries of width bytes each, entry e holding e, 255 - e, e / 2 (and e ^ 0x55 as a fourth byte).
std::string Entries(std::size_t count, std::size_t width)
{
    std::string bytes;
    for (std::size_t e = 0; e < count; ++e) {
        bytes += static_cast<char>(e);
        bytes += static_cast<char>(255 - e);
        bytes += static_cast<char>(e / 2);
        if (width == 4) {
            bytes += static_cast<char>(e ^ 0x55);
        }
    }
    return bytes;
}

// The colour that Entries() encodes for entry e, leaving out the fourth byte: e = 200 gives 200,
// 55, 100.
std::int32_t EntryColour(std::size_t e)
{
    return RgbColour(static_cast<std::uint8_t>(e), static_cast<std::uint8_t>(255 - e),
                     static_cast<std::uint8_t>(e / 2));
}

std::string RiffHeader()
{
    // The explicit length of 24 keeps the zero bytes; built from a plain C string, the text would
    // end at the first of them.
    return std::string("RIFF\x14\x04\0\0PAL data\x08\x04\0\0\0\x03\0\x01", 24);
}

// The sizes lie on the limits: 256 * 3 = 768 bytes for act, 24 + 256 * 4 = 1048 for pal and 255 *
// 3 = 765 for a gradient. Four bytes after the last act entry do no harm.
TEST(PaletteTest, ReadersTakeTheDocumentedLayoutsAndRefuseShortFiles)
{
    struct Case {
        const char* Name;
        int Kind; // 0 act, 1 pal, 2 gradient
        std::string Bytes;
        bool Ok;
    };
    const std::string act = Entries(256, 3);
    const std::string pal = RiffHeader() + Entries(256, 4);
    const Case cases[] = {
        {"act exact", 0, act, true},
        {"act with trailing count", 0, act + std::string("\x01\x00\xFF\xFF", 4), true},
        {"act one byte short", 0, act.substr(0, 767), false},
        {"act empty", 0, "", false},
        {"pal exact", 1, pal, true},
        {"pal one byte short", 1, pal.substr(0, 1047), false},
        {"pal with 16 entries", 1, RiffHeader() + Entries(16, 4), false},
        {"gradient 255 triples", 2, Entries(255, 3), true},
        {"gradient one byte short", 2, Entries(255, 3).substr(0, 764), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PaletteColours colours{};
        bool ok = false;
        if (c.Kind == 0) {
            Result<ActPaletteRecord> read = ParseActPalette(c.Bytes);
            ok = read.Ok();
            if (ok) {
                // Entry 1 is 1, 255 - 1 = 254 and 1 / 2 = 0; three different values make swapped
                // channels show.
                EXPECT_EQ(read->Entries[1], (ActPaletteEntry{1, 254, 0}));
                colours = ColoursOf(*read);
            }
        } else if (c.Kind == 1) {
            Result<RiffPaletteRecord> read = ParseRiffPalette(c.Bytes);
            ok = read.Ok();
            if (ok) {
                EXPECT_EQ(std::string(read->Header.begin(), read->Header.end()), RiffHeader());
                EXPECT_EQ(read->Entries[200], (RiffPaletteEntry{200, 55, 100, 200 ^ 0x55}));
                colours = ColoursOf(*read);
            }
        } else {
            Result<PaletteColours> read = ParseGradient(c.Bytes);
            ok = read.Ok();
            if (ok) {
                // Triple t becomes entry t + 1; entry 0 is not part of a gradient.
                EXPECT_EQ((*read)[0], 0);
                EXPECT_EQ((*read)[1], EntryColour(0));
                EXPECT_EQ((*read)[255], EntryColour(254));
            }
        }
        EXPECT_EQ(ok, c.Ok);
        // A gradient is shifted by one entry and was compared in its own branch, where colours is
        // not filled.
        if (ok && c.Kind != 2) {
            for (std::size_t e : {0u, 1u, 128u, 255u}) {
                EXPECT_EQ(colours[e], EntryColour(e)) << e;
            }
        }
    }
}

TEST(PaletteTest, FilesAreReadFromTheirStartAndMissingOnesNamed)
{
    TempHome home;
    const auto act = home.WriteFile("p.act", Entries(256, 3));
    // 24 + 100 * 4 = 424 bytes, well short of the 1048 a full palette takes.
    const auto shortPal = home.WriteFile("p.pal", RiffHeader() + Entries(100, 4));
    ASSERT_TRUE(LoadActPalette(act));
    EXPECT_EQ(ColoursOf(*LoadActPalette(act))[7], EntryColour(7));
    const Result<RiffPaletteRecord> refused = LoadRiffPalette(shortPal);
    ASSERT_FALSE(refused);
    // The message has to name the file, so that the user can tell which one was refused.
    EXPECT_NE(refused.Error().find("p.pal"), std::string::npos);
    const Result<PaletteColours> missing = LoadGradient(home.Path() / "gradient.act");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.Error().find("gradient.act"), std::string::npos);
    EXPECT_FALSE(LoadActPalette(home.Path())); // a folder
}

// The rows cover the awkward values: a negative elevation, a colour whose top byte is set
// (negative as a 32-bit number) and 32767, the largest 16-bit elevation.
ColourExport ThreeRows()
{
    ColourExport colours;
    colours.SeaColor = 0xFFC821;
    colours.Rows.Add({0x0000FF, -20});
    colours.Rows.Add({static_cast<std::int32_t>(0xFF102030), 500});
    colours.Rows.Add({0x123456, 32767});
    return colours;
}

TEST(ColourExportTest, RoundTripIsByteExact)
{
    const ColourExport colours = ThreeRows();
    const std::string bytes = ColourExportBytes(colours);
    // 40 bytes of header, 4 of sea colour, 4 of row count and 3 rows of 6 bytes make 66.
    ASSERT_EQ(bytes.size(), 66u);
    EXPECT_EQ(bytes.substr(0, 40), "Color Export File (Kestrav) v2          ");
    EXPECT_EQ(bytes.substr(40, 8), std::string("\x21\xC8\xFF\x00\x03\x00\x00\x00", 8));
    // Row 2 starts at 48 + 6 = 54. Its colour 0xFF102030 is stored lowest byte first, then 500 =
    // 0x01F4 as F4 01.
    EXPECT_EQ(bytes.substr(54, 6), std::string("\x30\x20\x10\xFF\xF4\x01", 6));

    const ColourExportRead read = ParseColourExport(bytes);
    ASSERT_EQ(read.Error, ColourExportError::None);
    EXPECT_EQ(read.Colours, colours);
    EXPECT_EQ(ColourExportBytes(read.Colours), bytes);

    const ColourExportRead empty = ParseColourExport(ColourExportBytes({}));
    ASSERT_EQ(empty.Error, ColourExportError::None);
    EXPECT_EQ(ColourExportBytes({}).size(), 48u);
    EXPECT_TRUE(empty.Colours.Rows.Empty());

    TempHome home;
    const auto file = home.Path() / "table.cxp";
    ASSERT_TRUE(SaveColourExport(file, colours));
    EXPECT_EQ(home.ReadFile("table.cxp"), bytes);
    EXPECT_EQ(LoadColourExport(file).Colours, colours);
}

TEST(ColourExportTest, RefusesOtherHeadersAndCountsTheFileCannotHold)
{
    const std::string good = ColourExportBytes(ThreeRows());
    // Swaps the 4 count bytes at offset 44 and leaves the rows alone, so that count and file size
    // disagree.
    const auto withCount = [&](std::int32_t count) {
        ByteWriter w;
        w.I32(count);
        return good.substr(0, 44) + w.Text() + good.substr(48);
    };
    std::string lower = good;
    lower[0] = 'c';
    std::string tab = good;
    // Offset 39 is the last padding blank of the 40-byte header.
    tab[39] = '\t';
    struct Case {
        const char* Name;
        std::string Bytes;
        ColourExportError Want;
    };
    // Four rows would need 48 + 4 * 6 = 72 bytes where 66 exist, so that count is damage. A count
    // of 2 is accepted and the third row is left unread.
    const Case cases[] = {
        {"other letter case", lower, ColourExportError::Header},
        {"padding other than blanks", tab, ColourExportError::Header},
        {"header cut short", good.substr(0, 30), ColourExportError::Header},
        {"no count", good.substr(0, 44), ColourExportError::Damaged},
        {"negative count", withCount(-1), ColourExportError::Damaged},
        {"count above 255", withCount(256), ColourExportError::Damaged},
        {"count beyond the rows", withCount(4), ColourExportError::Damaged},
        {"last row cut", good.substr(0, 65), ColourExportError::Damaged},
        {"fewer rows than held", withCount(2), ColourExportError::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const ColourExportRead read = ParseColourExport(c.Bytes);
        EXPECT_EQ(read.Error, c.Want);
        if (c.Want == ColourExportError::Damaged) {
            EXPECT_FALSE(read.Message.empty());
        }
    }
    TempHome home;
    EXPECT_EQ(LoadColourExport(home.Path() / "missing.cxp").Error, ColourExportError::Unreadable);
    // A failed save keeps the old file.
    home.WriteFile("t.cxp", "old");
    // Declared before the override that refers to it, so it is destroyed after it.
    FailingFileWriter failing(FailingFileWriter::Step::Replace);
    FileWriterOverride use(failing);
    EXPECT_FALSE(SaveColourExport(home.Path() / "t.cxp", ThreeRows()));
    EXPECT_EQ(home.ReadFile("t.cxp"), "old");
}

} // namespace
