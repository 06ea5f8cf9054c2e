// The palette files the theater import takes its elevation colours from: the Adobe colour table (".act",
// 256 red, green, blue triples), the RIFF palette (".pal", a 24-byte header and 256 red, green, blue,
// flags entries) and the program's own "gradient.act" (the first 255 triples of an ".act" file).
#pragma once

#include "common/Result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

struct ActPaletteEntry {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    bool operator==(const ActPaletteEntry&) const = default;
};

struct ActPaletteRecord {
    std::array<ActPaletteEntry, 256> Entries{};
};

struct RiffPaletteEntry {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    std::uint8_t Flags = 0; // not used
    bool operator==(const RiffPaletteEntry&) const = default;
};

struct RiffPaletteRecord {
    std::array<std::uint8_t, 24> Header{}; // the RIFF and palette chunk headers, kept as read
    std::array<RiffPaletteEntry, 256> Entries{};
};

// The bytes each reader takes from the start of its file. A shorter file is refused: its entries would
// be left to chance.
inline constexpr std::size_t ActPaletteBytes = 768;
inline constexpr std::size_t RiffPaletteBytes = 1048;
inline constexpr std::size_t GradientBytes = 765;

// 256 colours in the system's form (red in the low byte). Entry 0 is the sea colour; entries 1 to 255 are
// the colours Auto Calculate picks from.
using PaletteColours = std::array<std::int32_t, 256>;

// The system colour of one red, green, blue triple.
std::int32_t RgbColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Readers over bytes already read (the first bytes of the file; more are ignored).
Result<ActPaletteRecord> ParseActPalette(std::string_view bytes);
Result<RiffPaletteRecord> ParseRiffPalette(std::string_view bytes);
// Entries 1 to 255 from the first 255 triples; entry 0 stays 0.
Result<PaletteColours> ParseGradient(std::string_view bytes);

// The same from files. A file that cannot be opened or is too short gives an error naming it.
Result<ActPaletteRecord> LoadActPalette(const std::filesystem::path& file);
Result<RiffPaletteRecord> LoadRiffPalette(const std::filesystem::path& file);
Result<PaletteColours> LoadGradient(const std::filesystem::path& file);

// The 256 colours of a palette, entry for entry.
PaletteColours ColoursOf(const ActPaletteRecord& palette);
PaletteColours ColoursOf(const RiffPaletteRecord& palette);
