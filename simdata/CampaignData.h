// The in-memory image of one campaign file (".tac", ".cam", ".trn"): a directory of named sections, of
// which the campaign header ("cmp"), the objectives ("obj") and the objective states ("obd") are
// LZSS-compressed. Every count, length and offset read from the file is checked against the file and
// its section before use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// The kind of a section, from the last three characters of its name (compared with regard to case).
enum class CampaignSectionKind : std::int32_t {
    Ignored = 0,
    Te = 1,
    Cmp = 2,
    Obj = 3,
    Obd = 4,
    Uni = 5,
    Tea = 6,
    Evt = 7,
    Plt = 8,
    Pst = 9,
    Wth = 10,
    Ver = 11,
};
constexpr std::size_t CampaignSectionKindCount = 12;

CampaignSectionKind SectionKindFromName(const std::string& name);

struct CampaignDirectoryEntry {
    std::uint8_t NameLength = 0;
    std::string Name;
    std::int32_t Offset = 0;
    std::int32_t Size = 0;
    CampaignSectionKind Kind = CampaignSectionKind::Ignored;
};

// A compressed section as stored and as expanded. Expanded holds UnpackedLength bytes and 100 zero bytes
// to spare.
struct CompressedSection {
    std::vector<std::uint8_t> Packed;
    std::vector<std::uint8_t> Expanded;
    std::int32_t PackedLength = 0;
    std::int32_t UnpackedLength = 0;
};

struct CampaignTeam {
    std::array<std::uint8_t, 2> Lead{};
    std::array<char, 20> TeamName{};
    std::array<std::uint8_t, 200> Rest{};
};

// The expanded campaign header section (2110 bytes); every field is kept as stored.
struct CampaignHeader {
    static constexpr std::size_t StoredSize = 2110;

    std::array<std::int32_t, 3> Values0{};
    std::array<std::int32_t, 3> Values12{};
    std::array<std::uint8_t, 32> Block24{};
    std::array<std::uint8_t, 32> Block56{};
    std::int32_t Value88 = 0;
    std::array<std::uint8_t, 32> Block92{};
    std::int32_t Value124 = 0;
    std::array<CampaignTeam, 8> Teams{};
    std::int32_t Value1904 = 0;
    std::array<std::int32_t, 3> Values1908{};
    std::array<std::int16_t, 7> Values1920{};
    std::array<std::int16_t, 2> Values1934{};
    std::array<std::uint8_t, 8> Values1938{};
    std::int16_t BullseyeX = 0;
    std::int16_t BullseyeY = 0;
    std::array<std::array<char, 40>, 4> Names{};
};

struct ObjectiveLink {
    std::array<std::uint8_t, 8> Bytes{};
    std::int32_t Value1 = 0;
    std::int32_t Value2 = 0;
};

// One objective record; FieldN is the Nth stored value. Field18 is the length of ByteList, Field24 the
// number of Links, Field25 (HasValues) tells whether the eight Values were stored.
struct CampaignObjective {
    std::int16_t Field1 = 0;
    std::int32_t Field2 = 0;
    std::int32_t Field3 = 0;
    std::int16_t Field4 = 0;
    std::int16_t Field5 = 0;
    std::int16_t Field6 = 0;
    float Field7 = 0;
    std::int32_t Field8 = 0;
    std::int16_t Field9 = 0;
    std::int16_t Field10 = 0;
    std::uint8_t Field11 = 0;
    std::int16_t Field12 = 0;
    std::int32_t Field13 = 0;
    std::int32_t Field14 = 0;
    std::uint8_t Field15 = 0;
    std::uint8_t Field16 = 0;
    std::uint8_t Field17 = 0;
    std::uint8_t Field18 = 0;
    std::vector<std::uint8_t> ByteList;
    std::uint8_t Field19 = 0;
    std::int16_t Field20 = 0;
    std::int32_t Field21 = 0;
    std::int32_t Field22 = 0;
    std::uint8_t Field23 = 0;
    std::uint8_t Field24 = 0;
    std::vector<ObjectiveLink> Links;
    std::uint8_t Field25 = 0;
    std::array<float, 8> Values{};
};

// The state of one objective: Id, two values, five bytes (the first is Owner, the fifth the length of
// ByteList), then the byte list.
struct ObjectiveStateRecord {
    std::int32_t Id = 0;
    std::int32_t Value4 = 0;
    std::int32_t Value8 = 0;
    std::uint8_t Owner = 0;
    std::uint8_t Value13 = 0;
    std::uint8_t Value14 = 0;
    std::uint8_t Value15 = 0;
    std::uint8_t ByteListLength = 0;
    std::vector<std::uint8_t> ByteList;
};

struct CampaignData {
    std::vector<CampaignDirectoryEntry> Directory;
    std::int32_t DirectoryOffset = 0;
    std::uint32_t EntryCount = 0;

    // The sections read raw, indexed by kind (".te", "uni", "tea", "evt", "plt", "pst", "wth", "ver").
    std::array<std::vector<std::uint8_t>, CampaignSectionKindCount> RawSections;

    CompressedSection Cmp;
    bool HasHeader = false;
    CampaignHeader Header;

    CompressedSection Obj;
    std::uint16_t ObjCount = 0; // as stored; Objectives holds the records actually read
    std::vector<CampaignObjective> Objectives;

    CompressedSection Obd;
    std::uint16_t ObdCount = 0; // as stored; States holds the records actually read
    std::vector<ObjectiveStateRecord> States;
};

constexpr std::int32_t CampaignReadOk = 0;
constexpr std::int32_t CampaignCannotOpen = 100;
// The file's directory is damaged: nothing was read.
constexpr std::int32_t CampaignDamaged = 101;

// Releases every part of the holder; every length and count becomes 0.
void EmptyCampaignData(CampaignData& data);

// Reads a campaign file into data, which should be empty. Returns CampaignReadOk, CampaignCannotOpen
// (data untouched: no such file, not a file, unreadable or far too large) or CampaignDamaged (data left
// empty). A section that does not fit the file, or whose packed stream ends early, stays empty; an
// objective or state record that does not fit its expanded section ends that list.
std::int32_t ReadCampaignFile(CampaignData& data, const std::filesystem::path& path);
// The same for a file already in memory.
std::int32_t ReadCampaignBytes(CampaignData& data, std::span<const std::uint8_t> file);

// A path from a zero-terminated UTF-8 string.
std::filesystem::path PathFromUtf8(const char* path);
