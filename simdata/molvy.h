/* Molvy: the simulator data library. Plain C interface, usable from C11 and C++.
 *
 * Rules shared by every function:
 * - The caller owns every buffer: paths are zero-terminated UTF-8 strings, output arrays and fixed-size
 *   text buffers are allocated by the caller and sized as told for each function.
 * - Callbacks are called synchronously on the caller's thread before the function returns.
 * - No function reports an error: each delivers its data or delivers less, as told for it.
 * - The library has no threads and no locks; call it from one thread at a time.
 * - Molvy_Init creates the library's two global holders (campaign data and model data) and Molvy_CleanUp
 *   releases them. The functions that take a handle accept only the handle of the current campaign
 *   holder and do nothing for any other.
 */
#ifndef MOLVY_H
#define MOLVY_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(MOLVY_BUILDING)
#define MOLVY_API __declspec(dllexport)
#else
#define MOLVY_API __declspec(dllimport)
#endif
#else
#define MOLVY_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define MOLVY_STATIC_ASSERT(cond, text) static_assert(cond, text)
extern "C" {
#else
#define MOLVY_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

/* The handle of a global holder. */
typedef struct MolvyHolder* MolvyHandle;

/* One objective of a campaign file, as GetObjectivesFromTacNew writes it (64 bytes). Fields named
 * FieldN carry the Nth value of a stored objective record; bytes named Unused are never written. */
typedef struct TacObjective {
    int16_t ClassIndex; /* 0, stored field 1 */
    uint8_t Unused2[2];
    int32_t Id; /* 4, stored field 2: the objective identifier */
    int32_t Field3;
    uint8_t Unused12[2];
    int16_t X; /* 14, stored field 5: km */
    int16_t Y; /* 16, stored field 6: km */
    uint8_t Unused18[2];
    float Field7;
    int32_t Field8;
    int16_t Field9;
    int16_t Field10;
    uint8_t Owner; /* 32, stored field 11: owning team */
    uint8_t Unused33;
    int16_t Station; /* 34, stored field 12: station number */
    int32_t Field13;
    int32_t Field14;
    uint8_t Field15;
    uint8_t Field16;
    uint8_t Field17;
    uint8_t Field18; /* 47: length of the objective's byte list */
    uint8_t Field19;
    uint8_t Unused49;
    int16_t NameIndex; /* 50, stored field 20: index of the name in the theater strings */
    int32_t ParentId;  /* 52, stored field 21: parent objective identifier */
    int32_t Field22;
    uint8_t Field23;
    uint8_t Field24; /* 61: number of links */
    uint8_t Unused62[2];
} TacObjective;

/* The owner of one objective (8 bytes); bytes 5 to 7 are never written. */
typedef struct ObjectiveOwnerEntry {
    int32_t Id;
    uint8_t Owner;
    uint8_t Unused5[3];
} ObjectiveOwnerEntry;

MOLVY_STATIC_ASSERT(sizeof(TacObjective) == 64, "TacObjective is 64 bytes");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Id) == 4, "TacObjective.Id at 4");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Field3) == 8, "TacObjective.Field3 at 8");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Unused12) == 12, "TacObjective.Unused12 at 12");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, X) == 14, "TacObjective.X at 14");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Y) == 16, "TacObjective.Y at 16");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Field7) == 20, "TacObjective.Field7 at 20");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Field8) == 24, "TacObjective.Field8 at 24");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Field9) == 28, "TacObjective.Field9 at 28");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Field10) == 30, "TacObjective.Field10 at 30");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Owner) == 32, "TacObjective.Owner at 32");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Station) == 34, "TacObjective.Station at 34");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Field13) == 36, "TacObjective.Field13 at 36");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Field14) == 40, "TacObjective.Field14 at 40");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Field15) == 44, "TacObjective.Field15 at 44");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Field18) == 47, "TacObjective.Field18 at 47");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Field19) == 48, "TacObjective.Field19 at 48");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, NameIndex) == 50, "TacObjective.NameIndex at 50");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, ParentId) == 52, "TacObjective.ParentId at 52");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Field22) == 56, "TacObjective.Field22 at 56");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Field23) == 60, "TacObjective.Field23 at 60");
MOLVY_STATIC_ASSERT(offsetof(TacObjective, Field24) == 61, "TacObjective.Field24 at 61");
MOLVY_STATIC_ASSERT(sizeof(ObjectiveOwnerEntry) == 8, "ObjectiveOwnerEntry is 8 bytes");
MOLVY_STATIC_ASSERT(offsetof(ObjectiveOwnerEntry, Owner) == 4, "ObjectiveOwnerEntry.Owner at 4");

