/*
 * Turns a simulator theater into a display theater. PrepareImportSource resolves an index into
 * paths and a checked size; ImportTheater then reads the terrain posts, sorts them into elevation
 * bands, encodes these as a GIF and writes the picture and the elevation data. Each step that can
 * fail on bad input runs before the first file is written, and the settings change last, so an
 * error needs at most one file removed. Progress travels from the C library to the caller's
 * function through a file-level pointer that is set only around the terrain calls.
 */
#include "display/theaters/TheaterImport.h"

#include "common/AtomicFile.h"
#include "common/ByteWriter.h"
#include "common/FileUtil.h"
#include "display/base/TheaterFiles.h"
#include "display/theaters/LibraryPath.h"
#include "display/theaters/TheaterEditing.h"
#include "simdata/molvy.h"

#include <FreeImage.h>

#include <charconv>
#include <memory>
#include <vector>

namespace {

// The terrain functions take a plain C callback without a user pointer, so the progress function of the
// call in flight is reached through this pointer. It is set only during one import on the one thread.
const ImportProgress* activeProgress = nullptr;

void ProgressThunk(std::int32_t done, std::int32_t total)
{
    // The function behind the pointer may be empty, as ImportTheater's default argument is, and
    // calling an empty std::function throws, so both are tested.
    if (activeProgress != nullptr && *activeProgress) {
        (*activeProgress)(ImportProgressPercent(done, total));
    }
}

// Clears the pointer on each way out of the block, including the early return after a failed
// terrain read. It keeps the address and not a copy, so the function must outlive the scope, and
// scopes must not nest: the inner one would leave null behind.
class ProgressScope {
public:
    explicit ProgressScope(const ImportProgress& progress) { activeProgress = &progress; }
    ~ProgressScope() { activeProgress = nullptr; }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
};

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

struct MemoryDeleter {
    void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};
using MemoryPtr = std::unique_ptr<FIMEMORY, MemoryDeleter>;

Result<std::filesystem::path> RequireFile(const TheaterImportSource& source, const std::string& simPath)
{
    std::filesystem::path found = FindSourceFile(source, simPath);
    if (found.empty()) {
        return Result<std::filesystem::path>::Fail("The simulator file " + source.BaseDir + simPath +
                                                   " was not found.");
    }
    return found;
}

// The library writes no band when it cannot read the texture set file and reports nothing. One block of
// land posts at 1 ft with the single limit 0 gets band 1 from a readable file and stays 0 otherwise.
bool TextureSetReadable(const std::string& texturePath)
{
    // One block is 16 x 16 = 256 posts, the smallest size CheckTheaterSize accepts, which keeps
    // this trial cheap beside the real run.
    std::vector<TerrainPost> posts(TerrainBlockPosts * TerrainBlockPosts);
    for (TerrainPost& post : posts) {
        post.Elevation = 1;
    }
    std::vector<std::uint8_t> bands(posts.size(), 0);
    const std::int16_t limit = 0;
    MakeElvPicC(TerrainBlockPosts, posts.data(), bands.data(), &limit, 1, nullptr, texturePath.c_str());
    return bands[0] == 1;
}

// The n x n picture of the bands: scan line r (the library's row 0 at the bottom) holds post row r.
Result<std::string> GifOfBands(std::int32_t n, const std::vector<std::uint8_t>& bands,
                               const std::vector<std::int32_t>& palette)
{
    BitmapPtr bitmap(FreeImage_Allocate(n, n, 8));
    if (!bitmap) {
        return Result<std::string>::Fail("The picture cannot be made: not enough memory.");
    }
    RGBQUAD* entries = FreeImage_GetPalette(bitmap.get());
    // All 256 entries are written; those past the end of the given palette become black.
    for (std::size_t e = 0; e < 256; ++e) {
        std::uint8_t red = 0;
        std::uint8_t green = 0;
        std::uint8_t blue = 0;
        if (e < palette.size()) {
            ColorToRgb(palette[e], red, green, blue);
        }
        entries[e].rgbRed = red;
        entries[e].rgbGreen = green;
        entries[e].rgbBlue = blue;
        entries[e].rgbReserved = 0;
    }
    const auto side = static_cast<std::size_t>(n);
    for (std::size_t r = 0; r < side; ++r) {
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), static_cast<int>(r));
        for (std::size_t c = 0; c < side; ++c) {
            // Bands are stored row after row: with n = 16, post row 1, column 2 is bands[18] and
            // becomes pixel 2 of the second line from the bottom.
            line[c] = bands[side * r + c];
        }
    }
    MemoryPtr memory(FreeImage_OpenMemory(nullptr, 0));
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!memory || !FreeImage_SaveToMemory(FIF_GIF, bitmap.get(), memory.get(), 0) ||
        !FreeImage_AcquireMemory(memory.get(), &data, &size) || data == nullptr) {
        return Result<std::string>::Fail("The picture cannot be encoded as GIF.");
    }
    // The acquired bytes belong to the memory stream, which closes on return, so they are copied
    // into the string here.
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace

