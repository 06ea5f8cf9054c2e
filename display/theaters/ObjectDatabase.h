// The simulator's object database of one theater, as the objective and airfield imports read it: the
// class table "Falcon4.ct", the objective class data "Falcon4.ocd", the feature entries "Falcon4.fed",
// the 3D object header "KoreaObj.HDR" and the theater's string table (".idx" and ".wch"). The files are
// read whole and parsed with the bounds-checked reader: a count that the file cannot hold fails the read
// and leaves the tables as they were.
#pragma once

#include "common/ByteReader.h"
#include "common/Result.h"
#include "common/RunTimeError.h"
#include "display/theaters/ImportWizardModes.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Prompter;

// Sizes of the records as stored.
inline constexpr std::size_t ClassTableEntryBytes = 81;
inline constexpr std::size_t ObjectiveClassDataBytes = 54;
inline constexpr std::size_t FeatureEntryBytes = 32;
inline constexpr std::size_t ObjectLodRecordBytes = 20;
inline constexpr std::size_t ObjectParentRecordBytes = 48;
inline constexpr std::size_t ParentPositionBytes = 12;
inline constexpr std::size_t LodRefBytes = 8;

// One entry of the class table; the fields the imports interpret.
struct ClassTableEntry {
    std::uint8_t ObjectiveType = 0; // 1..31 for objective classes
    std::uint8_t SubType = 0;
    std::int16_t VisualType = 0; // index into ObjectParents
    std::int32_t DataIndex = 0;  // for an objective class: index into ObjectiveClassTable
    bool operator==(const ClassTableEntry&) const = default;
};

struct ObjectiveClassData {
    std::string Name; // up to the first zero byte of its 20 bytes
    std::int16_t FirstPointHeader = 0;
    std::uint8_t FeatureCount = 0;
    std::int16_t FirstFeature = 0; // index in FeatureEntries of the first feature
    bool operator==(const ObjectiveClassData&) const = default;
};

struct FeatureEntry {
    std::int16_t ClassIndex = 0; // index into ClassTable
    float OffsetX = 0;           // feet
    float OffsetY = 0;
    float OffsetZ = 0;
    std::int16_t Facing = 0; // degrees
    bool operator==(const FeatureEntry&) const = default;
};

struct ObjectLodRecord {
    std::int32_t FileOffset = 0; // byte offset of the model in "KoreaObj.LOD"
    bool operator==(const ObjectLodRecord&) const = default;
};

struct ObjectParentRecord {
    std::int16_t DynamicCount = 0;
    std::uint8_t LodCount = 0;
    std::uint8_t SlotCount = 0;
    bool operator==(const ObjectParentRecord&) const = default;
};

struct ObjectLodRef {
    std::int32_t LodNumber = 0;
    bool operator==(const ObjectLodRef&) const = default;
};

using ParentPosition = std::array<std::uint8_t, ParentPositionBytes>;

// The three lists of one parent object. A list whose count is 0 holds one item of zeros.
struct ObjectParentListEntry {
    std::vector<ParentPosition> SlotPositions;
    std::vector<ParentPosition> DynamicPositions;
    std::vector<ObjectLodRef> LodRefs;
    bool operator==(const ObjectParentListEntry&) const = default;
};

// What "KoreaObj.HDR" gives.
struct ObjectHeader {
    std::vector<ObjectLodRecord> ObjectLods;
    std::vector<ObjectParentRecord> ObjectParents;
    std::vector<ObjectParentListEntry> ObjectParentLists;
    bool operator==(const ObjectHeader&) const = default;
};

// The tables of the last load, indexed from 0 as the files number their records.
struct ObjectDatabase {
    std::vector<ClassTableEntry> ClassTable;
    std::vector<ObjectiveClassData> ObjectiveClassTable;
    std::vector<FeatureEntry> FeatureEntries;
    ObjectHeader Header;
    std::vector<std::string> TheaterStrings; // entry i is theater string number i

    // Empties the tables an import frees when it ends; the object header stays until the next load.
    void ReleaseCampaignTables();
};

// A failure that reaches the import wizard, which shows "An error occured: Error #" Number ". "
// Description.
using LoadFailure = RunTimeError;

