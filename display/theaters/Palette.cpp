/*
 * Reads three kinds of palette file and turns them into one array of 256 system colours. Each Load
 * function hands its byte count and its parser to FromFile, which reads just the head of the file
 * and puts the file name into parse errors. The parsers check the length once, before the first
 * read, and then take the entries in file order. The two palette records still need ColoursOf to
 * become colours, while the gradient parser gives them directly.
 */
#include "display/theaters/Palette.h"

#include "common/ByteReader.h"
#include "common/FileUtil.h"

#include <fstream>
#include <string>

namespace {

// Success means that there are enough bytes, so callers test for failure with !size. Exactly
// needed bytes pass, and one fewer fails.
Status TooShort(std::string_view bytes, std::size_t needed, std::string_view what)
{
    if (bytes.size() < needed) {
        return Status::Fail("The " + std::string(what) + " holds " + std::to_string(bytes.size()) + " bytes where " +
                            std::to_string(needed) + " are needed.");
    }
    return {};
}

// The first count bytes of file (fewer when it is shorter).
Result<std::string> ReadHead(const std::filesystem::path& file, std::size_t count)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        return Result<std::string>::Fail("The file " + FromFsPath(file.filename()) + " cannot be opened.");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return Result<std::string>::Fail("The file " + FromFsPath(file.filename()) + " cannot be opened.");
    }
    std::string head(count, '\0');
    in.read(head.data(), static_cast<std::streamsize>(count));
    // The buffer is cut to the bytes really read. Otherwise its zero filling would pass the length
    // check of a short file and show up as black entries.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

template <typename T>
Result<T> FromFile(const std::filesystem::path& file, std::size_t count, Result<T> (*parse)(std::string_view))
{
    Result<std::string> head = ReadHead(file, count);
    if (!head) {
        // This error already names the file, so it goes on unchanged; a parser knows only bytes,
        // so its error gets the name added below.
        return Result<T>::Fail(head.Error());
    }
    Result<T> parsed = parse(*head);
    if (!parsed) {
        return Result<T>::Fail("The file " + FromFsPath(file.filename()) + " cannot be used: " + parsed.Error());
    }
    return parsed;
}

} // namespace

std::int32_t RgbColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    // Red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023. The top byte stays 0, so the
    // result is not negative.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(red) | (static_cast<std::uint32_t>(green) << 8) |
                                     (static_cast<std::uint32_t>(blue) << 16));
}

Result<ActPaletteRecord> ParseActPalette(std::string_view bytes)
{
    if (Status size = TooShort(bytes, ActPaletteBytes, "colour table"); !size) {
        return Result<ActPaletteRecord>::Fail(size.Error());
    }
    ByteReader in(bytes);
    ActPaletteRecord palette;
    for (ActPaletteEntry& entry : palette.Entries) {
        entry.Red = in.U8();
        entry.Green = in.U8();
        entry.Blue = in.U8();
    }
    return palette;
}

Result<RiffPaletteRecord> ParseRiffPalette(std::string_view bytes)
{
    // The length is 24 header bytes plus 256 entries of 4 bytes, 1048 in all. The header is stored
    // without a check of its contents.
    if (Status size = TooShort(bytes, RiffPaletteBytes, "RIFF palette"); !size) {
        return Result<RiffPaletteRecord>::Fail(size.Error());
    }
    ByteReader in(bytes);
    RiffPaletteRecord palette;
    in.Read(palette.Header.data(), palette.Header.size());
    for (RiffPaletteEntry& entry : palette.Entries) {
        entry.Red = in.U8();
        entry.Green = in.U8();
        entry.Blue = in.U8();
        // The flags byte has to be read even so, or the next entry would start one byte early.
        entry.Flags = in.U8();
    }
    return palette;
}

Result<PaletteColours> ParseGradient(std::string_view bytes)
{
    if (Status size = TooShort(bytes, GradientBytes, "gradient"); !size) {
        return Result<PaletteColours>::Fail(size.Error());
    }
    ByteReader in(bytes);
    PaletteColours colours{};
    // The first triple fills entry 1, and the last, at bytes 762 to 764, fills entry 255.
    for (std::size_t e = 1; e < colours.size(); ++e) {
        // The bytes are read in separate statements because C++ does not fix the order in which
        // function arguments are evaluated; reading inside the RgbColour call could swap the
        // channels.
        const std::uint8_t red = in.U8();
        const std::uint8_t green = in.U8();
        const std::uint8_t blue = in.U8();
        colours[e] = RgbColour(red, green, blue);
    }
    return colours;
}

Result<ActPaletteRecord> LoadActPalette(const std::filesystem::path& file)
{
    return FromFile<ActPaletteRecord>(file, ActPaletteBytes, &ParseActPalette);
}

Result<RiffPaletteRecord> LoadRiffPalette(const std::filesystem::path& file)
{
    return FromFile<RiffPaletteRecord>(file, RiffPaletteBytes, &ParseRiffPalette);
}

Result<PaletteColours> LoadGradient(const std::filesystem::path& file)
{
    return FromFile<PaletteColours>(file, GradientBytes, &ParseGradient);
}

PaletteColours ColoursOf(const ActPaletteRecord& palette)
{
    // Entry 0 is copied too, so here it takes the file's first colour, unlike in a gradient.
    PaletteColours colours{};
    for (std::size_t e = 0; e < colours.size(); ++e) {
        const ActPaletteEntry& entry = palette.Entries[e];
        colours[e] = RgbColour(entry.Red, entry.Green, entry.Blue);
    }
    return colours;
}

PaletteColours ColoursOf(const RiffPaletteRecord& palette)
{
    PaletteColours colours{};
    for (std::size_t e = 0; e < colours.size(); ++e) {
        const RiffPaletteEntry& entry = palette.Entries[e];
        colours[e] = RgbColour(entry.Red, entry.Green, entry.Blue);
    }
    return colours;
}
