#include "display/theaters/TheaterPicture.h"

#include "common/AtomicFile.h"
#include "common/ByteReader.h"

#include <FreeImage.h>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

namespace {

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

struct MemoryDeleter {
    void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};
using MemoryPtr = std::unique_ptr<FIMEMORY, MemoryDeleter>;

bool SideFits(long long w, long long h)
{
    return w >= 1 && h >= 1 && w <= MaxTheaterPictureSide && h <= MaxTheaterPictureSide;
}

// The first bytes of a file (a header to probe).
std::string FileStart(const std::filesystem::path& file, std::size_t count)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(in ? count : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

// A GIF's logical screen and its first image, whose size is what the library allocates.
bool ProbeGif(const std::filesystem::path& file, long long& w, long long& h)
{
    const std::string bytes = FileStart(file, 65536);
    ByteReader r(bytes);
    r.Skip(6);
    w = r.U16();
    h = r.U16();
    const std::uint8_t flags = r.U8();
    r.Skip(2);
    if ((flags & 0x80) != 0) {
        r.Skip(3u << ((flags & 7) + 1));
    }
    // Extensions (0x21, label, sub-blocks ended by an empty one) come before the first image (0x2C).
    for (std::uint8_t introducer = r.U8(); r.Ok() && introducer == 0x21; introducer = r.U8()) {
        r.Skip(1);
        for (std::uint8_t length = r.U8(); r.Ok() && length != 0; length = r.U8()) {
            r.Skip(length);
        }
    }
    r.Skip(4);
    const long long imageW = r.U16();
    const long long imageH = r.U16();
    if (r.Failed()) {
        return false;
    }
    w = std::max(w, imageW);
    h = std::max(h, imageH);
    return true;
}

// A DDS header: "DDS ", the header size 124, then flags, height and width.
bool ProbeDds(const std::filesystem::path& file, long long& w, long long& h)
{
    const std::string bytes = FileStart(file, 20);
    ByteReader r(bytes);
    if (r.Bytes(4) != "DDS " || r.U32() != 124) {
        return false;
    }
    r.Skip(4);
    h = r.U32();
    w = r.U32();
    return r.Ok();
}

// The picture's size from its header only: through the image library where it can read a header alone,
// by our own reading of the GIF and DDS headers, else through Qt's reader, which reads only the header.
bool ProbeSize(FREE_IMAGE_FORMAT format, const std::filesystem::path& file, long long& w, long long& h)
{
    if (format == FIF_GIF) {
        return ProbeGif(file, w, h);
    }
    if (format == FIF_DDS) {
        return ProbeDds(file, w, h);
    }
    if (FreeImage_FIFSupportsNoPixels(format)) {
        BitmapPtr probe(FreeImage_Load(format, file.string().c_str(), FIF_LOAD_NOPIXELS));
        if (!probe) {
            return false;
        }
        w = FreeImage_GetWidth(probe.get());
        h = FreeImage_GetHeight(probe.get());
        return true;
    }
    QImageReader reader(QString::fromStdString(file.string()));
    const QSize size = reader.size();
    if (!size.isValid()) {
        return false;
    }
    w = size.width();
    h = size.height();
    return true;
}

// Reduces a picture of more than 8 bits per pixel to an 8-bit palette picture with the Wu quantiser.
BitmapPtr ToPalette(FIBITMAP* bitmap)
{
    BitmapPtr rgb(FreeImage_ConvertTo24Bits(bitmap));
    if (!rgb) {
        return nullptr;
    }
    return BitmapPtr(FreeImage_ColorQuantize(rgb.get(), FIQ_WUQUANT));
}

} // namespace

TheaterPicture::TheaterPicture() = default;

TheaterPicture::~TheaterPicture()
{
    Reset(nullptr);
}

TheaterPicture::TheaterPicture(TheaterPicture&& other) noexcept : bitmap_(std::exchange(other.bitmap_, nullptr)) {}

TheaterPicture& TheaterPicture::operator=(TheaterPicture&& other) noexcept
{
    if (this != &other) {
        Reset(std::exchange(other.bitmap_, nullptr));
    }
    return *this;
}

void TheaterPicture::Reset(FIBITMAP* bitmap)
{
    if (bitmap_ != nullptr) {
        FreeImage_Unload(bitmap_);
    }
    bitmap_ = bitmap;
}

int TheaterPicture::Width() const
{
    return bitmap_ != nullptr ? static_cast<int>(FreeImage_GetWidth(bitmap_)) : 0;
}

int TheaterPicture::Height() const
{
    return bitmap_ != nullptr ? static_cast<int>(FreeImage_GetHeight(bitmap_)) : 0;
}

int TheaterPicture::BitsPerPixel() const
{
    return bitmap_ != nullptr ? static_cast<int>(FreeImage_GetBPP(bitmap_)) : 0;
}

Result<TheaterPicture> TheaterPicture::Black(int side, bool palette)
{
    if (!SideFits(side, side)) {
        return Result<TheaterPicture>::Fail("The picture size " + std::to_string(side) + " is not allowed.");
    }
    BitmapPtr black(FreeImage_Allocate(side, side, palette ? 24 : 32));
    if (!black) {
        return Result<TheaterPicture>::Fail("There is not enough memory for the picture.");
    }
    if (!palette) {
        return TheaterPicture(black.release());
    }
    BitmapPtr reduced(FreeImage_ColorQuantize(black.get(), FIQ_WUQUANT));
    if (!reduced) {
        return Result<TheaterPicture>::Fail("The picture cannot be reduced to 256 colours.");
    }
    return TheaterPicture(reduced.release());
}

Result<TheaterPicture> TheaterPicture::Load(const std::filesystem::path& file)
{
    const std::string name = file.string();
    const std::string shown = file.filename().string();
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.c_str(), 0);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) {
        return Result<TheaterPicture>::Fail("The picture " + shown + " is missing or of an unknown format.");
    }
    long long w = 0;
    long long h = 0;
    if (!ProbeSize(format, file, w, h)) {
        return Result<TheaterPicture>::Fail("The size of the picture " + shown + " cannot be read.");
    }
    if (!SideFits(w, h)) {
        return Result<TheaterPicture>::Fail("The picture " + shown + " is too large (at most " +
                                            std::to_string(MaxTheaterPictureSide) + " pixels a side).");
    }
    BitmapPtr bitmap(FreeImage_Load(format, name.c_str(), 0));
    if (!bitmap) {
        return Result<TheaterPicture>::Fail("The picture " + shown + " cannot be read.");
    }
    // The header may have lied: the decoded size is checked as well.
    if (!SideFits(FreeImage_GetWidth(bitmap.get()), FreeImage_GetHeight(bitmap.get()))) {
        return Result<TheaterPicture>::Fail("The picture " + shown + " is too large.");
    }
    return TheaterPicture(bitmap.release());
}