Result<std::int32_t> CheckTheaterSize(std::string_view sizeText)
{
    // 64 bits let a number too large for the result, such as "5000000000", still parse and get the
    // message about the allowed range.
    std::int64_t value = 0;
    const char* end = sizeText.data() + sizeText.size();
    const auto [stop, error] = std::from_chars(sizeText.data(), end, value);
    // from_chars skips no blanks and takes no plus sign, and stop must reach the end: "1024"
    // passes, while "1024 ", "+1024" and "1024x" fail.
    if (sizeText.empty() || error != std::errc() || stop != end) {
        return Result<std::int32_t>::Fail("The theater's size is not known: its theater.map is missing or damaged.");
    }
    // "1024" is 64 blocks and passes; "1000" leaves a remainder of 8 and "4112" is a whole 257
    // blocks but above 4096, so both are refused.
    if (value <= 0 || value % TerrainBlockPosts != 0 || value > MaxImportTheaterSize) {
        return Result<std::int32_t>::Fail("The theater's size of " + std::string(sizeText) +
                                          " posts cannot be imported: it must be a multiple of 16 from 16 to " +
                                          std::to_string(MaxImportTheaterSize) + ".");
    }
    return static_cast<std::int32_t>(value);
}

TheaterImportSource PrepareImportSource(const SimInstall& bms, const SimPaths& paths, std::int32_t theaterIndex)
{
    TheaterImportSource source;
    source.TheaterIndex = theaterIndex;
    source.Files = paths;
    // The test against 1 comes first, so a negative index never reaches the unsigned cast. On this
    // return BaseDir is still empty, which makes FindSourceFile find nothing.
    if (theaterIndex < 1 || static_cast<std::size_t>(theaterIndex) > bms.Theaters.Count()) {
        source.SizeError = "The simulator theater " + std::to_string(theaterIndex) + " does not exist.";
        return source;
    }
    const SimTheaterDef& theater = bms.Theaters[static_cast<std::size_t>(theaterIndex)];
    source.BaseDir = bms.BaseDir;
    const std::string data = "Data\\";
    source.CampaignPath = data + theater.CampaignDir + "\\te_new.tac";
    source.L2Path = data + theater.TerrainDir + "\\terrain\\theater.L2";
    source.MapHeaderPath = data + theater.TerrainDir + "\\terrain\\theater.map";
    source.O2Path = data + theater.TerrainDir + "\\terrain\\theater.O2";
    source.TexturePath = data + theater.TerrainDir + "\\texture\\texture.bin";
    source.TheaterName = theater.Name;
    // An unusable size does not stop the preparation: the paths are already filled in, TheaterSize
    // stays 0, and ImportTheater later returns the text kept in SizeError.
    Result<std::int32_t> size = CheckTheaterSize(theater.SizeText);
    if (size) {
        source.TheaterSize = *size;
    } else {
        source.SizeError = size.Error();
    }
    return source;
}

std::filesystem::path FindSourceFile(const TheaterImportSource& source, std::string_view simPath)
{
    // BaseDir and simPath are joined as they are, with no separator added between them.
    return source.BaseDir.empty() ? std::filesystem::path()
                                  : source.Files.FindFile(source.BaseDir + std::string(simPath));
}

std::int16_t SourceMaxHeight(const TheaterImportSource& source)
{
    const std::filesystem::path l2 = FindSourceFile(source, source.L2Path);
    const std::filesystem::path o2 = FindSourceFile(source, source.O2Path);
    if (l2.empty() || o2.empty() || source.TheaterSize <= 0) {
        return 0;
    }
    return GetMaxHeightC(LibraryPath(l2).c_str(), LibraryPath(o2).c_str(), source.TheaterSize);
}

float ImportProgressPercent(std::int32_t done, std::int32_t total)
{
    // The library reports block rows while total counts posts: with total 1024 there are 64 rows,
    // so done 16 gives 25 percent. A total of 0 gives 0 instead of a division by zero.
    const float rows = static_cast<float>(total) / 16.0F;
    return rows > 0.0F ? static_cast<float>(done) / rows * 100.0F : 0.0F;
}

