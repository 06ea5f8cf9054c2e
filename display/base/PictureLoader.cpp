#include "display/base/PictureLoader.h"

#include "common/FileUtil.h"

#include <FreeImage.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

} // namespace

Result<QImage> LoadPicture(const std::filesystem::path& file)
{
    const std::string name = file.string();
    // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
    // falsely (-Wrestrict) about a one-character literal copied into a string.
    const std::string shown = '"' + FromFsPath(file) + '"';
    // A pipe or a device in the picture's place would hold the reading (and the program) for good.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return Result<QImage>::Fail("The picture " + shown + " is not a file.");
    }
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.c_str(), 0);
    if (format == FIF_UNKNOWN) {
        format = FreeImage_GetFIFFromFilename(name.c_str());
    }
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) {
        return Result<QImage>::Fail("The picture " + shown + " is missing or of an unknown format.");
    }
    if (FreeImage_FIFSupportsNoPixels(format)) {
        BitmapPtr probe(FreeImage_Load(format, name.c_str(), FIF_LOAD_NOPIXELS));
        if (!probe) {
            return Result<QImage>::Fail("The picture " + shown + " cannot be read.");
        }
        const long long w = FreeImage_GetWidth(probe.get());
        const long long h = FreeImage_GetHeight(probe.get());
        if (w < 1 || h < 1 || w > MaxPictureSide || h > MaxPictureSide || w * h > MaxPicturePixels) {
            return Result<QImage>::Fail("The picture " + shown + " is too large.");
        }
    }
    BitmapPtr bitmap(FreeImage_Load(format, name.c_str(), 0));
    if (!bitmap) {
        return Result<QImage>::Fail("The picture " + shown + " cannot be read.");
    }
    const long long w = FreeImage_GetWidth(bitmap.get());
    const long long h = FreeImage_GetHeight(bitmap.get());
    if (w < 1 || h < 1 || w > MaxPictureSide || h > MaxPictureSide || w * h > MaxPicturePixels) {
        return Result<QImage>::Fail("The picture " + shown + " is too large.");
    }
    BitmapPtr rgba(FreeImage_ConvertTo32Bits(bitmap.get()));
    if (!rgba) {
        return Result<QImage>::Fail("The picture " + shown + " cannot be converted.");
    }
    // FreeImage keeps rows bottom-up in blue, green, red, alpha byte order, which is ARGB32 on a
    // little-endian machine.
    QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32);
    if (image.isNull()) {
        return Result<QImage>::Fail("The picture " + shown + " is too large.");
    }
    for (int y = 0; y < image.height(); ++y) {
        const BYTE* src = FreeImage_GetScanLine(rgba.get(), image.height() - 1 - y);
        std::memcpy(image.scanLine(y), src, static_cast<std::size_t>(w) * 4);
    }
    return image;
}
