// The object database of a theater as the objective and airfield imports read it: the class table, the
// objective class data, the feature entries, the 3D object header and the theater's string table (".idx"
// and ".wch"). Whatever the bytes, a table that is read holds no more records than its bytes can, and the
// table written again in its documented layout reads back the same; a string table has one string per
// announced offset, none longer than the text it comes from.
#include "display/theaters/ObjectDatabase.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/simwriters/ObjectDatabaseWriter.h"

#include <bit>
#include <functional>
#include <optional>

namespace {

bool SameBits(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// One counted table: read, and when read, written again from its specs (spec of an entry) and read back;
// same compares an entry with the one read back.
template <typename Entry, typename Spec, typename ToSpec, typename Same>
void CheckTable(std::string_view bytes, std::size_t entryBytes, Result<std::vector<Entry>> (*parse)(std::string_view),
                std::string (*write)(const std::vector<Spec>&, std::optional<std::int16_t>), ToSpec spec, Same same)
{
    const Result<std::vector<Entry>> table = parse(bytes);
    if (!table) {
        FUZZ_CHECK(!table.Error().empty());
        return;
    }
    FUZZ_CHECK(table->empty() || table->size() * entryBytes + 2 <= bytes.size());
    std::vector<Spec> specs;
    for (const Entry& e : *table) {
        specs.push_back(spec(e));
    }
    const Result<std::vector<Entry>> again = parse(write(specs, std::nullopt));
    FUZZ_CHECK(again && again->size() == table->size());
    for (std::size_t i = 0; i < table->size(); ++i) {
        FUZZ_CHECK(same((*table)[i], (*again)[i]));
    }
}

void CheckClassTable(std::string_view bytes)
{
    CheckTable(
        bytes, ClassTableEntryBytes, &ParseClassTable, &ClassTableFile,
        [](const ClassTableEntry& e) {
            return ClassEntrySpec{e.ObjectiveType, e.SubType, e.VisualType, e.DataIndex};
        },
        std::equal_to<ClassTableEntry>());
}

void CheckObjectiveClasses(std::string_view bytes)
{
    CheckTable(
        bytes, ObjectiveClassDataBytes, &ParseObjectiveClassData, &ObjectiveClassFile,
        [](const ObjectiveClassData& c) {
            FUZZ_CHECK(c.Name.size() <= 20 && c.Name.find('\0') == std::string::npos);
            return ObjectiveClassSpec{c.Name, c.FirstPointHeader, c.FeatureCount, c.FirstFeature};
        },
        std::equal_to<ObjectiveClassData>());
}

void CheckFeatures(std::string_view bytes)
{
    CheckTable(
        bytes, FeatureEntryBytes, &ParseFeatureEntries, &FeatureEntryFile,
        [](const FeatureEntry& f) {
            return FeatureEntrySpec{f.ClassIndex, f.OffsetX, f.OffsetY, f.OffsetZ, f.Facing};
        },
        // Compared bit for bit: a file may hold any float, not-a-number included.
        [](const FeatureEntry& a, const FeatureEntry& b) {
            return a.ClassIndex == b.ClassIndex && a.Facing == b.Facing && SameBits(a.OffsetX, b.OffsetX) &&
                   SameBits(a.OffsetY, b.OffsetY) && SameBits(a.OffsetZ, b.OffsetZ);
        });
}

void CheckHeader(std::string_view bytes)
{
    const Result<ObjectHeader> header = ParseObjectHeader(bytes);
    if (!header) {
        FUZZ_CHECK(!header.Error().empty());
        return;
    }
    FUZZ_CHECK(header->ObjectParentLists.size() == header->ObjectParents.size());
    FUZZ_CHECK(header->ObjectLods.size() * ObjectLodRecordBytes +
                   header->ObjectParents.size() * ObjectParentRecordBytes <=
               bytes.size());
    ObjectHeaderSpec spec;
    for (const ObjectLodRecord& lod : header->ObjectLods) {
        spec.LodFileOffsets.push_back(lod.FileOffset);
    }
    for (std::size_t i = 0; i < header->ObjectParents.size(); ++i) {
        const ObjectParentRecord& p = header->ObjectParents[i];
        const ObjectParentListEntry& lists = header->ObjectParentLists[i];
        // A count of 0 gives a list of one item of zeros; any other count a list as long as it says.
        FUZZ_CHECK(lists.SlotPositions.size() == std::max<std::size_t>(p.SlotCount, 1));
        FUZZ_CHECK(lists.DynamicPositions.size() == static_cast<std::size_t>(std::max<int>(p.DynamicCount, 1)));
        FUZZ_CHECK(lists.LodRefs.size() == std::max<std::size_t>(p.LodCount, 1));
        ObjectParentSpec parent{p.DynamicCount, p.SlotCount, {}};
        if (p.LodCount > 0) {
            for (const ObjectLodRef& ref : lists.LodRefs) {
                parent.LodNumbers.push_back(ref.LodNumber);
            }
        }
        spec.Parents.push_back(parent);
    }
    const Result<ObjectHeader> again = ParseObjectHeader(ObjectHeaderFile(spec));
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->ObjectLods == header->ObjectLods && again->ObjectParents == header->ObjectParents);
    for (std::size_t i = 0; i < header->ObjectParentLists.size(); ++i) {
        FUZZ_CHECK(again->ObjectParentLists[i].LodRefs == header->ObjectParentLists[i].LodRefs);
    }
}

void CheckStrings(std::string_view idx, std::string_view wch)
{
    const Result<std::vector<std::string>> strings = ParseTheaterStrings(idx, wch);
    if (!strings) {
        FUZZ_CHECK(!strings.Error().empty());
        return;
    }
    FUZZ_CHECK(idx.size() >= 4);
    const std::uint32_t count = static_cast<std::uint8_t>(idx[0]) | (static_cast<std::uint8_t>(idx[1]) << 8) |
                                (static_cast<std::uint32_t>(static_cast<std::uint8_t>(idx[2])) << 16) |
                                (static_cast<std::uint32_t>(static_cast<std::uint8_t>(idx[3])) << 24);
    FUZZ_CHECK(strings->size() == count);
    std::size_t total = 0;
    for (const std::string& s : *strings) {
        FUZZ_CHECK(s.find('\0') == std::string::npos);
        total += s.size() + 1;
    }
    FUZZ_CHECK(total - strings->size() <= wch.size());
    // Written again, each string ended by its zero, as long as the offsets can say where it ends.
    if (total <= 0x7FFF) {
        const TheaterStringFiles files = MakeTheaterStrings(*strings);
        const Result<std::vector<std::string>> again = ParseTheaterStrings(files.Idx, files.Wch);
        FUZZ_CHECK(again && *again == *strings);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    switch (input.Byte() % 5) {
    case 0:
        CheckClassTable(input.Rest());
        break;
    case 1:
        CheckObjectiveClasses(input.Rest());
        break;
    case 2:
        CheckFeatures(input.Rest());
        break;
    case 3:
        CheckHeader(input.Rest());
        break;
    default: {
        const std::string_view idx = input.Chunk();
        CheckStrings(idx, input.Rest());
        break;
    }
    }
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    const auto file = [](std::uint8_t kind, const std::string& bytes) {
        return FuzzInputWriter().Byte(kind).Bytes(bytes).Text();
    };
    const TheaterStringFiles strings = MakeTheaterStrings({"Korea KTO", "", "Kunsan", "Osan"});
    const TheaterStringFiles gaps = RawTheaterStrings({4, 2, 9, 0xFFFF}, std::string("abc\0defgh", 9), 6);
    ObjectHeaderSpec header;
    header.ColourCount = 2;
    header.PaletteCount = 1;
    header.TextureCount = 3;
    header.LodFileOffsets = {0, 4096, 9000};
    header.Parents = {{2, 1, {0, 2}}, {0, 0, {}}, {-3, 4, {1}}};
    ObjectHeaderSpec lying = header;
    lying.ParentCountOverride = 40;
    return {
        file(0, ClassTableFile({{1, 2, 3, 4}, {7, 0, -1, 2}, {31, 9, 0, 0}})),
        file(0, ClassTableFile({{1, 2, 3, 4}}, 9)),
        file(1, ObjectiveClassFile({{"Airbase", 2, 3, 0}, {"A name longer than twenty bytes", -1, 255, 7}})),
        file(2, FeatureEntryFile({{1, 10.5f, -3, 0, 90}, {2, 0, 0, 1e30f, -45}})),
        file(2, FeatureEntryFile({}, -2)),
        file(3, ObjectHeaderFile(header)),
        file(3, ObjectHeaderFile(lying)),
        FuzzInputWriter().Byte(4).Chunk(strings.Idx).Bytes(strings.Wch).Text(),
        FuzzInputWriter().Byte(4).Chunk(gaps.Idx).Bytes(gaps.Wch).Text(),
    };
}
