// Builds the simulator's object database files from their documented layouts: the class table
// "Falcon4.ct", the objective class data "Falcon4.ocd", the feature entries "Falcon4.fed", the point
// headers "Falcon4.phd" and point data "Falcon4.pd", the 3D object header "KoreaObj.HDR" and a theater
// string table (".idx" and ".wch"). Bytes that no reader interprets
// are filled with a marker, so that a reader taking a field from the wrong offset reads nonsense.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The marker byte of the uninterpreted bytes.
inline constexpr std::uint8_t ObjectDatabaseFiller = 0xA5;

struct ClassEntrySpec {
    std::uint8_t ObjectiveType = 0;
    std::uint8_t SubType = 0;
    std::int16_t VisualType = 0;
    std::int32_t DataIndex = 0;
};

struct ObjectiveClassSpec {
    std::string Name; // cut to 20 bytes, padded with zeros
    std::int16_t FirstPointHeader = 0;
    std::uint8_t FeatureCount = 0;
    std::int16_t FirstFeature = 0;
};

struct FeatureEntrySpec {
    std::int16_t ClassIndex = 0;
    float OffsetX = 0;
    float OffsetY = 0;
    float OffsetZ = 0;
    std::int16_t Facing = 0;
};

// The files: a 16-bit count (the number of entries unless count is given), then the entries.
std::string ClassTableFile(const std::vector<ClassEntrySpec>& entries, std::optional<std::int16_t> count = {});
std::string ObjectiveClassFile(const std::vector<ObjectiveClassSpec>& entries, std::optional<std::int16_t> count = {});
std::string FeatureEntryFile(const std::vector<FeatureEntrySpec>& entries, std::optional<std::int16_t> count = {});

struct PointHeaderSpec {
    std::uint8_t Kind = 0; // 8 runway outline, 1 runway end
    std::uint8_t PointCount = 0;
    std::int16_t Heading = 0;
    std::int16_t FirstPoint = 0;
    std::uint8_t Runway = 0;
    std::int16_t NextHeader = 0;
};

struct PointRecordSpec {
    float X = 0; // feet
    float Y = 0;
    std::int16_t Type = 0;
};

std::string PointHeaderFile(const std::vector<PointHeaderSpec>& headers, std::optional<std::int16_t> count = {});
std::string PointDataFile(const std::vector<PointRecordSpec>& points, std::optional<std::int16_t> count = {});

struct ObjectParentSpec {
    std::int16_t DynamicCount = 0;
    std::uint8_t SlotCount = 0;
    // LodCount is the number of LodNumbers.
    std::vector<std::int32_t> LodNumbers;
};

struct ObjectHeaderSpec {
    std::int32_t Version = 1;
    // Records that no reader keeps: colours (16 bytes), palettes (1032 bytes), textures (40 bytes).
    std::int32_t ColourCount = 0;
    std::int32_t PaletteCount = 0;
    std::int32_t TextureCount = 0;
    std::vector<std::int32_t> LodFileOffsets;
    std::vector<ObjectParentSpec> Parents;
    // Counts written in place of the list sizes, when given.
    std::optional<std::int32_t> LodCountOverride;
    std::optional<std::int32_t> ParentCountOverride;
};

std::string ObjectHeaderFile(const ObjectHeaderSpec& spec);

struct TheaterStringFiles {
    std::string Idx;
    std::string Wch;
};

// The strings one after another, each ended by one zero byte, with their end offsets.
TheaterStringFiles MakeTheaterStrings(const std::vector<std::string>& strings);
// An ".idx" file of these end offsets (count = their number unless given) and the ".wch" bytes as given.
TheaterStringFiles RawTheaterStrings(const std::vector<std::uint16_t>& ends, std::string wch,
                                     std::optional<std::uint32_t> count = {});
