/*
 * Holds one FreeImage bitmap and carries it between picture files, an 8-bit palette form and Qt
 * images. Load checks the size given in the header before it decodes anything; LoadForTheater
 * builds on it to deliver a square picture of at most 256 colours, and Save encodes by the file's
 * name. Both reduce colours through ToPalette, which tries an exact palette first and a median cut
 * second. New bitmaps stay in a BitmapPtr, which frees them on early returns, until release()
 * hands them to a TheaterPicture, whose destructor unloads them.
 */
#include "display/theaters/TheaterPicture.h"

#include "common/AtomicFile.h"
#include "common/ByteReader.h"
#include "common/FileUtil.h"

#include <FreeImage.h>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

struct MemoryDeleter {
    void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};
using MemoryPtr = std::unique_ptr<FIMEMORY, MemoryDeleter>;

// The wide type takes the full unsigned 32-bit sizes of a DDS header without turning large ones
// negative.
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
    // A file shorter than count gives just the bytes it has, and one that cannot be opened gives
    // an empty string; the probes then see a reader that runs out of data.
    bytes.resize(in ? count : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

// A GIF's logical screen and its first image, whose size is what the library allocates.
bool ProbeGif(const std::filesystem::path& file, long long& w, long long& h)
{
    // Only the first 64 KiB are looked at: when extensions push the first image beyond that, the
    // probe fails and Load refuses the file.
    const std::string bytes = FileStart(file, 65536);
    ByteReader r(bytes);
    // The six bytes are the signature and version, such as "GIF89a"; the screen's width and height
    // follow.
    r.Skip(6);
    w = r.U16();
    h = r.U16();
    const std::uint8_t flags = r.U8();
    // The background colour index and the pixel aspect ratio.
    r.Skip(2);
    if ((flags & 0x80) != 0) {
        // A global colour table holds 2^(k+1) entries of three bytes, k being the low three bits
        // of the flags: k = 7 gives 3 << 8 = 768 bytes to pass over.
        r.Skip(3u << ((flags & 7) + 1));
    }
    // Extensions (0x21, label, sub-blocks ended by an empty one) come before the first image (0x2C).
    for (std::uint8_t introducer = r.U8(); r.Ok() && introducer == 0x21; introducer = r.U8()) {
        r.Skip(1);
        for (std::uint8_t length = r.U8(); r.Ok() && length != 0; length = r.U8()) {
            r.Skip(length);
        }
    }
    // The loop has already consumed the image's introducer byte; these four bytes are its left and
    // top position.
    r.Skip(4);
    const long long imageW = r.U16();
    const long long imageH = r.U16();
    // Running out of data anywhere above is caught here, before the sizes are used.
    if (r.Failed()) {
        return false;
    }
    // The image may exceed the screen it is declared in: a 100 x 100 screen with a 5000 x 10 image
    // counts as 5000 x 100.
    w = std::max(w, imageW);
    h = std::max(h, imageH);
    return true;
}

// A DDS header: "DDS ", the header size 124, then flags, height and width.
bool ProbeDds(const std::filesystem::path& file, long long& w, long long& h)
{
    const std::string bytes = FileStart(file, 20);
    ByteReader r(bytes);
    // The operands are evaluated left to right, so the magic is read before the header size;
    // swapping them would shift both reads.
    if (r.Bytes(4) != "DDS " || r.U32() != 124) {
        return false;
    }
    r.Skip(4);
    // The header stores height before width.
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
        // With this flag the library returns a bitmap that has its dimensions but no pixel data,
        // so a huge declared size costs no pixel memory.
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
    // Where Qt cannot tell the size, the probe fails and Load refuses the picture without trying
    // to decode it.
    if (!size.isValid()) {
        return false;
    }
    w = size.width();
    h = size.height();
    return true;
}

// A colour of the picture and the number of its pixels.
struct ColourUse {
    std::uint32_t Colour = 0; // 0xRRGGBB
    std::uint32_t Pixels = 0;
};

int Channel(std::uint32_t colour, int channel)
{
    // Channel 0 is red, 1 green and 2 blue, by shifts of 16, 8 and 0: for 0x336699, channel 1
    // gives 0x66 = 102.
    return static_cast<int>((colour >> (16 - 8 * channel)) & 0xFF);
}

// One box of the median cut: a run of the colour list.
struct ColourBox {
    // The run is half-open, Begin up to but not including End. The boxes together cover the colour
    // list without gaps or overlap, and none is empty.
    std::size_t Begin = 0;
    std::size_t End = 0;
    int WidestChannel = 0;
    // Highest minus lowest value in WidestChannel; 0 means that the box holds a single colour and
    // cannot be split.
    int Spread = 0;
};

// Finds the channel in which the box's colours differ most. With red from 10 to 50, green from 0
// to 200 and blue from 30 to 90, Spread is 200 and WidestChannel 1. On a tie the earlier channel
// wins.
void Measure(const std::vector<ColourUse>& colours, ColourBox& box)
{
    box.Spread = 0;
    for (int channel = 0; channel < 3; ++channel) {
        int low = 255;
        int high = 0;
        for (std::size_t i = box.Begin; i < box.End; ++i) {
            low = std::min(low, Channel(colours[i].Colour, channel));
            high = std::max(high, Channel(colours[i].Colour, channel));
        }
        if (high - low > box.Spread) {
            box.Spread = high - low;
            box.WidestChannel = channel;
        }
    }
}

// Reduces a picture of more than 8 bits per pixel to an 8-bit palette picture. A picture of at most 256
// colours keeps every one of them exactly; one of more is cut by the median of its colours (weighted by
// their pixels) into 256 boxes, each pixel taking its box's mean colour. (The library's own quantisers
// sort colours into a coarse 5-bit grid, which leaves a picture of many close colours only a few.)
BitmapPtr ToPalette(FIBITMAP* bitmap)
{
    BitmapPtr rgb(FreeImage_ConvertTo24Bits(bitmap));
    if (!rgb) {
        return nullptr;
    }
    // This quantiser is lossless: it returns null when the picture has more than 256 colours, and
    // only then does the median cut below take over.
    if (BitmapPtr exact{FreeImage_ColorQuantizeEx(rgb.get(), FIQ_LFPQUANT, 256, 0, nullptr)}) {
        return exact;
    }
    const unsigned w = FreeImage_GetWidth(rgb.get());
    const unsigned h = FreeImage_GetHeight(rgb.get());
    // The byte positions come from the library's constants because the order of the channels in
    // memory depends on the platform. The packed value is 0xRRGGBB, as Channel expects.
    const auto pixelColour = [](const BYTE* p) {
        return (std::uint32_t{p[FI_RGBA_RED]} << 16) | (std::uint32_t{p[FI_RGBA_GREEN]} << 8) | p[FI_RGBA_BLUE];
    };
    std::unordered_map<std::uint32_t, std::uint32_t> counts;
    for (unsigned y = 0; y < h; ++y) {
        const BYTE* line = FreeImage_GetScanLine(rgb.get(), static_cast<int>(y));
        for (unsigned x = 0; x < w; ++x) {
            ++counts[pixelColour(line + 3 * x)];
        }
    }
    std::vector<ColourUse> colours;
    colours.reserve(counts.size());
    for (const auto& [colour, pixels] : counts) {
        colours.push_back({colour, pixels});
    }
    // The hash map's order is unspecified; sorting gives the cut a fixed starting order for the
    // same set of colours.
    std::sort(colours.begin(), colours.end(),
              [](const ColourUse& a, const ColourUse& b) { return a.Colour < b.Colour; });

    std::vector<ColourBox> boxes{{0, colours.size(), 0, 0}};
    Measure(colours, boxes.front());
    // Each round splits one box into two, so the number of boxes grows by one up to the 256
    // entries of the palette. The box with the widest spread goes first, however few pixels it
    // covers.
    while (boxes.size() < 256) {
        const auto widest = std::max_element(
            boxes.begin(), boxes.end(), [](const ColourBox& a, const ColourBox& b) { return a.Spread < b.Spread; });
        if (widest->Spread == 0) {
            break; // every box holds one colour
        }
        ColourBox box = *widest;
        const auto begin = colours.begin() + static_cast<std::ptrdiff_t>(box.Begin);
        const auto end = colours.begin() + static_cast<std::ptrdiff_t>(box.End);
        // Only this box's run is reordered, so the ranges held by the other boxes stay valid.
        std::sort(begin, end, [channel = box.WidestChannel](const ColourUse& a, const ColourUse& b) {
            return Channel(a.Colour, channel) < Channel(b.Colour, channel);
        });
        std::uint64_t total = 0;
        for (auto it = begin; it != end; ++it) {
            total += it->Pixels;
        }
        // The weighted median, leaving at least one colour on each side.
        std::size_t cut = box.Begin + 1;
        // Colours move to the lower side until it holds half the pixels. For pixel counts 4, 3, 2,
        // 5 (total 14), below goes from 4 to 7 and the loop stops with two colours on each side. A
        // spread above 0 means at least two colours, so the first cut position always lies inside
        // the box.
        for (std::uint64_t below = begin->Pixels; cut + 1 < box.End && 2 * below < total; ++cut) {
            below += colours[cut].Pixels;
        }
        ColourBox upper{cut, box.End, 0, 0};
        box.End = cut;
        Measure(colours, box);
        Measure(colours, upper);
        *widest = box;
        // Appending can reallocate the vector and invalidate widest, so the lower half is written
        // back through it first.
        boxes.push_back(upper);
    }

    BitmapPtr out(FreeImage_Allocate(static_cast<int>(w), static_cast<int>(h), 8));
    if (!out) {
        return nullptr;
    }
    RGBQUAD* palette = FreeImage_GetPalette(out.get());
    // Maps each colour to its box's palette entry. The boxes cover the whole list, so the lookup
    // for each pixel below finds its colour.
    std::unordered_map<std::uint32_t, BYTE> index;
    index.reserve(colours.size());
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        std::array<std::uint64_t, 3> sums{};
        std::uint64_t pixels = 0;
        for (std::size_t i = boxes[b].Begin; i < boxes[b].End; ++i) {
            for (int channel = 0; channel < 3; ++channel) {
                // The products are formed in 64 bits, since a channel value times a large pixel
                // count can exceed 32.
                sums[static_cast<std::size_t>(channel)] +=
                    std::uint64_t{colours[i].Pixels} * static_cast<std::uint64_t>(Channel(colours[i].Colour, channel));
            }
            pixels += colours[i].Pixels;
            index[colours[i].Colour] = static_cast<BYTE>(b);
        }
        // Half the divisor is added to round to the nearest value: a sum of 10 over 4 pixels gives
        // (10 + 2) / 4 = 3. The divisor is not 0, because each box has a colour and each colour
        // was counted at least once.
        palette[b].rgbRed = static_cast<BYTE>((sums[0] + pixels / 2) / pixels);
        palette[b].rgbGreen = static_cast<BYTE>((sums[1] + pixels / 2) / pixels);
        palette[b].rgbBlue = static_cast<BYTE>((sums[2] + pixels / 2) / pixels);
    }
    // Both bitmaps use the library's row order, so equal row numbers match and nothing is flipped.
    for (unsigned y = 0; y < h; ++y) {
        const BYTE* from = FreeImage_GetScanLine(rgb.get(), static_cast<int>(y));
        BYTE* to = FreeImage_GetScanLine(out.get(), static_cast<int>(y));
        for (unsigned x = 0; x < w; ++x) {
            to[x] = index[pixelColour(from + 3 * x)];
        }
    }
    return out;
}

} // namespace

