/*
 * Loads the simulator's object tables, 3D header and theater strings into an ObjectDatabase. Each
 * load finds and reads a whole file through ReadSimFile, parses the bytes into a local result and
 * moves that into the database only on success. The three table loaders share LoadTable, which
 * reports failures to the user itself, while LoadObjectHeader and LoadCampaignStrings hand the
 * failure back to the caller. The parsers read strictly forward, so every skipped field counts
 * towards the position of the next one.
 */
#include "display/theaters/ObjectDatabase.h"

#include "appkit/Prompter.h"
#include "appkit/TextConvert.h"
#include "common/ByteReader.h"
#include "common/FileUtil.h"
#include "common/NumberText.h"
#include "display/theaters/LibraryPath.h"

#include <QCoreApplication>

#include <limits>

namespace {

// No file of the object database comes near these sizes; larger ones are refused before they are read.
constexpr std::uintmax_t MaxTableFileBytes = 16u << 20;
constexpr std::uintmax_t MaxHeaderFileBytes = 256u << 20;
constexpr std::uintmax_t MaxStringFileBytes = 16u << 20;
// The counts of "KoreaObj.HDR" are 32-bit; each is also checked against the bytes that are left.
constexpr std::uint64_t MaxHeaderCount = 1u << 24;

LoadFailure PastEnd(const std::string& folder, const std::string& name, const std::string& detail)
{
    return LoadFailure{RunTimeErrorNumber::InputPastEnd,
                       "Input past end of file: " + folder + name + " (" + detail + ")"};
}

// Reads, parses and stores one table. T follows from the table and the parse function together, so
// a parser of another record type does not compile. The table is assigned only after a parse that
// gave at least one entry; on the other paths it is left alone.
template <typename T>
bool LoadTable(std::vector<T>& table, const SimImportFolders& folders, const char* name, Prompter& prompts,
               Result<std::vector<T>> (*parse)(std::string_view))
{
    SimFileRead read = ReadObjectTableFile(folders, name);
    std::optional<LoadFailure> failure = read.Failure;
    if (!failure) {
        Result<std::vector<T>> parsed = parse(read.Bytes);
        if (!parsed) {
            failure = PastEnd(folders.SimObjectDir, name, parsed.Error());
        } else if (parsed->empty()) {
            // An empty table is no failure, so it returns before the message below.
            return false;
        } else {
            table = std::move(parsed.Value());
            return true;
        }
    }
    // A failed read and a failed parse both end here, so the user sees one message for either.
    prompts.Message(ToQString("err" + failure->Description), MsgButtons::Ok, MsgIcon::None,
                    QCoreApplication::applicationName());
    return false;
}

ParentPosition ReadPosition(ByteReader& reader)
{
    ParentPosition position{};
    reader.Read(position.data(), position.size());
    return position;
}

// A count of "KoreaObj.HDR", taken as an empty range when 0 or below, checked against what is left.
bool HeaderCount(ByteReader& reader, std::int32_t count, std::size_t recordBytes, const char* what, std::size_t& out)
{
    out = 0;
    // Success here still depends on the reader: a count that was itself read past the end must not
    // pass for an empty list.
    if (count <= 0) {
        return reader.Ok();
    }
    if (!reader.CheckCount(static_cast<std::uint64_t>(count), recordBytes, MaxHeaderCount, what)) {
        return false;
    }
    out = static_cast<std::size_t>(count);
    return true;
}

} // namespace

// Also removes the "Nowhere" entry, so TheaterStrings has no entry 0 until LoadCampaignStrings
// runs again.
void ObjectDatabase::ReleaseCampaignTables()
{
    ClassTable.clear();
    ObjectiveClassTable.clear();
    FeatureEntries.clear();
    TheaterStrings.clear();
}

std::string LoadFailureText(const LoadFailure& failure)
{
    return "An error occured: Error #" + FormatNumberDot(failure.Number, "0") + ". " + failure.Description;
}

// Folder and name are joined without a separator, so the folder has to end with a backslash.
// Callers must test Failure before they use Bytes, which stays empty when a read fails.
SimFileRead ReadSimFile(const SimImportFolders& folders, const std::string& folder, const std::string& name,
                        std::uintmax_t maxBytes)
{
    SimFileRead read;
    const std::filesystem::path path = folders.Files.FindFile(folder + name);
    if (path.empty()) {
        read.Failure = LoadFailure{RunTimeErrorNumber::FileNotFound, "File not found: " + folder + name};
        return read;
    }
    Result<std::string> bytes = ReadWholeFile(path, maxBytes);
    if (!bytes) {
        // Whatever made the read fail, the number is the one for "Out of memory"; only the
        // description tells the cases apart.
        read.Failure = LoadFailure{RunTimeErrorNumber::OutOfMemory, bytes.Error()};
        return read;
    }
    read.Bytes = std::move(bytes.Value());
    return read;
}

