// The colour file (".cxp") in which the theater import keeps an elevation colour table: a 40-byte header
// text padded with blanks, the sea colour, the row count N and N rows of colour (32-bit) and elevation
// (16-bit), little-endian; 48 + 6 N bytes.
#pragma once

#include "common/Colour.h"
#include "common/OneBasedList.h"
#include "common/Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

inline constexpr std::string_view ColorExportHeader = "Color Export File (Kestrav) v2";
inline constexpr std::size_t ColorExportHeaderBytes = 40;
inline constexpr std::size_t ColorExportRowBytes = 6;
// The picture's palette has room for the sea and 255 land colours.
inline constexpr std::size_t MaxElevationColors = 255;

struct ColourExport {
    std::int32_t SeaColor = 0;
    OneBasedList<ElevationColor> Rows;
    bool operator==(const ColourExport&) const = default;
};

// The file's bytes, the rows in the table's order.
std::string ColourExportBytes(const ColourExport& colours);

enum class ColourExportError {
    None,
    Header,  // not a colour file: the header text differs
    Damaged, // the header is right, but the count or the length is not
    Unreadable,
};

struct ColourExportRead {
    ColourExportError Error = ColourExportError::None;
    std::string Message; // for Damaged and Unreadable
    ColourExport Colours;
};

// Accepts the bytes when the first 40, with trailing blanks removed, equal the header text exactly and
// the count lies within 0..255 and the file holds its rows.
ColourExportRead ParseColourExport(std::string_view bytes);

// Replaces file atomically; the old file stays when anything fails.
Status SaveColourExport(const std::filesystem::path& file, const ColourExport& colours);
ColourExportRead LoadColourExport(const std::filesystem::path& file);