/* Callbacks of GetObjectivesFromTac. Byte and 16-bit values arrive widened without sign. */
typedef void (*MolvyCountCallback)(int32_t count);
/* index; stored fields 1 to 24; field 25 (HasValues); the eight values (0 when HasValues is 0). */
typedef void (*MolvyObjectiveCallback)(int32_t index, int32_t f1, int32_t f2, int32_t f3, int32_t f4, int32_t f5,
                                       int32_t f6, float f7, int32_t f8, int32_t f9, int32_t f10, int32_t f11,
                                       int32_t f12, int32_t f13, int32_t f14, int32_t f15, int32_t f16, int32_t f17,
                                       int32_t f18, int32_t f19, int32_t f20, int32_t f21, int32_t f22, int32_t f23,
                                       int32_t f24, int32_t hasValues, float v0, float v1, float v2, float v3, float v4,
                                       float v5, float v6, float v7);
typedef void (*MolvyByteCallback)(int32_t objective, int32_t index, int32_t value);
typedef void (*MolvyLinkCallback)(int32_t objective, int32_t index, int32_t b0, int32_t b1, int32_t b2, int32_t b3,
                                  int32_t b4, int32_t b5, int32_t b6, int32_t b7, int32_t value1, int32_t value2);

/* Creates the two global holders (releasing those of an earlier call) and returns the handle of the
 * campaign holder, or NULL when they could not be created. */
MOLVY_API MolvyHandle Molvy_Init(void);
/* Releases the global holders; does nothing when there are none. */
MOLVY_API void Molvy_CleanUp(void);

/* Expands an LZSS stream from src into dst until outLength bytes are produced, and returns the number of
 * source bytes read (at least 1: the first flag byte is always read). dst must hold outLength bytes.
 * The stream has no end marker, so src MUST hold the whole compressed stream: this function cannot
 * know where src ends. A match longer than the bytes still to produce ends the expansion. */
MOLVY_API int32_t LZSS_C_Expand(const uint8_t* src, uint8_t* dst, int32_t outLength);
/* Compresses srcLength bytes of src into dst and returns the number of bytes written. dst must hold
 * srcLength + (srcLength + 7) / 8 bytes. */
MOLVY_API int32_t LZSS_C_Compress(const uint8_t* src, uint8_t* dst, int32_t srcLength);

/* Reads the campaign file at path into the global campaign holder (emptied first) and returns its
 * handle; objectiveCount and ownerEntryCount receive the numbers of records read (0 and 0 when the file
 * cannot be read). Returns NULL, with both counts 0, before Molvy_Init. */
MOLVY_API MolvyHandle GetTac(const char* path, int32_t* objectiveCount, int32_t* ownerEntryCount);
/* Copies the eight team names (20 bytes each) and the four header names (40 bytes each) of the campaign
 * that the last GetTac read, exactly as stored: no terminator is added. Without a campaign header the
 * buffers are filled with zeros; with any other handle nothing is written. */
MOLVY_API void GetTacCountryNames_New(MolvyHandle handle, char* team0, char* team1, char* team2, char* team3,
                                      char* team4, char* team5, char* team6, char* team7, char* name1, char* name2,
                                      char* name3, char* name4);