TheaterPicture::TheaterPicture() = default;

TheaterPicture::~TheaterPicture()
{
    Reset(nullptr);
}

// The source is left with null, so just one of the two objects unloads the bitmap.
TheaterPicture::TheaterPicture(TheaterPicture&& other) noexcept : bitmap_(std::exchange(other.bitmap_, nullptr)) {}

TheaterPicture& TheaterPicture::operator=(TheaterPicture&& other) noexcept
{
    if (this != &other) {
        Reset(std::exchange(other.bitmap_, nullptr));
    }
    return *this;
}

// Takes ownership of bitmap and unloads the one held before. The new bitmap must be a different
// one from the one held, which would be freed and then kept.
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
    // A new bitmap starts zeroed, which is black. The palette form starts at 24 bits because the
    // quantiser called below reads true colour pixels.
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
    const std::string shown = FromFsPath(file.filename());
    // The format is taken from the file's leading bytes and not from its extension, so a picture
    // under the wrong extension still loads. Save goes by the name instead.
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.c_str(), 0);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) {
        return Result<TheaterPicture>::Fail("The picture " + shown + " is missing or of an unknown format.");
    }
    long long w = 0;
    long long h = 0;
    // The size is checked before the full load because decoding allocates memory for whatever size
    // the header declares.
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
    const std::string shown = FromFsPath(file.filename());
    if (picture.BitsPerPixel() > 8) {
        BitmapPtr reduced = ToPalette(picture.bitmap_);
        if (!reduced) {
            return Result<TheaterPicture>::Fail("The picture " + shown + " cannot be reduced to 256 colours.");
        }
        // ToPalette built a separate bitmap, so the true colour one can be unloaded here.
        picture.Reset(reduced.release());
    }
    const int w = picture.Width();
    const int h = picture.Height();
    if (w != h) {
        const int side = w > h ? w : h;
        // The shorter side is stretched, not padded: 1024 x 768 becomes 1024 x 1024.
        BitmapPtr square(FreeImage_Rescale(picture.bitmap_, side, side, FILTER_BICUBIC));
        if (!square) {
            return Result<TheaterPicture>::Fail("The picture " + shown + " cannot be made square.");
        }
        // Stretching a palette picture blends its colours into true colour: reduce it again so that the
        // stored picture keeps at most 256 colours.
        if (FreeImage_GetBPP(square.get()) > 8) {
            // ToPalette has finished reading the stretched bitmap before the assignment frees it.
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
    // The conversion gives four bytes per pixel whatever the stored depth, so one row copy below
    // serves all pictures.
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
        // Rows are taken in reverse: with h = 768, image row 0 comes from library row 767. At 32
        // bits a row is exactly w * 4 bytes on both sides, without padding.
        std::memcpy(image.scanLine(y), FreeImage_GetScanLine(rgba.get(), h - 1 - y), static_cast<std::size_t>(w) * 4);
    }
    return image;
}

