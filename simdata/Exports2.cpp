// The exported functions of the terrain files, elevation pictures, model outlines and memory scan: thin
// wrappers that keep every exception inside the library and turn a failure into the documented value.
#include "simdata/CampaignData.h"
#include "simdata/ElevationPicture.h"
#include "simdata/Lod.h"
#include "simdata/MemoryScan.h"
#include "simdata/MolvyLibrary.h"
#include "simdata/Terrain.h"
#include "simdata/molvy.h"

#include "platform/sys/ProcessMemory.h"
#include "platform/sys/WindowDirectory.h"

#include <filesystem>
#include <string>

namespace {

// A null callback becomes an empty function, which MakeElevationBands tests before it calls.
// Otherwise the pointer is captured by value, so the result does not depend on this function's
// argument living on.
TerrainProgress ProgressOf(MolvyProgressCallback callback)
{
    if (callback == nullptr) {
        return {};
    }
    return [callback](std::int32_t done, std::int32_t total) { callback(done, total); };
}

// The model holder when handle is its address, else nullptr.
LodHolder* LodOf(MolvyHandle handle)
{
    return GlobalMolvyLibrary().LodFromHandle(handle);
}

} // namespace

extern "C" {

MOLVY_API int32_t ScanMemory(const char* windowTitle, MolvyRecordsCallback callback, int32_t /*reserved*/)
{
    try {
        if (windowTitle == nullptr) {
            return ScanNoWindow;
        }
        const Result<std::unique_ptr<FileWindowDirectory>> windows = FileWindowDirectory::Open();
        if (!windows) {
            return ScanNoWindow;
        }
        // The process is only read and written in place (process_vm_readv / process_vm_writev); nothing with
        // wider rights over it is opened.
        LinuxProcessMemory memory;
        // Without a callback the scan still runs and its return value is passed on; only the
        // records are dropped. The callback receives a view and a length in bytes, not a number of
        // records.
        return ScanProcessMemory(**windows, memory, windowTitle, [callback](std::span<const std::uint8_t> records) {
            if (callback != nullptr) {
                callback(records.data(), static_cast<int32_t>(records.size()));
            }
        });
    } catch (...) {
        // A null title, a window directory that cannot be opened and an exception all give the
        // same value, so the caller cannot tell them apart.
        return ScanNoWindow;
    }
}

MOLVY_API int32_t XYToSerial(int32_t x, int32_t y, int32_t size)
{
    return PostSerial(x, y, size);
}

MOLVY_API int32_t SegToSerial(int32_t segX, int32_t segY, int32_t postX, int32_t postY, int32_t size)
{
    return BlockPostSerial(segX, segY, postX, postY, size);
}

MOLVY_API int32_t ReadLFileC(const char* lPath, const char* oPath, int32_t size, TerrainPost* posts,
                             MolvyProgressCallback progress)
{
    try {
        // Comes before the path test, so a size below one block reports success even with null
        // paths.
        if (size < TerrainBlockPosts) {
            return 1;
        }
        if (lPath == nullptr || oPath == nullptr) {
            return 0;
        }
        return ReadTerrainPosts(PathFromUtf8(lPath), PathFromUtf8(oPath), size, posts, ProgressOf(progress)) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

MOLVY_API int16_t GetMaxHeightC(const char* lPath, const char* oPath, int32_t size)
{
    try {
        if (lPath == nullptr || oPath == nullptr) {
            return 0;
        }
        const Result<std::int16_t> highest = ReadTerrainMaxHeight(PathFromUtf8(lPath), PathFromUtf8(oPath), size);
        // A failure also gives 0, the same as terrain whose highest post is at 0.
        return highest ? *highest : 0;
    } catch (...) {
        return 0;
    }
}

MOLVY_API void MakeElvPicC(int32_t size, const TerrainPost* posts, uint8_t* bands, const int16_t* limits, int32_t count,
                           MolvyProgressCallback progress, const char* texturePath)
{
    try {
        if (texturePath == nullptr) {
            return;
        }
        // The status is dropped, so the caller gets no sign of a failure. The failures it reports
        // arise before the first band is written, so bands then keeps what it had.
        MakeElevationBands(size, posts, bands, limits, count, ProgressOf(progress), PathFromUtf8(texturePath));
    } catch (...) {
    }
}

MOLVY_API MolvyHandle GetLOD(const char* path, int32_t offset)
{
    try {
        LodHolder* holder = GlobalMolvyLibrary().Lod();
        if (holder == nullptr) {
            return nullptr;
        }
        // Released before the path is looked at, so a null path simply empties the holder and
        // still returns its handle.
        ReleaseLodModel(*holder);
        if (path != nullptr) {
            // The status is ignored: ReadLodModel stores a model only once it is read completely,
            // so after a failure the handle refers to an empty model and GetLODLinesNum gives 0.
            ReadLodModel(*holder, PathFromUtf8(path), offset);
        }
        return reinterpret_cast<MolvyHandle>(holder);
    } catch (...) {
        return nullptr;
    }
}

// Call this before GetLODLines or GetLODLines_OnGround to size the output, since taking the lines
// releases the model and the count drops to 0.
MOLVY_API int32_t GetLODLinesNum(MolvyHandle handle)
{
    const LodHolder* holder = LodOf(handle);
    return holder != nullptr ? LodLineCount(*holder) : 0;
}

MOLVY_API int32_t GetLODPointNum(MolvyHandle handle)
{
    const LodHolder* holder = LodOf(handle);
    if (holder == nullptr) {
        return 0;
    }
    const std::int32_t lines = LodLineCount(*holder);
    // Two end points per segment. The test keeps the doubling within 32 bits: 1073741823 lines
    // give 2147483646, and anything above gives 0.
    return lines <= INT32_MAX / 2 ? 2 * lines : 0;
}

MOLVY_API void GetLODLines(MolvyHandle handle, float* out, float x, float y, float angleDeg)
{
    try {
        LodHolder* holder = LodOf(handle);
        if (holder == nullptr) {
            return;
        }
        const std::int32_t lines = LodLineCount(*holder);
        // Leaves the model loaded, so the call can be repeated with a buffer. With no lines a null
        // buffer is accepted, as nothing is written.
        if (out == nullptr && lines > 0) {
            return;
        }
        // The buffer must hold four floats per line, X and Y of both ends: 3 lines need 12. The
        // vertices are rotated in place and the model is then released, so its lines can be taken
        // only once.
        TakeLodLines(*holder, std::span<float>(out, 4 * static_cast<std::size_t>(lines)), x, y, angleDeg);
    } catch (...) {
    }
}

MOLVY_API int32_t GetLODLines_OnGround(MolvyHandle handle, LodSegment* out, float x, float y, float angleDeg,
                                       float tolerance, float zMax)
{
    try {
        LodHolder* holder = LodOf(handle);
        if (holder == nullptr || out == nullptr) {
            return 0;
        }
        // An upper bound for the buffer: the height limit and the thinning can only remove
        // segments. The returned number tells how many entries of out were filled; the rest are
        // left as they were.
        const std::int32_t lines = LodLineCount(*holder);
        return TakeLodLinesOnGround(*holder, std::span<LodSegment>(out, static_cast<std::size_t>(lines)), x, y,
                                    angleDeg, tolerance, zMax);
    } catch (...) {
        return 0;
    }
}

} // extern "C"
