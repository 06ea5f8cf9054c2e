// The palette files of the theater import (".act", ".pal", "gradient.act") and its colour file (".cxp"),
// from bytes and from files: too short a file is refused, a long enough one gives every entry, and a colour
// file read back writes the same bytes.
#include "display/theaters/ColourExport.h"
#include "display/theaters/Palette.h"
#include "tests/fuzz/FuzzTarget.h"

// Every parser gets the same bytes, with no leading byte to choose one, so each seed is simply the
// content of a file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Result<ActPaletteRecord> act = ParseActPalette(bytes);
    // Checked in both directions: the length alone decides, so no content may make a long enough
    // file fail.
    FUZZ_CHECK(act.Ok() == (size >= ActPaletteBytes));
    if (act) {
        const PaletteColours colours = ColoursOf(*act);
        // The last entry stands for the whole table: a conversion that stops early or shifts the
        // entries by one would show here.
        FUZZ_CHECK(colours[255] == RgbColour(act->Entries[255].Red, act->Entries[255].Green, act->Entries[255].Blue));
    }
    const Result<RiffPaletteRecord> riff = ParseRiffPalette(bytes);
    FUZZ_CHECK(riff.Ok() == (size >= RiffPaletteBytes));
    if (riff) {
        // The colours are not compared. The call is made so that a crash or a bad access in the
        // conversion comes to light.
        ColoursOf(*riff);
    }
    const Result<PaletteColours> gradient = ParseGradient(bytes);
    FUZZ_CHECK(gradient.Ok() == (size >= GradientBytes));
    if (gradient) {
        // The first gradient colour is 0 whatever the bytes hold.
        FUZZ_CHECK((*gradient)[0] == 0);
    }
    const std::filesystem::path file = WriteFuzzScratchFile("palette.act", bytes);
    // The loaders must accept exactly what the parsers accept. All three read the same file, so
    // its name must not matter to them.
    FUZZ_CHECK(LoadActPalette(file).Ok() == act.Ok());
    FUZZ_CHECK(LoadRiffPalette(file).Ok() == riff.Ok());
    FUZZ_CHECK(LoadGradient(file).Ok() == gradient.Ok());

    const ColourExportRead colours = ParseColourExport(bytes);
    // A refusal is a valid outcome with nothing more to check; only accepted bytes go through the
    // round trip.
    if (colours.Error == ColourExportError::None) {
        FUZZ_CHECK(colours.Colours.Rows.Count() <= MaxElevationColors);
        const std::string again = ColourExportBytes(colours.Colours);
        const ColourExportRead reread = ParseColourExport(again);
        FUZZ_CHECK(reread.Error == ColourExportError::None && reread.Colours == colours.Colours);
    }
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    std::string act;
    for (int k = 0; k < 256; ++k) {
        // The three channels differ so that swapped ones show. Blue wraps at 256: entry 37 gives
        // 259, stored as 3.
        act += {static_cast<char>(k), static_cast<char>(255 - k), static_cast<char>(k * 7)};
    }
    std::string riff = "RIFF\x14\x04\0\0PAL data\x08\x04\0\0\0\x03\0\x01";
    riff.resize(24, '\0');
    for (int k = 0; k < 256; ++k) {
        riff += {static_cast<char>(k), static_cast<char>(k / 2), static_cast<char>(255 - k), '\0'};
    }
    ColourExport table;
    table.SeaColor = 0x00FF0000;
    for (int k = 0; k < 5; ++k) {
        // The largest factor, 4, gives 0x4080C0, so no channel carries into the next one, and the
        // height of 4000 fits 16 bits.
        table.Rows.Add(ElevationColor{0x102030 * k, static_cast<std::int16_t>(1000 * k)});
    }
    return {act, riff, act.substr(0, GradientBytes), ColourExportBytes(table)};
}