SimFileRead ReadObjectTableFile(const SimImportFolders& folders, const std::string& name)
{
    return ReadSimFile(folders, folders.SimObjectDir, name, MaxTableFileBytes);
}

// The reads and skips add up to the 81 bytes of a record: ObjectiveType is at byte 10, SubType at
// 11, VisualType at 60 and DataIndex at 77. A changed skip moves all the fields after it.
Result<std::vector<ClassTableEntry>> ParseClassTable(std::string_view bytes)
{
    return ParseCountedTable<ClassTableEntry>(bytes, ClassTableEntryBytes, "class table entries",
                                              [](ByteReader& entry) {
                                                  ClassTableEntry e;
                                                  entry.Skip(10);
                                                  e.ObjectiveType = entry.U8();
                                                  e.SubType = entry.U8();
                                                  entry.Skip(48);
                                                  e.VisualType = entry.I16();
                                                  entry.Skip(15);
                                                  e.DataIndex = entry.I32();
                                                  return e;
                                              });
}

// Name starts at byte 2, FirstPointHeader at 26, FeatureCount at 50 and FirstFeature at 52, which
// ends the 54-byte record.
Result<std::vector<ObjectiveClassData>> ParseObjectiveClassData(std::string_view bytes)
{
    return ParseCountedTable<ObjectiveClassData>(bytes, ObjectiveClassDataBytes, "objective class entries",
                                                 [](ByteReader& entry) {
                                                     ObjectiveClassData e;
                                                     entry.Skip(2);
                                                     e.Name = entry.FixedText(20);
                                                     entry.Skip(4);
                                                     e.FirstPointHeader = entry.I16();
                                                     entry.Skip(22);
                                                     e.FeatureCount = entry.U8();
                                                     entry.Skip(1);
                                                     e.FirstFeature = entry.I16();
                                                     return e;
                                                 });
}

// The three offsets start at byte 16 and Facing at 28. The last 2 of the 32 bytes stay unread,
// which does not shift the next entry because each one has its own reader.
Result<std::vector<FeatureEntry>> ParseFeatureEntries(std::string_view bytes)
{
    return ParseCountedTable<FeatureEntry>(bytes, FeatureEntryBytes, "feature entries", [](ByteReader& entry) {
        FeatureEntry e;
        e.ClassIndex = entry.I16();
        entry.Skip(14);
        e.OffsetX = entry.F32();
        e.OffsetY = entry.F32();
        e.OffsetZ = entry.F32();
        e.Facing = entry.I16();
        return e;
    });
}