Result<std::size_t> ImportTheater(const TheaterImportSource& source, const BandColours& colours,
                                  const std::filesystem::path& appPath, SettingsRecord& settings,
                                  const ImportProgress& progress)
{
    using Fail = Result<std::size_t>;
    if (source.TheaterSize <= 0) {
        return Fail::Fail(source.SizeError.empty() ? "The theater's size is not known." : source.SizeError);
    }
    // Band numbers index the palette, and n limits separate n + 1 bands: 3 limits need 4 colours,
    // for bands 0 to 3.
    if (colours.Limits.empty() || colours.Limits.size() > MaxElevationColors ||
        colours.Palette.size() != colours.Limits.size() + 1) {
        return Fail::Fail("The picture needs from 1 to 255 elevation colours.");
    }
    const std::int32_t n = source.TheaterSize;

    Result<std::filesystem::path> mapHeader = RequireFile(source, source.MapHeaderPath);
    Result<std::filesystem::path> l2 = RequireFile(source, source.L2Path);
    Result<std::filesystem::path> o2 = RequireFile(source, source.O2Path);
    Result<std::filesystem::path> texture = RequireFile(source, source.TexturePath);
    // Pointers are listed because an initializer list of the results themselves would copy them.
    // When several files are missing, the first in this order gives the message.
    for (const auto* file : {&mapHeader, &l2, &o2, &texture}) {
        if (!*file) {
            return Fail::Fail(file->Error());
        }
    }
    Result<MapFileOrigin> origin = ReadMapFileOrigin(*mapHeader);
    if (!origin) {
        return Fail::Fail(origin.Error());
    }
    const std::string texturePath = LibraryPath(*texture);
    // MakeElvPicC below gives no sign of an unreadable texture set, so without this trial the
    // import would go on with a picture of band 0 only.
    if (!TextureSetReadable(texturePath)) {
        return Fail::Fail("The simulator file " + source.BaseDir + source.TexturePath + " cannot be read.");
    }

    // At the largest accepted size this is 4096 x 4096 = 16,777,216 posts; posts and bands share
    // the same index.
    const auto count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    std::vector<TerrainPost> posts(count);
    std::vector<std::uint8_t> bands(count, 0);
    {
        // The block ends the scope right after the two library calls. Each call counts its own
        // rows, so the caller gets two separate runs of percentages and not one combined figure.
        ProgressScope scope(progress);
        if (ReadLFileC(LibraryPath(*l2).c_str(), LibraryPath(*o2).c_str(), n, posts.data(), &ProgressThunk) == 0) {
            return Fail::Fail("The terrain of " + source.TheaterName + " cannot be read from " + source.BaseDir +
                              source.L2Path + " and theater.O2.");
        }
        MakeElvPicC(n, posts.data(), bands.data(), colours.Limits.data(),
                    static_cast<std::int32_t>(colours.Limits.size()), &ProgressThunk, texturePath.c_str());
    }

    ByteWriter elevations;
    for (const TerrainPost& post : posts) {
        elevations.I16(post.Elevation);
    }
    // Encoding happens in memory before a name is chosen or a file written, so a failure here
    // leaves the disk as it was.
    Result<std::string> gif = GifOfBands(n, bands, colours.Palette);
    if (!gif) {
        return Fail::Fail(gif.Error());
    }

    const NewTheaterNames names = UniqueTheaterNames(appPath, settings, source.TheaterName);
    const std::filesystem::path folder = TheaterFiles::Folder(appPath);
    std::error_code ec;
    // The error code is not examined: a folder that could not be made shows up as a failed write
    // just below.
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path picturePath = folder / ToFsPath(names.Picture);
    const std::filesystem::path elevationPath = folder / ToFsPath(names.Name + "_Elevation.dat");
    if (Status saved = WriteFileAtomic(picturePath, *gif); !saved) {
        return Fail::Fail(saved.Error());
    }
    // The picture is already on disk at this point, so a failure here has to take it away again.
    if (Status saved = WriteFileAtomic(elevationPath, elevations.Text()); !saved) {
        // Where the gate refuses the removal too, the picture stays and a retry picks another name.
        static_cast<void>(RemoveFile(picturePath));
        return Fail::Fail(saved.Error());
    }

    std::int16_t bullX = 0;
    std::int16_t bullY = 0;
    const std::filesystem::path campaign = FindSourceFile(source, source.CampaignPath);
    // Unlike the four terrain files, the campaign file is optional: without it the bullseye is
    // stored at 0, 0 and the import still succeeds.
    if (!campaign.empty()) {
        GetBullseyeFromTac(LibraryPath(campaign).c_str(), &bullX, &bullY);
    }

    TheaterRecord theater;
    theater.IniFile = names.IniFile;
    theater.Name = names.Name;
    theater.DisplayName = names.Name;
    theater.Picture = names.Picture;
    theater.Size = n;
    // The picture has one pixel per post, so both sizes are the same number.
    theater.PicSize = n;
    theater.Lat0 = origin->Lat;
    theater.Lon0 = origin->Lon;
    theater.Bullseyes.Add({"Default", static_cast<double>(bullX), static_cast<double>(bullY)});
    theater.CurrentBull = 1;
    // Adding the record is the last step: each earlier return leaves settings untouched.
    // CurrentBull counts from 1 and so names the bullseye just added.
    return settings.Maps.Add(std::move(theater));
}
