/*
 * Converts an elevation colour table to and from the bytes of a colour file. Saving builds the
 * whole image in memory before the file is replaced; loading reads the whole file and then checks
 * header, count and length in that order before it takes a row. Writer and parser must keep the
 * same field order and widths.
 */
#include "display/theaters/ColourExport.h"

#include "common/AtomicFile.h"
#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "common/FileUtil.h"
#include "common/TextUtil.h"

namespace {

// A colour file of the largest table is 1578 bytes; anything much larger is not one.
constexpr std::uintmax_t MaxColourFileBytes = 64 * 1024;

// Colours stays empty, so a failed read never hands over part of a table.
ColourExportRead Failed(ColourExportError error, std::string message)
{
    ColourExportRead read;
    read.Error = error;
    read.Message = std::move(message);
    return read;
}

} // namespace

std::string ColourExportBytes(const ColourExport& colours)
{
    ByteWriter out;
    std::string header(ColorExportHeader);
    // Pads the 30 characters of the text with 10 blanks, so the sea colour starts at byte 40.
    header.resize(ColorExportHeaderBytes, ' ');
    out.Bytes(header);
    out.I32(colours.SeaColor);
    out.I32(static_cast<std::int32_t>(colours.Rows.Count()));
    for (const ElevationColor& row : colours.Rows) {
        out.I32(row.Color);
        out.I16(row.Elevation);
    }
    return out.Text();
}

ColourExportRead ParseColourExport(std::string_view bytes)
{
    ByteReader in(bytes);
    const std::string header = in.Bytes(ColorExportHeaderBytes);
    if (in.Failed() || TrimRight(header) != ColorExportHeader) {
        return Failed(ColourExportError::Header, {});
    }
    ColourExportRead read;
    read.Colours.SeaColor = in.I32();
    const std::int32_t count = in.I32();
    if (in.Failed()) {
        return Failed(ColourExportError::Damaged, "The colour file ends before its row count.");
    }
    if (count < 0 || static_cast<std::size_t>(count) > MaxElevationColors) {
        return Failed(ColourExportError::Damaged,
                      "The colour file names " + std::to_string(count) + " rows; a table holds 0 to 255.");
    }
    // Checked before the loop, which therefore reads its rows without testing for the end: 2 rows
    // need 12 more bytes.
    if (!in.CheckCount(static_cast<std::uint64_t>(count), ColorExportRowBytes, MaxElevationColors)) {
        return Failed(ColourExportError::Damaged,
                      "The colour file names " + std::to_string(count) + " rows but holds fewer.");
    }
    for (std::int32_t j = 0; j < count; ++j) {
        ElevationColor row;
        row.Color = in.I32();
        row.Elevation = in.I16();
        read.Colours.Rows.Add(row);
    }
    return read;
}

Status SaveColourExport(const std::filesystem::path& file, const ColourExport& colours)
{
    return WriteFileAtomic(file, ColourExportBytes(colours));
}

ColourExportRead LoadColourExport(const std::filesystem::path& file)
{
    // A failed read is reported as Unreadable with the reader's own message, apart from a file
    // whose content is wrong.
    Result<std::string> bytes = ReadWholeFile(file, MaxColourFileBytes);
    if (!bytes) {
        return Failed(ColourExportError::Unreadable, bytes.Error());
    }
    return ParseColourExport(*bytes);
}