// Walks the file once from front to back; no section has a stored position, so each count must be
// read and its records passed over even when they are not kept. With all counts 0 the header is
// nine 32-bit values, 36 bytes in all.
Result<ObjectHeader> ParseObjectHeader(std::string_view bytes)
{
    using Fail = Result<ObjectHeader>;
    ByteReader reader(bytes);
    std::size_t n = 0;
    reader.I32(); // version
    const std::int32_t colours = reader.I32();
    // Stands between the colour count and the colour records; it is read only to get past it.
    reader.I32();
    if (!HeaderCount(reader, colours, 16, "colour records", n)) {
        return Fail::Fail(reader.Error());
    }
    // The records are not kept, but their bytes must be passed to reach the next count: 3 colour
    // records take 48 bytes.
    reader.Skip(16 * n);
    if (!HeaderCount(reader, reader.I32(), 1032, "palette records", n)) {
        return Fail::Fail(reader.Error());
    }
    reader.Skip(1032 * n);
    const std::int32_t textures = reader.I32();
    reader.I32();
    if (!HeaderCount(reader, textures, 40, "texture records", n)) {
        return Fail::Fail(reader.Error());
    }
    reader.Skip(40 * n);
    reader.I32();
    ObjectHeader header;
    if (!HeaderCount(reader, reader.I32(), ObjectLodRecordBytes, "LOD records", n)) {
        return Fail::Fail(reader.Error());
    }
    // Reserves only after HeaderCount has held the count against the bytes left, so a damaged
    // count cannot ask for a huge block.
    header.ObjectLods.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A reader of its own for each record lets the 4 bytes after the offset go unread without
        // shifting the next record.
        ByteReader record = reader.Sub(ObjectLodRecordBytes);
        record.Skip(12);
        header.ObjectLods.push_back(ObjectLodRecord{record.I32()});
    }
    if (!HeaderCount(reader, reader.I32(), ObjectParentRecordBytes, "parent records", n)) {
        return Fail::Fail(reader.Error());
    }
    header.ObjectParents.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        ByteReader record = reader.Sub(ObjectParentRecordBytes);
        ObjectParentRecord parent;
        // Within the 48 bytes DynamicCount is at byte 38, LodCount at 40 and SlotCount at 43.
        record.Skip(38);
        parent.DynamicCount = record.I16();
        parent.LodCount = record.U8();
        record.Skip(2);
        parent.SlotCount = record.U8();
        header.ObjectParents.push_back(parent);
    }
    // The lists follow only after all the parent records. They are built in the same order, so
    // ObjectParentLists[i] belongs to ObjectParents[i].
    header.ObjectParentLists.reserve(n);
    for (const ObjectParentRecord& parent : header.ObjectParents) {
        ObjectParentListEntry lists;
        std::size_t count = 0;
        // The lists are stored as slots, dynamics, LOD references, which is not the order of the
        // counts in the record. A parent with 2 slots, no dynamics and 1 LOD takes 24 + 0 + 8
        // bytes here.
        if (!HeaderCount(reader, parent.SlotCount, ParentPositionBytes, "slot positions", count)) {
            return Fail::Fail(reader.Error());
        }
        for (std::size_t k = 0; k < count; ++k) {
            lists.SlotPositions.push_back(ReadPosition(reader));
        }
        if (!HeaderCount(reader, parent.DynamicCount, ParentPositionBytes, "dynamic positions", count)) {
            return Fail::Fail(reader.Error());
        }
        for (std::size_t k = 0; k < count; ++k) {
            lists.DynamicPositions.push_back(ReadPosition(reader));
        }
        if (!HeaderCount(reader, parent.LodCount, LodRefBytes, "LOD references", count)) {
            return Fail::Fail(reader.Error());
        }
        for (std::size_t k = 0; k < count; ++k) {
            ByteReader ref = reader.Sub(LodRefBytes);
            // Only the first 4 of the 8 bytes are kept.
            lists.LodRefs.push_back(ObjectLodRef{ref.I32()});
        }
        // An empty list holds one item of zeros.
        if (lists.SlotPositions.empty()) {
            // The parent record still says 0, so its count, not the size of the list, tells
            // whether the item is real.
            lists.SlotPositions.emplace_back();
        }
        if (lists.DynamicPositions.empty()) {
            lists.DynamicPositions.emplace_back();
        }
        if (lists.LodRefs.empty()) {
            lists.LodRefs.emplace_back();
        }
        header.ObjectParentLists.push_back(std::move(lists));
    }
    // Catches a read that failed after the last count check, so a partly filled header is not
    // returned.
    if (reader.Failed()) {
        return Fail::Fail(reader.Error());
    }
    return header;
}

// Each offset marks where a string ends, and the string begins where the last non-empty one ended.
// Offsets 7, 7, 12 give a string from 7 bytes, an empty one and one from 5 bytes.
Result<std::vector<std::string>> ParseTheaterStrings(std::string_view idx, std::string_view wch)
{
    using Fail = Result<std::vector<std::string>>;
    ByteReader offsets(idx);
    const std::uint32_t count = offsets.U32();
    // Covers all the offsets the loop will read, so the loop tests only the text reader.
    if (!offsets.CheckCount(count, 2, std::numeric_limits<std::int32_t>::max(), "string offsets")) {
        return Fail::Fail(offsets.Error());
    }
    ByteReader text(wch);
    std::vector<std::string> strings;
    strings.reserve(count);
    std::int32_t end = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Offsets from 32768 up arrive as negative numbers and would otherwise look like empty
        // strings.
        const std::int32_t e = UInt16ToLong(offsets.I16());
        if (e > end) {
            strings.push_back(text.FixedText(static_cast<std::size_t>(e - end)));
            end = e;
        } else {
            // An offset that does not advance still takes an entry, so later strings keep their
            // numbers; end stays as it was.
            strings.emplace_back();
        }
        if (text.Failed()) {
            return Fail::Fail("string " + std::to_string(i) + ": " + text.Error());
        }
    }
    return strings;
}

