/*
 * Hands the contents of an already read CampaignData to a caller: copied into buffers, filled into
 * arrays, reported through callbacks or written as two files. The functions share no state, leave
 * the campaign unchanged and can be called in any order. Buffers and arrays come without a length,
 * so the caller must size them from the same campaign beforehand.
 */
#include "simdata/CampaignExports.h"

#include "common/AtomicFile.h"

#include <cstring>
#include <string_view>

namespace {

// Callback arguments: 16-bit values and bytes widened without sign.
std::int32_t Widen(std::int16_t v)
{
    // Going through uint16_t stops sign extension: a stored -1 (0xFFFF) arrives as 65535, not as
    // -1.
    return static_cast<std::uint16_t>(v);
}
// The field's type picks the overload. An argument of another integer type, such as int32_t, would
// be ambiguous and not compile, so a changed field type shows up at build time.
std::int32_t Widen(std::uint8_t v)
{
    return v;
}

// Replaces the file as a whole, so that a failed write leaves any old file as it was.
bool WriteWholeFile(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t count)
{
    return WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes), count)).Ok();
}

} // namespace

void CopyCountryNames(const CampaignData& data, const std::array<char*, 8>& teams, const std::array<char*, 4>& names)
{
    for (std::size_t i = 0; i < teams.size(); ++i) {
        if (teams[i] == nullptr) {
            continue;
        }
        // Bound even without a header, because the field's width also sets how many bytes are
        // zeroed below.
        const auto& name = data.Header.Teams[i].TeamName;
        if (data.HasHeader) {
            // The whole field is copied and no terminator is added: a team name that uses all 20
            // bytes arrives without a closing zero.
            std::memcpy(teams[i], name.data(), name.size());
        } else {
            std::memset(teams[i], 0, name.size());
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == nullptr) {
            continue;
        }
        const auto& name = data.Header.Names[i];
        if (data.HasHeader) {
            std::memcpy(names[i], name.data(), name.size());
        } else {
            std::memset(names[i], 0, name.size());
        }
    }
}

void FillTacObjectives(const CampaignData& data, TacObjective* objectives, ObjectiveOwnerEntry* ownerEntries)
{
    if (objectives != nullptr) {
        // The array needs room for Objectives.size() elements. Field4, Field25, Values, ByteList
        // and Links are not carried over here; ReportObjectives delivers them.
        for (std::size_t i = 0; i < data.Objectives.size(); ++i) {
            const CampaignObjective& o = data.Objectives[i];
            TacObjective& t = objectives[i];
            t.ClassIndex = o.Field1;
            t.Id = o.Field2;
            t.Field3 = o.Field3;
            t.X = o.Field5;
            t.Y = o.Field6;
            t.Field7 = o.Field7;
            t.Field8 = o.Field8;
            t.Field9 = o.Field9;
            t.Field10 = o.Field10;
            t.Owner = o.Field11;
            t.Station = o.Field12;
            t.Field13 = o.Field13;
            t.Field14 = o.Field14;
            t.Field15 = o.Field15;
            t.Field16 = o.Field16;
            t.Field17 = o.Field17;
            t.Field18 = o.Field18;
            t.Field19 = o.Field19;
            t.NameIndex = o.Field20;
            t.ParentId = o.Field21;
            t.Field22 = o.Field22;
            t.Field23 = o.Field23;
            t.Field24 = o.Field24;
        }
    }
    if (ownerEntries != nullptr) {
        // These entries follow the state records, not the objectives, so entry i need not belong
        // to objectives[i]; its Id tells which one it describes.
        for (std::size_t i = 0; i < data.States.size(); ++i) {
            ownerEntries[i].Id = data.States[i].Id;
            ownerEntries[i].Owner = data.States[i].Owner;
        }
    }
}

// Calls come in a fixed order: Count once, then for each objective its Objective call, its bytes
// and its links. The zero-based i ties them together. A null callback drops its own calls and
// leaves the others as they are.
std::int16_t ReportObjectives(const CampaignData& data, const ObjectiveCallbacks& callbacks)
{
    const auto count = static_cast<std::int32_t>(data.Objectives.size());
    if (callbacks.Count != nullptr) {
        callbacks.Count(count);
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const CampaignObjective& o = data.Objectives[static_cast<std::size_t>(i)];
        if (callbacks.Objective != nullptr) {
            const auto& v = o.Values;
            callbacks.Objective(i, Widen(o.Field1), o.Field2, o.Field3, Widen(o.Field4), Widen(o.Field5),
                                Widen(o.Field6), o.Field7, o.Field8, Widen(o.Field9), Widen(o.Field10),
                                Widen(o.Field11), Widen(o.Field12), o.Field13, o.Field14, Widen(o.Field15),
                                Widen(o.Field16), Widen(o.Field17), Widen(o.Field18), Widen(o.Field19),
                                Widen(o.Field20), o.Field21, o.Field22, Widen(o.Field23), Widen(o.Field24),
                                Widen(o.Field25), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        }
        if (callbacks.Byte != nullptr) {
            // j restarts at 0 for each objective, and an empty list makes no call.
            for (std::size_t j = 0; j < o.ByteList.size(); ++j) {
                callbacks.Byte(i, static_cast<std::int32_t>(j), o.ByteList[j]);
            }
        }
        if (callbacks.Link != nullptr) {
            for (std::size_t j = 0; j < o.Links.size(); ++j) {
                const ObjectiveLink& l = o.Links[j];
                callbacks.Link(i, static_cast<std::int32_t>(j), l.Bytes[0], l.Bytes[1], l.Bytes[2], l.Bytes[3],
                               l.Bytes[4], l.Bytes[5], l.Bytes[6], l.Bytes[7], l.Value1, l.Value2);
            }
        }
    }
    return static_cast<std::int16_t>(count);
}

bool WriteHeaderSection(const CampaignData& data, const std::filesystem::path& rawPath,
                        const std::filesystem::path& expandedPath)
{
    // Both results are stored before they are combined: with the calls placed directly around &&,
    // a failed raw file would keep the expanded one from being written. The counts come from the
    // length fields, not from the buffers' sizes, so they must lie within what the buffers hold.
    const bool raw = WriteWholeFile(rawPath, data.Cmp.Packed.data(), static_cast<std::size_t>(data.Cmp.PackedLength));
    const bool expanded =
        WriteWholeFile(expandedPath, data.Cmp.Expanded.data(), static_cast<std::size_t>(data.Cmp.UnpackedLength));
    return raw && expanded;
}