Result<TheaterPicture> TheaterPicture::LoadForTheater(const std::filesystem::path& file)
{
    Result<TheaterPicture> loaded = Load(file);
    if (!loaded) {
        return loaded;
    }
    TheaterPicture picture = std::move(loaded.Value());
    const std::string shown = file.filename().string();
    if (picture.BitsPerPixel() > 8) {
        BitmapPtr reduced = ToPalette(picture.bitmap_);
        if (!reduced) {
            return Result<TheaterPicture>::Fail("The picture " + shown + " cannot be reduced to 256 colours.");
        }
        picture.Reset(reduced.release());
    }
    const int w = picture.Width();
    const int h = picture.Height();
    if (w != h) {
        const int side = w > h ? w : h;
        BitmapPtr square(FreeImage_Rescale(picture.bitmap_, side, side, FILTER_BICUBIC));
        if (!square) {
            return Result<TheaterPicture>::Fail("The picture " + shown + " cannot be made square.");
        }
        // Stretching a palette picture blends its colours into true colour: reduce it again so that the
        // stored picture keeps at most 256 colours.
        if (FreeImage_GetBPP(square.get()) > 8) {
            square = ToPalette(square.get());
            if (!square) {
                return Result<TheaterPicture>::Fail("The picture " + shown + " cannot be reduced to 256 colours.");
            }
        }
        picture.Reset(square.release());
    }
    return picture;
}

QImage TheaterPicture::ToImage() const
{
    if (bitmap_ == nullptr) {
        return {};
    }
    BitmapPtr rgba(FreeImage_ConvertTo32Bits(bitmap_));
    if (!rgba) {
        return {};
    }
    const int w = Width();
    const int h = Height();
    // The library keeps rows bottom-up in blue, green, red, alpha byte order: ARGB32 on a little-endian
    // machine. Palette pictures carry no alpha, so the pixels are made opaque.
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    for (int y = 0; y < h; ++y) {
        std::memcpy(image.scanLine(y), FreeImage_GetScanLine(rgba.get(), h - 1 - y), static_cast<std::size_t>(w) * 4);
    }
    return image;
}

Status TheaterPicture::SaveGif(const std::filesystem::path& file) const
{
    const std::string shown = file.filename().string();
    if (bitmap_ == nullptr) {
        return Status::Fail("There is no picture to write to " + shown + ".");
    }
    BitmapPtr reduced;
    FIBITMAP* source = bitmap_;
    if (FreeImage_GetBPP(bitmap_) > 8) {
        reduced = ToPalette(bitmap_);
        if (!reduced) {
            return Status::Fail("The picture for " + shown + " cannot be reduced to 256 colours.");
        }
        source = reduced.get();
    }
    MemoryPtr memory(FreeImage_OpenMemory(nullptr, 0));
    if (!memory || !FreeImage_SaveToMemory(FIF_GIF, source, memory.get(), 0)) {
        return Status::Fail("The picture " + shown + " cannot be encoded as GIF.");
    }
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(memory.get(), &data, &size) || data == nullptr) {
        return Status::Fail("The picture " + shown + " cannot be encoded as GIF.");
    }
    return WriteFileAtomic(file, std::string_view(reinterpret_cast<const char*>(data), size));
}