bool LoadClassTable(ObjectDatabase& db, const SimImportFolders& folders, Prompter& prompts)
{
    return LoadTable(db.ClassTable, folders, "Falcon4.ct", prompts, &ParseClassTable);
}

bool LoadObjectiveClassData(ObjectDatabase& db, const SimImportFolders& folders, Prompter& prompts)
{
    return LoadTable(db.ObjectiveClassTable, folders, "Falcon4.ocd", prompts, &ParseObjectiveClassData);
}

bool LoadFeatureEntryData(ObjectDatabase& db, const SimImportFolders& folders, Prompter& prompts)
{
    return LoadTable(db.FeatureEntries, folders, "Falcon4.fed", prompts, &ParseFeatureEntries);
}

// Shows nothing to the user. Unlike the table loaders, it also accepts a file whose counts are all
// 0, and the empty header then replaces the old one.
std::optional<LoadFailure> LoadObjectHeader(ObjectDatabase& db, const SimImportFolders& folders)
{
    const std::string name = "KoreaObj.HDR";
    SimFileRead read = ReadSimFile(folders, folders.Sim3dDataDir, name, MaxHeaderFileBytes);
    if (read.Failure) {
        return read.Failure;
    }
    Result<ObjectHeader> header = ParseObjectHeader(read.Bytes);
    if (!header) {
        return PastEnd(folders.Sim3dDataDir, name, header.Error());
    }
    db.Header = std::move(header.Value());
    return std::nullopt;
}

StringsLoad LoadCampaignStrings(ObjectDatabase& db, const SimImportFolders& folders)
{
    StringsLoad load;
    // Set before anything can fail, so each early return below leaves this one entry and not the
    // strings of an earlier theater.
    db.TheaterStrings = {"Nowhere"};
    const std::string idxName = folders.SimTheaterName + ".idx";
    const std::string wchName = folders.SimTheaterName + ".wch";
    // The theater's name comes from the campaign file: it names files of the campaign folder only.
    if (!IsPlainName(folders.SimTheaterName) || folders.Files.FindFile(folders.SimCampaignDir + idxName).empty() ||
        folders.Files.FindFile(folders.SimCampaignDir + wchName).empty()) {
        return load;
    }
    // Both files were found just above, so a failure here most likely means one that is too large
    // or cannot be read.
    SimFileRead idx = ReadSimFile(folders, folders.SimCampaignDir, idxName, MaxStringFileBytes);
    SimFileRead wch = ReadSimFile(folders, folders.SimCampaignDir, wchName, MaxStringFileBytes);
    if (idx.Failure || wch.Failure) {
        // When both reads fail, the ".idx" failure is the one reported.
        load.Failure = idx.Failure ? idx.Failure : wch.Failure;
        return load;
    }
    Result<std::vector<std::string>> strings = ParseTheaterStrings(idx.Bytes, wch.Bytes);
    if (!strings) {
        load.Failure = PastEnd(folders.SimCampaignDir, idxName + " / " + wchName, strings.Error());
        return load;
    }
    // Keeps "Nowhere" in place and Read false, so the list is not left without an entry.
    if (strings->empty()) {
        return load;
    }
    db.TheaterStrings = std::move(strings.Value());
    load.Read = true;
    return load;
}

std::int32_t UInt16ToLong(std::int16_t value)
{
    // -1 becomes 65535 and -32768 becomes 32768; values from 0 up stay the same.
    return value < 0 ? value + 65536 : value;
}

std::string ObjectiveTypeName(std::uint8_t type)
{
    // The order is the type numbering, starting at 1: type 8 takes names[7], "City". A new name
    // has to go at the end, with the bound 31 below raised to match.
    static const char* const names[] = {
        "Airbase",     "Airstrip",      "Armybase",      "Beach",     "Border",  "Bridge",        "Chemical Plant",
        "City",        "Headquarters",  "Depot",         "Factory",   "Ford",    "Fortification", "Hill Top",
        "Junction",    "Nav Beacon",    "Nuclear Plant", "TYPE_PASS", "Port",    "Power Plant",   "Radar Site",
        "Radio Tower", "Rail Terminal", "Railroad",      "Refinery",  "Highway", "Sea",           "Town",
        "Village",     "HART Site",     "SAM Site"};
    if (type >= 1 && type <= 31) {
        return names[type - 1];
    }
    return "Unknown " + FormatNumberDot(type, "0");
}

std::string TeamName(const std::array<std::string, 8>& teamNames, std::uint8_t team)
{
    // team is unsigned, so the upper bound is the only one to test.
    return team < teamNames.size() ? teamNames[team] : std::string();
}
