/*
 * Serializes object database specs field by field, with no padding beyond the filler that is
 * written explicitly. The class, objective, feature and point tables share one shape, a 16-bit
 * count followed by fixed-size records, and refer to each other only by the index values in the
 * specs. Those indexes are written unchecked, as are the count overrides, so a caller can produce
 * inconsistent tables. The object header and the string table have their own layouts.
 */
#include "tools/simwriters/ObjectDatabaseWriter.h"

#include "common/ByteWriter.h"

#include <algorithm>

namespace {

void Filler(ByteWriter& out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        out.U8(ObjectDatabaseFiller);
    }
}

// An override changes only the stored count. The callers still write all entries, so a count of 5
// with 2 entries describes a file that ends too early.
template <typename T> std::int16_t CountOf(const std::vector<T>& entries, std::optional<std::int16_t> count)
{
    return count ? *count : static_cast<std::int16_t>(entries.size());
}

} // namespace

// A record takes 81 bytes, with ObjectiveType at 10, VisualType at 60 and DataIndex at 77. Two
// entries give 2 + 2 * 81 = 164 bytes.
std::string ClassTableFile(const std::vector<ClassEntrySpec>& entries, std::optional<std::int16_t> count)
{
    ByteWriter out;
    out.I16(CountOf(entries, count));
    for (const ClassEntrySpec& e : entries) {
        Filler(out, 10);
        out.U8(e.ObjectiveType);
        out.U8(e.SubType);
        Filler(out, 48);
        out.I16(e.VisualType);
        Filler(out, 15);
        out.I32(e.DataIndex);
    }
    return out.Text();
}

// A record takes 54 bytes: Name at 2, FirstPointHeader at 26, FeatureCount at 50 and FirstFeature
// at 52.
std::string ObjectiveClassFile(const std::vector<ObjectiveClassSpec>& entries, std::optional<std::int16_t> count)
{
    ByteWriter out;
    out.I16(CountOf(entries, count));
    for (const ObjectiveClassSpec& e : entries) {
        Filler(out, 2);
        out.FixedText(e.Name, 20);
        Filler(out, 4);
        out.I16(e.FirstPointHeader);
        Filler(out, 22);
        out.U8(e.FeatureCount);
        Filler(out, 1);
        out.I16(e.FirstFeature);
    }
    return out.Text();
}

// A record takes 32 bytes, with the offsets from 16 and Facing at 28.
std::string FeatureEntryFile(const std::vector<FeatureEntrySpec>& entries, std::optional<std::int16_t> count)
{
    ByteWriter out;
    out.I16(CountOf(entries, count));
    for (const FeatureEntrySpec& e : entries) {
        out.I16(e.ClassIndex);
        Filler(out, 14);
        out.F32(e.OffsetX);
        out.F32(e.OffsetY);
        out.F32(e.OffsetZ);
        out.I16(e.Facing);
        Filler(out, 2);
    }
    return out.Text();
}

// A record takes 28 bytes: Heading at 10, FirstPoint at 20, Runway at 24 and NextHeader at 26.
std::string PointHeaderFile(const std::vector<PointHeaderSpec>& headers, std::optional<std::int16_t> count)
{
    ByteWriter out;
    out.I16(CountOf(headers, count));
    for (const PointHeaderSpec& h : headers) {
        Filler(out, 2);
        out.U8(h.Kind);
        out.U8(h.PointCount);
        Filler(out, 6);
        out.I16(h.Heading);
        Filler(out, 8);
        out.I16(h.FirstPoint);
        Filler(out, 2);
        out.U8(h.Runway);
        Filler(out, 1);
        out.I16(h.NextHeader);
    }
    return out.Text();
}

std::string PointDataFile(const std::vector<PointRecordSpec>& points, std::optional<std::int16_t> count)
{
    ByteWriter out;
    out.I16(CountOf(points, count));
    for (const PointRecordSpec& p : points) {
        out.F32(p.X);
        out.F32(p.Y);
        out.I16(p.Type);
        Filler(out, 2);
    }
    return out.Text();
}

std::string ObjectHeaderFile(const ObjectHeaderSpec& spec)
{
    ByteWriter out;
    out.I32(spec.Version);
    out.I32(spec.ColourCount);
    out.I32(0x5A5A5A5A);
    // A negative count is stored as given but adds no records; without the max, the cast to size_t
    // would turn it into a huge length.
    Filler(out, 16 * static_cast<std::size_t>(std::max(spec.ColourCount, 0)));
    out.I32(spec.PaletteCount);
    Filler(out, 1032 * static_cast<std::size_t>(std::max(spec.PaletteCount, 0)));
    out.I32(spec.TextureCount);
    out.I32(0x5A5A5A5A);
    Filler(out, 40 * static_cast<std::size_t>(std::max(spec.TextureCount, 0)));
    out.I32(0x5A5A5A5A);
    out.I32(spec.LodCountOverride ? *spec.LodCountOverride : static_cast<std::int32_t>(spec.LodFileOffsets.size()));
    for (std::int32_t offset : spec.LodFileOffsets) {
        Filler(out, 12);
        out.I32(offset);
        Filler(out, 4);
    }
    out.I32(spec.ParentCountOverride ? *spec.ParentCountOverride : static_cast<std::int32_t>(spec.Parents.size()));
    for (const ObjectParentSpec& parent : spec.Parents) {
        Filler(out, 38);
        out.I16(parent.DynamicCount);
        out.U8(static_cast<std::uint8_t>(parent.LodNumbers.size()));
        Filler(out, 2);
        out.U8(parent.SlotCount);
        Filler(out, 4);
    }
    // The variable data follows only after the 48-byte records of all parents, in the same parent
    // order. A parent with 2 slots, a DynamicCount of 1 and 3 LOD numbers adds 24 + 12 + 24 = 60
    // bytes.
    for (const ObjectParentSpec& parent : spec.Parents) {
        Filler(out, 12 * static_cast<std::size_t>(parent.SlotCount));
        Filler(out, 12 * static_cast<std::size_t>(std::max<std::int16_t>(parent.DynamicCount, 0)));
        for (std::int32_t lod : parent.LodNumbers) {
            out.I32(lod);
            Filler(out, 4);
        }
    }
    return out.Text();
}

// An end offset lies after the zero byte: "ab" and "c" give 3 and 5. Offsets have 16 bits, so the
// strings with their zeros must stay within 65535 bytes.
TheaterStringFiles MakeTheaterStrings(const std::vector<std::string>& strings)
{
    std::vector<std::uint16_t> ends;
    std::string wch;
    for (const std::string& s : strings) {
        wch += s;
        wch += '\0';
        ends.push_back(static_cast<std::uint16_t>(wch.size()));
    }
    return RawTheaterStrings(ends, wch);
}

// Neither the offsets nor the count are compared with wch, so contradictory pairs can be built.
TheaterStringFiles RawTheaterStrings(const std::vector<std::uint16_t>& ends, std::string wch,
                                     std::optional<std::uint32_t> count)
{
    ByteWriter idx;
    idx.U32(count ? *count : static_cast<std::uint32_t>(ends.size()));
    for (std::uint16_t end : ends) {
        idx.U16(end);
    }
    return TheaterStringFiles{idx.Text(), std::move(wch)};
}