Status TheaterPicture::Save(const std::filesystem::path& file) const
{
    const std::string shown = FromFsPath(file.filename());
    if (bitmap_ == nullptr) {
        return Status::Fail("There is no picture to write to " + shown + ".");
    }
    // The bytes match the name: a "demo.png" stays PNG data.
    const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(file.string().c_str());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(format)) {
        return Status::Fail("The picture " + shown + " cannot be written in the format its name gives.");
    }
    // Owns a converted copy when one is needed; source points either to it or to bitmap_. The held
    // picture itself is never changed by saving.
    BitmapPtr converted;
    FIBITMAP* source = bitmap_;
    if (format == FIF_GIF) {
        // GIF holds at most 8 bits per pixel; pictures already within that are written with their
        // own palette.
        if (FreeImage_GetBPP(bitmap_) > 8) {
            converted = ToPalette(bitmap_);
            if (!converted) {
                return Status::Fail("The picture for " + shown + " cannot be reduced to 256 colours.");
            }
            source = converted.get();
        }
    } else if (!FreeImage_FIFSupportsExportBPP(format, static_cast<int>(FreeImage_GetBPP(bitmap_)))) {
        // 24 bits is the fallback for a depth the format cannot store: a 32-bit picture saved as
        // JPEG takes this way and loses its alpha.
        converted.reset(FreeImage_ConvertTo24Bits(bitmap_));
        if (!converted || !FreeImage_FIFSupportsExportBPP(format, 24)) {
            return Status::Fail("The picture " + shown + " cannot be written in the format its name gives.");
        }
        source = converted.get();
    }
    MemoryPtr memory(FreeImage_OpenMemory(nullptr, 0));
    // Encoding goes to memory first, so a failure here leaves an existing file at the target
    // untouched.
    if (!memory || !FreeImage_SaveToMemory(format, source, memory.get(), 0)) {
        return Status::Fail("The picture " + shown + " cannot be encoded.");
    }
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!FreeImage_AcquireMemory(memory.get(), &data, &size) || data == nullptr) {
        return Status::Fail("The picture " + shown + " cannot be encoded.");
    }
    // The view points into the buffer owned by memory, which must therefore stay open until the
    // write has returned.
    return WriteFileAtomic(file, std::string_view(reinterpret_cast<const char*>(data), size));
}