/* Fills objectives and ownerEntries with the records of the campaign that the last GetTac read; the
 * arrays must hold the counts that GetTac reported. With any other handle nothing is written. */
MOLVY_API void GetObjectivesFromTacNew(MolvyHandle handle, TacObjective* objectives, ObjectiveOwnerEntry* ownerEntries);
/* Reads path and reports its objectives through the callbacks (any may be NULL): countCb once, then for
 * each objective objectiveCb, byteCb for each byte of its byte list and linkCb for each link. Returns the
 * number of objectives (0 when the file cannot be read). Does not touch the global holders. */
MOLVY_API int16_t GetObjectivesFromTac(const char* path, MolvyCountCallback countCb, MolvyObjectiveCallback objectiveCb,
                                       MolvyByteCallback byteCb, MolvyLinkCallback linkCb);
/* As GetTacCountryNames_New, for the file at path. Does not touch the global holders. */
MOLVY_API void GetTacCountryNames(const char* path, char* team0, char* team1, char* team2, char* team3, char* team4,
                                  char* team5, char* team6, char* team7, char* name1, char* name2, char* name3,
                                  char* name4);
/* The bullseye of the campaign file at path, as stored; 0 and 0 without a campaign header. */
MOLVY_API void GetBullseyeFromTac(const char* path, int16_t* x, int16_t* y);
/* Writes the campaign header section of tacPath to two files: rawPath gets its packed bytes,
 * expandedPath its expanded bytes. Both files are created empty when there is no such section. */
MOLVY_API void ExpandCMP(const char* tacPath, const char* rawPath, const char* expandedPath);

/* ---------------------------------------------------------------------------------------------------------
 * Terrain posts, elevation pictures, model outlines and the memory scan.
 * ------------------------------------------------------------------------------------------------------- */

/* One terrain post (12 bytes). A grid of size posts per side is row-major: post (x, y), counted from 0, is
 * element y * size + x. The last three bytes are never written. */
typedef struct TerrainPost {
    int32_t TextureCode;
    int16_t Elevation;
    uint8_t Extra[3]; /* kept as stored */
    uint8_t Unused9[3];
} TerrainPost;

/* One outline segment on the map, in km (16 bytes). */
typedef struct LodSegment {
    float X1;
    float Y1;
    float X2;
    float Y2;
} LodSegment;

MOLVY_STATIC_ASSERT(sizeof(TerrainPost) == 12, "TerrainPost is 12 bytes");
MOLVY_STATIC_ASSERT(offsetof(TerrainPost, Elevation) == 4, "TerrainPost.Elevation at 4");
MOLVY_STATIC_ASSERT(offsetof(TerrainPost, Extra) == 6, "TerrainPost.Extra at 6");
MOLVY_STATIC_ASSERT(offsetof(TerrainPost, Unused9) == 9, "TerrainPost.Unused9 at 9");
MOLVY_STATIC_ASSERT(sizeof(LodSegment) == 16, "LodSegment is 16 bytes");
MOLVY_STATIC_ASSERT(offsetof(LodSegment, Y2) == 12, "LodSegment.Y2 at 12");

/* Progress of the terrain functions: called after every 16th row of 16-post blocks with done = the block
 * rows finished (16, 32, ...) and total = the posts per side. */
typedef void (*MolvyProgressCallback)(int32_t done, int32_t total);
/* The records of one memory scan: length bytes (60 per record, possibly 0), valid only during the call. */
typedef void (*MolvyRecordsCallback)(const uint8_t* records, int32_t length);

/* Finds the process that shows the top-level window titled windowTitle, collects every 60-byte record that
 * ends with a line feed followed by "Spd" in its private memory (highest address first within a region,
 * regions in ascending order), changes that "p" to "P" in the process so that the next scan does not take
 * the record again, and calls callback once with all records. The process is only read and written, with
 * no other access. Returns 1 (without calling back) when no window has that title or its process is
 * unknown, else 0. reserved is not used. */
