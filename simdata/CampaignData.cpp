/*
 * Turns the bytes of a campaign file into a CampaignData. The first four bytes lead to the
 * directory, which is read completely before data is touched; then each entry is handled by its
 * kind, either copied raw or bounds-checked, expanded and decoded into records. Damage to the
 * directory rejects the file, while damage to a section costs that section or the tail of its list
 * and the read still succeeds. The decoders rely on the expanded buffer and the stored count being
 * set before they run.
 */
#include "simdata/CampaignData.h"

#include "common/ByteReader.h"
#include "common/FileUtil.h"
#include "simdata/Lzss.h"

#include <algorithm>
#include <limits>

namespace {

// Campaign files are a few MiB; anything far beyond is not one.
constexpr std::uint64_t MaxFileSize = 512ull * 1024 * 1024;
// Smallest directory entry: name length, empty name, offset, size.
constexpr std::size_t MinEntrySize = 1 + 4 + 4;
// The fixed fields of ParseObjective with an empty byte list, no links and no values; update it
// when the fields change.
constexpr std::size_t MinObjectiveSize = 57;
// Three 4-byte values and five single bytes, with an empty byte list.
constexpr std::size_t MinStateSize = 17;
// A campaign's expanded sections are a few MiB at most.
constexpr std::uint64_t MaxUnpackedLength = 64ull * 1024 * 1024;
// Spare zero bytes kept after every expanded section.
constexpr std::size_t ExpandedSpare = 100;

// An empty list has no storage: nothing to read then.
bool ReadArray(ByteReader& r, void* dest, std::size_t count)
{
    return count == 0 ? r.Ok() : r.Read(dest, count);
}

// Expands a packed stream to exactly unpackedLength bytes. Fails when the lengths are impossible or the
// stream does not produce them.
bool ExpandSection(CompressedSection& section, const std::uint8_t* packed, std::size_t packedLength,
                   std::int32_t unpackedLength)
{
    // Each flag byte and its eight 2-byte matches (17 bytes) produce at most 8 × 17 bytes.
    if (unpackedLength < 0 || static_cast<std::uint64_t>(unpackedLength) > 8ull * packedLength ||
        static_cast<std::uint64_t>(unpackedLength) > MaxUnpackedLength) {
        // Refused before any allocation: 100 packed bytes may claim at most 800 expanded ones.
        return false;
    }
    const auto unpacked = static_cast<std::size_t>(unpackedLength);
    section.Packed.assign(packed, packed + packedLength);
    // The expander is given the length without the spare, so the tail stays zero.
    section.Expanded.assign(unpacked + ExpandedSpare, 0);
    const LzssExpandResult result = LzssExpand(packed, packedLength, section.Expanded.data(), unpacked);
    // On failure the section is left partly filled, and the callers reset it. The two lengths are
    // set on success alone.
    if (result.SourceEnded || result.Produced != unpacked) {
        return false;
    }
    section.PackedLength = static_cast<std::int32_t>(packedLength);
    section.UnpackedLength = unpackedLength;
    return true;
}

// The bytes [offset, offset + size) of the file when they lie inside it.
const std::uint8_t* SectionBytes(std::span<const std::uint8_t> file, std::int64_t offset, std::int64_t size)
{
    // The size is compared with what remains after the offset, so no sum can overflow. In a file
    // of 100 bytes, offset 90 with size 10 passes and size 11 fails.
    if (offset < 0 || size < 0 || static_cast<std::uint64_t>(offset) > file.size() ||
        static_cast<std::uint64_t>(size) > file.size() - static_cast<std::uint64_t>(offset)) {
        return nullptr;
    }
    return file.data() + offset;
}

// Needs at least StoredSize bytes, which the caller checks. The reads follow the stored order
// without gaps and add up to exactly 2110 bytes; the numbers in the field names are byte offsets,
// as in 12 + 12 + 32 + 32 = 88 for Value88. Adding or moving a read shifts everything after it.
void ParseCampaignHeader(CampaignHeader& h, std::span<const std::uint8_t> expanded)
{
    ByteReader r(expanded.first(CampaignHeader::StoredSize));
    for (auto& v : h.Values0) {
        v = r.I32();
    }
    for (auto& v : h.Values12) {
        v = r.I32();
    }
    ReadArray(r, h.Block24.data(), h.Block24.size());
    ReadArray(r, h.Block56.data(), h.Block56.size());
    h.Value88 = r.I32();
    ReadArray(r, h.Block92.data(), h.Block92.size());
    h.Value124 = r.I32();
    // Eight teams of 2 + 20 + 200 bytes fill offsets 128 to 1904. The names are copied as raw
    // characters, so a terminating zero is not assured.
    for (auto& team : h.Teams) {
        ReadArray(r, team.Lead.data(), team.Lead.size());
        ReadArray(r, team.TeamName.data(), team.TeamName.size());
        ReadArray(r, team.Rest.data(), team.Rest.size());
    }
    h.Value1904 = r.I32();
    for (auto& v : h.Values1908) {
        v = r.I32();
    }
    for (auto& v : h.Values1920) {
        v = r.I16();
    }
    for (auto& v : h.Values1934) {
        v = r.I16();
    }
    ReadArray(r, h.Values1938.data(), h.Values1938.size());
    h.BullseyeX = r.I16();
    h.BullseyeY = r.I16();
    for (auto& name : h.Names) {
        ReadArray(r, name.data(), name.size());
    }
}

// Reads one record of variable length and leaves the reader at the start of the next. The fixed
// fields are not checked one by one: the reader remembers a failure, and the final Ok reports it.
bool ParseObjective(ByteReader& r, CampaignObjective& o)
{
    o.Field1 = r.I16();
    o.Field2 = r.I32();
    o.Field3 = r.I32();
    o.Field4 = r.I16();
    o.Field5 = r.I16();
    o.Field6 = r.I16();
    o.Field7 = r.F32();
    o.Field8 = r.I32();
    o.Field9 = r.I16();
    o.Field10 = r.I16();
    o.Field11 = r.U8();
    o.Field12 = r.I16();
    o.Field13 = r.I32();
    o.Field14 = r.I32();
    o.Field15 = r.U8();
    o.Field16 = r.U8();
    o.Field17 = r.U8();
    o.Field18 = r.U8();
    // Checked before the resize, so the list is not sized for bytes the section lacks.
    if (!r.Need(o.Field18, "objective byte list")) {
        return false;
    }
    o.ByteList.resize(o.Field18);
    ReadArray(r, o.ByteList.data(), o.ByteList.size());
    o.Field19 = r.U8();
    o.Field20 = r.I16();
    o.Field21 = r.I32();
    o.Field22 = r.I32();
    o.Field23 = r.U8();
    o.Field24 = r.U8();
    // A stored link takes 8 + 4 + 4 = 16 bytes, so 3 links need 48 bytes still unread.
    if (!r.CheckCount(o.Field24, 16, 255, "objective links")) {
        return false;
    }
    o.Links.resize(o.Field24);
    for (auto& link : o.Links) {
        ReadArray(r, link.Bytes.data(), link.Bytes.size());
        link.Value1 = r.I32();
        link.Value2 = r.I32();
    }
    o.Field25 = r.U8();
    // With a zero flag the values stay 0 and the next record follows at once; otherwise 32 more
    // bytes belong to this one.
    if (o.Field25 != 0) {
        for (auto& v : o.Values) {
            v = r.F32();
        }
    }
    return r.Ok();
}

void ParseObjectives(CampaignData& data)
{
    data.Objectives.clear();
    // The reader ends at UnpackedLength, so the spare zero bytes are not taken for records.
    ByteReader r(data.Obj.Expanded.data(), static_cast<std::size_t>(data.Obj.UnpackedLength));
    // The stored count is capped by what could fit: a count of 60000 in a section of 570 bytes
    // reserves 10 records.
    data.Objectives.reserve(std::min<std::size_t>(data.ObjCount, r.Size() / MinObjectiveSize));
    for (std::size_t i = 0; i < data.ObjCount; ++i) {
        CampaignObjective o;
        if (!ParseObjective(r, o)) {
            // Where the next record starts is known only from this one, so reading cannot resume
            // after a failure. Records already read are kept.
            break;
        }
        data.Objectives.push_back(std::move(o));
    }
}

void ParseObjectiveStates(CampaignData& data)
{
    data.States.clear();
    ByteReader r(data.Obd.Expanded.data(), static_cast<std::size_t>(data.Obd.UnpackedLength));
    data.States.reserve(std::min<std::size_t>(data.ObdCount, r.Size() / MinStateSize));
    for (std::size_t i = 0; i < data.ObdCount; ++i) {
        ObjectiveStateRecord s;
        s.Id = r.I32();
        s.Value4 = r.I32();
        s.Value8 = r.I32();
        s.Owner = r.U8();
        s.Value13 = r.U8();
        s.Value14 = r.U8();
        s.Value15 = r.U8();
        s.ByteListLength = r.U8();
        if (!r.Need(s.ByteListLength, "objective state byte list")) {
            break;
        }
        s.ByteList.resize(s.ByteListLength);
        ReadArray(r, s.ByteList.data(), s.ByteList.size());
        // Catches a failure in the fixed fields or the list, since neither is checked where it is
        // read.
        if (r.Failed()) {
            break;
        }
        data.States.push_back(std::move(s));
    }
}

// cmp: Size (UnpackedLength field plus packed bytes), UnpackedLength, then Size - 4 packed bytes.
void ReadCampaignHeaderSection(CampaignData& data, std::span<const std::uint8_t> file, std::int32_t offset)
{
    // Cleared first, so when the directory names several such sections the last one counts, even
    // if it turns out damaged.
    data.Cmp = {};
    data.HasHeader = false;
    data.Header = {};
    const std::uint8_t* fields = SectionBytes(file, offset, 8);
    if (fields == nullptr) {
        return;
    }
    ByteReader r(fields, 8);
    const std::int32_t size = r.I32();
    const std::int32_t unpacked = r.I32();
    // Size counts the UnpackedLength field but not itself. At offset 100 with Size 54, the 50
    // packed bytes run from 108 to 158. A Size below 4 gives a negative length, which SectionBytes
    // refuses; the 64-bit arithmetic keeps the sums from overflowing.
    const std::uint8_t* packed = SectionBytes(file, std::int64_t(offset) + 8, std::int64_t(size) - 4);
    if (packed == nullptr || !ExpandSection(data.Cmp, packed, static_cast<std::size_t>(size - 4), unpacked)) {
        data.Cmp = {};
        return;
    }
    // The spare must be taken off: a section of 2050 bytes occupies 2150 and would otherwise pass
    // as a full header. A section that is too short keeps its bytes in Cmp, with HasHeader false.
    if (data.Cmp.Expanded.size() - ExpandedSpare >= CampaignHeader::StoredSize) {
        ParseCampaignHeader(data.Header, data.Cmp.Expanded);
        data.HasHeader = true;
    }
}

// obj: Count, UnpackedLength, PackedLength, then PackedLength packed bytes.
void ReadObjectiveSection(CampaignData& data, std::span<const std::uint8_t> file, std::int32_t offset)
{
    data.Obj = {};
    data.ObjCount = 0;
    data.Objectives.clear();
    const std::uint8_t* fields = SectionBytes(file, offset, 10);
    if (fields == nullptr) {
        return;
    }
    ByteReader r(fields, 10);
    const std::uint16_t count = r.U16();
    const std::int32_t unpacked = r.I32();
    const std::int32_t packedLength = r.I32();
    // Unlike the Size of the other two compressed sections, PackedLength counts the packed bytes
    // alone.
    const std::uint8_t* packed = SectionBytes(file, std::int64_t(offset) + 10, packedLength);
    if (packed == nullptr || !ExpandSection(data.Obj, packed, static_cast<std::size_t>(packedLength), unpacked)) {
        data.Obj = {};
        return;
    }
    // Set once the section has expanded, so a refused section reports 0, and before the parser,
    // which loops up to it.
    data.ObjCount = count;
    ParseObjectives(data);
}

// obd: Size (the next two fields plus packed bytes), Count, UnpackedLength, then Size - 6 packed bytes.
void ReadObjectiveStateSection(CampaignData& data, std::span<const std::uint8_t> file, std::int32_t offset)
{
    data.Obd = {};
    data.ObdCount = 0;
    data.States.clear();
    const std::uint8_t* fields = SectionBytes(file, offset, 10);
    if (fields == nullptr) {
        return;
    }
    ByteReader r(fields, 10);
    const std::int32_t size = r.I32();
    const std::uint16_t count = r.U16();
    const std::int32_t unpacked = r.I32();
    // Size covers Count and UnpackedLength, 6 bytes, so a Size of 56 leaves 50 packed bytes.
    const std::uint8_t* packed = SectionBytes(file, std::int64_t(offset) + 10, std::int64_t(size) - 6);
    if (packed == nullptr || !ExpandSection(data.Obd, packed, static_cast<std::size_t>(size - 6), unpacked)) {
        data.Obd = {};
        return;
    }
    data.ObdCount = count;
    ParseObjectiveStates(data);
}

} // namespace