// The wizard's text of a failure.
std::string LoadFailureText(const LoadFailure& failure);

// A file of the theater's folders read whole: a missing one fails as "File not found", one larger than
// maxBytes as "Out of memory".
struct SimFileRead {
    std::string Bytes;
    std::optional<LoadFailure> Failure;
};
SimFileRead ReadSimFile(const SimImportFolders& folders, const std::string& folder, const std::string& name,
                        std::uintmax_t maxBytes);
// A table file of the theater's object folder.
SimFileRead ReadObjectTableFile(const SimImportFolders& folders, const std::string& name);

// The layout the table files of the object folder share: a 16-bit count, then count entries of
// entryBytes each, every one read by readEntry from a reader over its bytes. A count below 1 gives an
// empty table; entries that the bytes cannot hold fail the parse.
template <typename T, typename ReadEntry>
Result<std::vector<T>> ParseCountedTable(std::string_view bytes, std::size_t entryBytes, const char* what,
                                         ReadEntry readEntry)
{
    ByteReader reader(bytes);
    const std::int16_t count = reader.I16();
    if (reader.Failed()) {
        return Result<std::vector<T>>::Fail(reader.Error());
    }
    std::vector<T> table;
    if (count < 1) {
        return table;
    }
    if (!reader.CheckCount(static_cast<std::uint64_t>(count), entryBytes, std::numeric_limits<std::int16_t>::max(),
                           what)) {
        return Result<std::vector<T>>::Fail(reader.Error());
    }
    table.reserve(static_cast<std::size_t>(count));
    for (std::int16_t i = 0; i < count; ++i) {
        ByteReader entry = reader.Sub(entryBytes);
        table.push_back(readEntry(entry));
    }
    return table;
}

// The parsers, one per file, over the file's bytes. A table file whose count is below 1 gives an empty
// table (the caller keeps its old one); any record the bytes cannot hold fails with a description.
Result<std::vector<ClassTableEntry>> ParseClassTable(std::string_view bytes);
Result<std::vector<ObjectiveClassData>> ParseObjectiveClassData(std::string_view bytes);
Result<std::vector<FeatureEntry>> ParseFeatureEntries(std::string_view bytes);
// Counts of 0 or below give empty tables; the parent lists keep their single item of zeros.
Result<ObjectHeader> ParseObjectHeader(std::string_view bytes);
// The strings of an ".idx" file (a 32-bit count, then one 16-bit unsigned end offset per string) and its
// ".wch" file (the strings' bytes one after another). A count of 0 gives an empty list.
Result<std::vector<std::string>> ParseTheaterStrings(std::string_view idx, std::string_view wch);

// Reads one table file of the theater's object folder into its table. False when it was not read: a
// count below 1 shows nothing; a missing, unreadable or short file shows "err" and the reason. The table
// keeps its content in both cases.
bool LoadClassTable(ObjectDatabase& db, const SimImportFolders& folders, Prompter& prompts);
bool LoadObjectiveClassData(ObjectDatabase& db, const SimImportFolders& folders, Prompter& prompts);
bool LoadFeatureEntryData(ObjectDatabase& db, const SimImportFolders& folders, Prompter& prompts);
// Reads "KoreaObj.HDR" of the 3D data folder; a failure is returned and the tables stay as they were.
std::optional<LoadFailure> LoadObjectHeader(ObjectDatabase& db, const SimImportFolders& folders);
// What LoadCampaignStrings did: Read false with no Failure when a file is missing, the theater name is
// not a plain file name or the count is 0; a Failure when a file could not be read. TheaterStrings then
// holds "Nowhere" alone.
struct StringsLoad {
    bool Read = false;
    std::optional<LoadFailure> Failure;
};
// Reads the string table SimTheaterName ".idx"/".wch" of the campaign folder.
StringsLoad LoadCampaignStrings(ObjectDatabase& db, const SimImportFolders& folders);

// Value read as unsigned.
std::int32_t UInt16ToLong(std::int16_t value);
// The name of objective type 1..31, else "Unknown " and the number.
std::string ObjectiveTypeName(std::uint8_t type);
// Entry team of teamNames for 0..7, the empty text for any other value.
std::string TeamName(const std::array<std::string, 8>& teamNames, std::uint8_t team);
