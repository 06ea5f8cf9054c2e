/*
 * Reads, checks and writes a theater's view presets: a blank-padded header, then three doubles per
 * preset. A read starts from the defaults, which a missing or unreadable file leaves in place.
 * Otherwise the same bytes go through the parser, which keeps what it can use, and the fault
 * check, which words what is wrong. Array slot 0 is never stored, so presets count from 1.
 */
#include "display/base/ViewPresets.h"

#include "common/AtomicFile.h"
#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "common/FileUtil.h"

#include <cmath>
#include <system_error>

namespace {

constexpr std::string_view Header = "ViewShort File v3";
constexpr std::size_t HeaderSize = 100;
// A presets file larger than this is not read (nor saved over).
constexpr std::uintmax_t MaxViewShortReadBytes = 1024 * 1024;

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

ViewShortcutArray DefaultViewShortcuts(double theaterSizeKm)
{
    ViewShortcutArray presets{};
    for (std::size_t i = 1; i < presets.size(); ++i) {
        // Half the theater's size on both axes, in twips: 1000 km gives 500 * TwipsPerPixel.
        presets[i] = {theaterSizeKm / 2 * TwipsPerPixel, theaterSizeKm / 2 * TwipsPerPixel, 1.0};
    }
    return presets;
}

ViewShortcutArray ParseViewShortcuts(std::string_view bytes, double theaterSizeKm)
{
    const ViewShortcutArray defaults = DefaultViewShortcuts(theaterSizeKm);
    ByteReader reader(bytes);
    const std::string header = reader.Bytes(HeaderSize);
    // The remaining length is checked before the loop, so a file cut short gives all the defaults,
    // not a half-read set.
    if (!reader.Ok() || TrimBlanks(header) != Header || !reader.Need(ViewShortFileSize - HeaderSize)) {
        return defaults;
    }
    ViewShortcutArray presets = defaults;
    for (std::size_t i = 1; i < presets.size(); ++i) {
        ViewShortcut p;
        p.CenterX = reader.F64();
        p.CenterY = reader.F64();
        p.Resolution = reader.F64();
        // Each preset stands or falls alone: if the second has a zoom of 0, it keeps its default
        // while the first and third still load.
        if (std::isfinite(p.CenterX) && std::isfinite(p.CenterY) && std::isfinite(p.Resolution) && p.Resolution > 0) {
            presets[i] = p;
        }
    }
    return presets;
}

std::string SerializeViewShortcuts(const ViewShortcutArray& presets)
{
    ByteWriter writer;
    std::string header(Header);
    header.resize(HeaderSize, ' ');
    writer.Bytes(header);
    for (std::size_t i = 1; i < presets.size(); ++i) {
        writer.F64(presets[i].CenterX);
        writer.F64(presets[i].CenterY);
        writer.F64(presets[i].Resolution);
    }
    return writer.Text();
}

std::string ViewShortcutsFault(std::string_view bytes)
{
    // The exact size is tested first, so the reads below cannot run past the end.
    if (bytes.size() != ViewShortFileSize) {
        return "it holds " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(ViewShortFileSize);
    }
    ByteReader reader(bytes);
    if (TrimBlanks(reader.Bytes(HeaderSize)) != Header) {
        return "it does not start with \"" + std::string(Header) + "\"";
    }
    for (int i = 1; i <= 3; ++i) {
        const double x = reader.F64();
        const double y = reader.F64();
        const double zoom = reader.F64();
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(zoom) || !(zoom > 0)) {
            return "its view " + std::to_string(i) + " is not a place and a zoom";
        }
    }
    return {};
}

ViewShortcutsRead ReadViewShortcuts(const std::filesystem::path& file, double theaterSizeKm)
{
    ViewShortcutsRead read{DefaultViewShortcuts(theaterSizeKm), {}, {}};
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone is not taken for a
    // missing file.
    if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found) {
        return read;
    }
    // Read whole and only when it is a file: opening a pipe of that name would wait for a writer.
    const Result<std::string> bytes = ReadWholeFile(file, MaxViewShortReadBytes);
    if (!bytes) {
        read.Error = bytes.Error();
        return read;
    }
    read.Presets = ParseViewShortcuts(*bytes, theaterSizeKm);
    // A fault does not discard the presets: both are returned, and the usable views stay in force.
    read.Fault = ViewShortcutsFault(*bytes);
    return read;
}

ViewShortcutArray LoadViewShortcuts(const std::filesystem::path& file, double theaterSizeKm)
{
    // Drops Error and Fault, so the caller cannot tell a missing file from an unreadable one.
    return ReadViewShortcuts(file, theaterSizeKm).Presets;
}

Status SaveViewShortcuts(const std::filesystem::path& file, const ViewShortcutArray& presets)
{
    return WriteFileAtomic(file, SerializeViewShortcuts(presets));
}