// "save.obj" gives Obj, while "save.OBJ" and names under three characters give Ignored. The dot
// belongs to ".te", so "note" does not match.
CampaignSectionKind SectionKindFromName(const std::string& name)
{
    if (name.size() < 3) {
        return CampaignSectionKind::Ignored;
    }
    static constexpr struct {
        const char* Suffix;
        CampaignSectionKind Kind;
    } kinds[] = {
        {".te", CampaignSectionKind::Te},  {"cmp", CampaignSectionKind::Cmp}, {"obj", CampaignSectionKind::Obj},
        {"obd", CampaignSectionKind::Obd}, {"uni", CampaignSectionKind::Uni}, {"tea", CampaignSectionKind::Tea},
        {"evt", CampaignSectionKind::Evt}, {"plt", CampaignSectionKind::Plt}, {"pst", CampaignSectionKind::Pst},
        {"wth", CampaignSectionKind::Wth}, {"ver", CampaignSectionKind::Ver},
    };
    const std::string_view last = std::string_view(name).substr(name.size() - 3);
    for (const auto& k : kinds) {
        if (last == k.Suffix) {
            return k.Kind;
        }
    }
    return CampaignSectionKind::Ignored;
}

void EmptyCampaignData(CampaignData& data)
{
    data = CampaignData{};
}

