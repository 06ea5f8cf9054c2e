// The exported functions: thin wrappers that keep every exception inside the library and refuse handles
// other than the current holders'.
#include "simdata/CampaignExports.h"
#include "simdata/Lzss.h"
#include "simdata/MolvyLibrary.h"
#include "simdata/molvy.h"

#include <array>
#include <cstddef>
#include <limits>

namespace {

MolvyLibrary& Library()
{
    return GlobalMolvyLibrary();
}

// The handle is only the holder's address under an opaque type. CampaignFromHandle compares it
// with the current holder's address and never reads through it.
MolvyHandle HandleOf(CampaignData* data)
{
    return reinterpret_cast<MolvyHandle>(data);
}

} // namespace

extern "C" {

MOLVY_API MolvyHandle Molvy_Init(void)
{
    try {
        return HandleOf(Library().Init());
    } catch (...) {
        return nullptr;
    }
}

MOLVY_API void Molvy_CleanUp(void)
{
    try {
        Library().CleanUp();
    } catch (...) {
    }
}

MOLVY_API int32_t LZSS_C_Expand(const uint8_t* src, uint8_t* dst, int32_t outLength)
{
    // With outLength 0 or less a null dst is accepted, since no byte is produced. src is still
    // needed, because the first flag byte is read even then.
    if (src == nullptr || (dst == nullptr && outLength > 0)) {
        return 0;
    }
    // The caller promises that src holds the whole stream.
    const LzssExpandResult result = LzssExpand(src, std::numeric_limits<std::size_t>::max(), dst,
                                               outLength > 0 ? static_cast<std::size_t>(outLength) : 0);
    // This counts source bytes consumed, not bytes produced, so the caller can find what follows
    // the stream in src.
    return static_cast<int32_t>(result.SourceUsed);
}

MOLVY_API int32_t LZSS_C_Compress(const uint8_t* src, uint8_t* dst, int32_t srcLength)
{
    // Negative lengths must end here, because the cast to size_t below would turn -1 into a huge
    // length.
    if (srcLength <= 0 || src == nullptr || dst == nullptr) {
        return 0;
    }
    return static_cast<int32_t>(LzssCompress(src, static_cast<std::size_t>(srcLength), dst));
}

MOLVY_API MolvyHandle GetTac(const char* path, int32_t* objectiveCount, int32_t* ownerEntryCount)
{
    // Both counts are cleared before anything can fail, so the early return and the exception path
    // leave them at 0.
    if (objectiveCount != nullptr) {
        *objectiveCount = 0;
    }
    if (ownerEntryCount != nullptr) {
        *ownerEntryCount = 0;
    }
    try {
        CampaignData* data = Library().Campaign();
        if (data == nullptr) {
            return nullptr;
        }
        // The holder is emptied and refilled, not replaced, so its handle stays the same from one
        // call to the next while the former file's records go.
        EmptyCampaignData(*data);
        // Emptying again after a failed read keeps any part of that file from being counted or
        // handed out later. The handle is still returned, so a failed read shows only as two
        // counts of 0. A null path gives an empty campaign in the same way.
        if (path != nullptr && ReadCampaignFile(*data, PathFromUtf8(path)) != CampaignReadOk) {
            EmptyCampaignData(*data);
        }
        if (objectiveCount != nullptr) {
            *objectiveCount = static_cast<int32_t>(data->Objectives.size());
        }
        if (ownerEntryCount != nullptr) {
            *ownerEntryCount = static_cast<int32_t>(data->States.size());
        }
        return HandleOf(data);
    } catch (...) {
        // The exception may have left the holder partly filled, and its handle is still accepted
        // by the functions below, so the records must go.
        if (CampaignData* data = Library().Campaign()) {
            EmptyCampaignData(*data);
        }
        return nullptr;
    }
}

MOLVY_API void GetTacCountryNames_New(MolvyHandle handle, char* team0, char* team1, char* team2, char* team3,
                                      char* team4, char* team5, char* team6, char* team7, char* name1, char* name2,
                                      char* name3, char* name4)
{
    try {
        const CampaignData* data = Library().CampaignFromHandle(handle);
        if (data == nullptr) {
            return;
        }
        // The twelve separate C parameters are grouped into 8 teams and 4 names; their order here
        // decides which buffer gets which text.
        CopyCountryNames(*data, {team0, team1, team2, team3, team4, team5, team6, team7}, {name1, name2, name3, name4});
    } catch (...) {
    }
}

MOLVY_API void GetObjectivesFromTacNew(MolvyHandle handle, TacObjective* objectives, ObjectiveOwnerEntry* ownerEntries)
{
    try {
        const CampaignData* data = Library().CampaignFromHandle(handle);
        if (data == nullptr) {
            return;
        }
        // No array sizes are passed on, so the arrays must fit the counts of the GetTac call that
        // last filled this holder. A later GetTac makes older counts invalid.
        FillTacObjectives(*data, objectives, ownerEntries);
    } catch (...) {
    }
}

MOLVY_API int16_t GetObjectivesFromTac(const char* path, MolvyCountCallback countCb, MolvyObjectiveCallback objectiveCb,
                                       MolvyByteCallback byteCb, MolvyLinkCallback linkCb)
{
    const ObjectiveCallbacks callbacks{countCb, objectiveCb, byteCb, linkCb};
    try {
        CampaignData data;
        // A null path skips the read, and the new, empty campaign is reported.
        if (path != nullptr) {
            ReadCampaignFile(data, PathFromUtf8(path));
        }
        return ReportObjectives(data, callbacks);
    } catch (...) {
        // An exception that arrives after some callbacks have run also ends here, so a result of 0
        // does not prove that no callback was called.
        return 0;
    }
}

MOLVY_API void GetTacCountryNames(const char* path, char* team0, char* team1, char* team2, char* team3, char* team4,
                                  char* team5, char* team6, char* team7, char* name1, char* name2, char* name3,
                                  char* name4)
{
    // Both arrays are built outside the try block because the handler needs them too.
    const std::array<char*, 8> teams{team0, team1, team2, team3, team4, team5, team6, team7};
    const std::array<char*, 4> names{name1, name2, name3, name4};
    try {
        CampaignData data;
        if (path != nullptr) {
            ReadCampaignFile(data, PathFromUtf8(path));
        }
        CopyCountryNames(data, teams, names);
    } catch (...) {
        // An empty campaign has no header, so this overwrites the buffers with zeros and a partial
        // copy does not remain.
        CopyCountryNames(CampaignData{}, teams, names);
    }
}

MOLVY_API void GetBullseyeFromTac(const char* path, int16_t* x, int16_t* y)
{
    // The result is gathered in locals and written out once at the end, so each non-null output
    // gets a value on every path, 0 when there is no header.
    int16_t bullseyeX = 0;
    int16_t bullseyeY = 0;
    try {
        CampaignData data;
        if (path != nullptr) {
            ReadCampaignFile(data, PathFromUtf8(path));
        }
        if (data.HasHeader) {
            bullseyeX = data.Header.BullseyeX;
            bullseyeY = data.Header.BullseyeY;
        }
    } catch (...) {
        bullseyeX = 0;
        bullseyeY = 0;
    }
    if (x != nullptr) {
        *x = bullseyeX;
    }
    if (y != nullptr) {
        *y = bullseyeY;
    }
}

MOLVY_API void ExpandCMP(const char* tacPath, const char* rawPath, const char* expandedPath)
{
    // Both output paths are required, whereas a null tacPath goes on with an empty campaign and
    // yields two empty files.
    if (rawPath == nullptr || expandedPath == nullptr) {
        return;
    }
    try {
        CampaignData data;
        if (tacPath != nullptr) {
            ReadCampaignFile(data, PathFromUtf8(tacPath));
        }
        WriteHeaderSection(data, PathFromUtf8(rawPath), PathFromUtf8(expandedPath));
    } catch (...) {
    }
}

} // extern "C"