MOLVY_API int32_t ScanMemory(const char* windowTitle, MolvyRecordsCallback callback, int32_t reserved);

/* x + size * (y - 1): the serial number, counted from 1, of post (x, y) counted from 1. Plain wrapping
 * 32-bit arithmetic. */
MOLVY_API int32_t XYToSerial(int32_t x, int32_t y, int32_t size);
/* XYToSerial(16 * (segX - 1) + postX, 16 * (segY - 1) + postY, size): the same for a post of a block. */
MOLVY_API int32_t SegToSerial(int32_t segX, int32_t segY, int32_t postX, int32_t postY, int32_t size);

/* Fills posts from the terrain pair lPath ("theater.L2") and oPath ("theater.O2"). posts MUST hold
 * size * size elements; only the first 16 * (size / 16) posts of the first 16 * (size / 16) rows are
 * written. progress may be NULL. Returns 1 when the posts were read (or size is below 16), 0 when the pair
 * cannot be read or an offset lies outside it: then no post is written. */
MOLVY_API int32_t ReadLFileC(const char* lPath, const char* oPath, int32_t size, TerrainPost* posts,
                             MolvyProgressCallback progress);
/* The highest post elevation of the pair, at least 0; 0 when the pair cannot be read. */
MOLVY_API int16_t GetMaxHeightC(const char* lPath, const char* oPath, int32_t size);
/* Writes one band byte per post into bands, for the posts that ReadLFileC wrote: 0 for a post at elevation 0
 * whose texture is water in the texture set file texturePath; otherwise j + 1 for the first of the ascending
 * limits[0 .. count - 1] that the elevation is below, or the low byte of count when none is. count is taken
 * as a signed 16-bit number; when it is 0 or less land posts are left alone. posts and bands MUST hold
 * size * size elements and limits count elements. When the texture set file cannot be read, nothing is
 * written. progress may be NULL. */
MOLVY_API void MakeElvPicC(int32_t size, const TerrainPost* posts, uint8_t* bands, const int16_t* limits, int32_t count,
                           MolvyProgressCallback progress, const char* texturePath);

/* Loads the model whose block lies at byte offset of the model file path into the global model holder
 * (replacing the model held so far) and returns the holder's handle; NULL before Molvy_Init. A file or block
 * that cannot be read leaves the holder without a model. */
MOLVY_API MolvyHandle GetLOD(const char* path, int32_t offset);
/* The number of segments of the loaded model (the sum of its index counts); 0 when none is loaded or for
 * any handle other than the model holder's. */
MOLVY_API int32_t GetLODLinesNum(MolvyHandle handle);
/* Twice GetLODLinesNum. */
MOLVY_API int32_t GetLODPointNum(MolvyHandle handle);
/* Writes GetLODLinesNum segments (4 floats each: x1, y1, x2, y2 in km) into out, the model turned by
 * angleDeg degrees and placed at (x, y) km; an end whose vertex does not exist is (0, 0). out MUST hold
 * 4 * GetLODLinesNum floats. Releases the model. */
MOLVY_API void GetLODLines(MolvyHandle handle, float* out, float x, float y, float angleDeg);
/* As GetLODLines, but keeps only segments with both vertices existing and at most zMax feet high, drops
 * those shorter than 0.0001 km in x and y and every segment within tolerance km of an earlier kept one on
 * all four coordinates. out MUST hold GetLODLinesNum segments. Returns the number written; releases the
 * model (a model without segments stays loaded). */
MOLVY_API int32_t GetLODLines_OnGround(MolvyHandle handle, LodSegment* out, float x, float y, float angleDeg,
                                       float tolerance, float zMax);

#ifdef __cplusplus
}
#endif

#endif /* MOLVY_H */