std::int32_t ReadCampaignBytes(CampaignData& data, std::span<const std::uint8_t> file)
{
    ByteReader r(file);
    const std::int32_t directoryOffset = r.I32();
    if (r.Failed() || directoryOffset < 0 || !r.Seek(static_cast<std::size_t>(directoryOffset))) {
        return CampaignDamaged;
    }
    const std::int32_t entryCount = r.I32();
    // Each entry takes at least 9 bytes, so an impossible count is refused before the vector is
    // allocated.
    if (entryCount < 0 || !r.CheckCount(static_cast<std::uint64_t>(entryCount), MinEntrySize,
                                        std::numeric_limits<std::int32_t>::max(), "directory entries")) {
        return CampaignDamaged;
    }
    // Filled locally and moved into data once complete, so a damaged directory leaves data as it
    // was.
    std::vector<CampaignDirectoryEntry> directory(static_cast<std::size_t>(entryCount));
    for (auto& entry : directory) {
        entry.NameLength = r.U8();
        if (!r.Need(entry.NameLength, "section name")) {
            return CampaignDamaged;
        }
        entry.Name = r.Bytes(entry.NameLength);
        entry.Offset = r.I32();
        entry.Size = r.I32();
        entry.Kind = SectionKindFromName(entry.Name);
    }
    // Catches an offset or size that ran past the end, which the loop itself does not test.
    if (r.Failed()) {
        return CampaignDamaged;
    }
    data.Directory = std::move(directory);
    data.DirectoryOffset = directoryOffset;
    data.EntryCount = static_cast<std::uint32_t>(entryCount);

    // A compressed section is located by its offset and its own length fields; the directory's
    // Size is used for raw sections alone.
    for (const auto& entry : data.Directory) {
        switch (entry.Kind) {
        case CampaignSectionKind::Ignored:
            break;
        case CampaignSectionKind::Cmp:
            ReadCampaignHeaderSection(data, file, entry.Offset);
            break;
        case CampaignSectionKind::Obj:
            ReadObjectiveSection(data, file, entry.Offset);
            break;
        case CampaignSectionKind::Obd:
            ReadObjectiveStateSection(data, file, entry.Offset);
            break;
        default: {
            // The kind is the index, so the slots of Ignored, Cmp, Obj and Obd stay empty.
            auto& raw = data.RawSections[static_cast<std::size_t>(entry.Kind)];
            const std::uint8_t* bytes = SectionBytes(file, entry.Offset, entry.Size);
            if (bytes != nullptr) {
                raw.assign(bytes, bytes + entry.Size);
            } else {
                // Drops bytes that an earlier entry of the same kind may have left.
                raw.clear();
            }
            break;
        }
        }
    }
    // Also returned when sections were refused, so callers must look at HasHeader and the lists
    // themselves.
    return CampaignReadOk;
}

std::int32_t ReadCampaignFile(CampaignData& data, const std::filesystem::path& path)
{
    const Result<std::string> file = ReadWholeFile(path, MaxFileSize);
    if (!file) {
        return CampaignCannotOpen;
    }
    // The sections copy what they keep, so data does not depend on this buffer after the return.
    const std::string& bytes = file.Value();
    return ReadCampaignBytes(data, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::filesystem::path PathFromUtf8(const char* path)
{
    if (path == nullptr) {
        return {};
    }
    // The char8_t string makes the path constructor read the text as UTF-8; plain char would be
    // taken in the platform's native narrow encoding, which on Windows is often not UTF-8.
    const std::string_view text(path);
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
