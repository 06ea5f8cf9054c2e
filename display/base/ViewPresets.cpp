#include "display/base/ViewPresets.h"

#include "common/AtomicFile.h"
#include "common/ByteReader.h"
#include "common/ByteWriter.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace {

constexpr std::string_view Header = "ViewShort File v3";
constexpr std::size_t HeaderSize = 100;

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
        presets[i] = {theaterSizeKm / 2 * TwipsPerPixel, theaterSizeKm / 2 * TwipsPerPixel, 1.0};
    }
    return presets;
}

ViewShortcutArray ParseViewShortcuts(std::string_view bytes, double theaterSizeKm)
{
    const ViewShortcutArray defaults = DefaultViewShortcuts(theaterSizeKm);
    ByteReader reader(bytes);
    const std::string header = reader.Bytes(HeaderSize);
    if (!reader.Ok() || TrimBlanks(header) != Header || !reader.Need(ViewShortFileSize - HeaderSize)) {
        return defaults;
    }
    ViewShortcutArray presets = defaults;
    for (std::size_t i = 1; i < presets.size(); ++i) {
        ViewShortcut p;
        p.CenterX = reader.F64();
        p.CenterY = reader.F64();
        p.Resolution = reader.F64();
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

ViewShortcutArray LoadViewShortcuts(const std::filesystem::path& file, double theaterSizeKm)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return DefaultViewShortcuts(theaterSizeKm);
    }
    std::string bytes(ViewShortFileSize, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return ParseViewShortcuts(bytes, theaterSizeKm);
}

Status SaveViewShortcuts(const std::filesystem::path& file, const ViewShortcutArray& presets)
{
    return WriteFileAtomic(file, SerializeViewShortcuts(presets));
}
