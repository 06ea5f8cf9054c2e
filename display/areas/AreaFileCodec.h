// The byte layouts of the areas: the per-theater areas file (written in version 3, read in versions 3
// and 2) and the exchange file of the export and import commands. Plain encoding and decoding over byte
// buffers; the store and the commands do the file handling.
//
// Fields follow one another without separators or alignment, little-endian; Booleans are 16-bit (0 or
// -1); every text is a field of 100 bytes padded with blanks, read back without its outer blanks; every
// list is a 32-bit count followed by its elements 1..count.
#pragma once

#include "display/areas/AreaRecords.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

inline constexpr std::string_view AreasFileHeaderV3 = "Area File v3";
inline constexpr std::string_view AreasFileHeaderV2 = "Area File v2";
inline constexpr std::string_view AreaExchangeHeader = "Area Export File v3";
inline constexpr std::size_t AreaTextSize = 100;

// The size of an areas file without groups and folders.
inline constexpr std::size_t EmptyAreasFileSize = 108;
// Encoded sizes of the records without their lists.
inline constexpr std::size_t AreaGroupFixedSize = 110;   // version 3 and the exchange file
inline constexpr std::size_t AreaFixedSize = 506;        // version 3 and the exchange file
inline constexpr std::size_t AreaGroupFixedSizeV2 = 106; // no folder index
inline constexpr std::size_t AreaFixedSizeV2 = 394;
inline constexpr std::size_t AreaLineSize = 32;
inline constexpr std::size_t FlightPlanPointSize = 26;
inline constexpr std::size_t FlightPlanPointSizeV2 = 18; // no altitude
inline constexpr std::size_t AreaFolderSize = 102;
// The most elements a list of a file may declare; a larger count marks a damaged file.
inline constexpr std::int32_t AreaListCap = 1 << 24;
// The largest areas or exchange file read.
inline constexpr std::uintmax_t AreaFileMaxBytes = 256u * 1024u * 1024u;

struct AreaLists {
    OneBasedList<AreaFolder> Folders;
    OneBasedList<AreaGroup> Groups;
    bool operator==(const AreaLists&) const = default;
};

// A whole version-3 areas file: header, groups, folders. BeingEdited is not stored.
std::string EncodeAreasFile(const OneBasedList<AreaFolder>& folders, const OneBasedList<AreaGroup>& groups);

// What a reader made of a file.
struct AreaFileRead {
    enum class Outcome {
        Loaded,       // Lists hold the file's content
        WrongVersion, // the header is not the one the reader takes; Lists are empty
        Damaged,      // unreadable, too short, a count or a folder index that cannot be right; Lists are empty
    };
    Outcome What = Outcome::Loaded;
    int Version = 0; // 3 or 2 once the header is known
    AreaLists Lists;
    std::string Error; // what is wrong, for Damaged
};

// Reads a version-3 or version-2 areas file. A version-2 file gets the one visible folder "General" and
// the defaults of what that version lacks. Every count is checked against what is left before anything
// is allocated, every folder index against the folder list, and nothing may follow the last record.
AreaFileRead DecodeAreasFile(std::string_view bytes);

// The exchange file: the areas file's layout with its own header and, inside each area, the waypoint
// altitude font before the flight-plan points.
std::string EncodeAreaExchange(const AreaLists& lists);

// Reads an exchange file with the checks of DecodeAreasFile; a group's folder index must name one of the
// file's folders.
AreaFileRead DecodeAreaExchange(std::string_view bytes);

// The file at path read whole (at most AreaFileMaxBytes) and decoded; a file that cannot be read is
// Damaged, with the reason.
AreaFileRead ReadAreasFile(const std::filesystem::path& path);
AreaFileRead ReadAreaExchange(const std::filesystem::path& path);
