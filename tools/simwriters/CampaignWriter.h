// Builds campaign files (".tac", ".cam", ".trn") from their documented layout: a directory of named
// sections, the header, objective and objective-state sections compressed with the library's LZSS
// encoder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CampaignLinkSpec {
    std::array<std::uint8_t, 8> Bytes{};
    std::int32_t Value1 = 0;
    std::int32_t Value2 = 0;
};

// One objective record; FieldN is the Nth stored value. Field 18 is ByteList's length and field 24 the
// number of Links; the eight Values are stored only when HasValues (field 25) is not 0.
struct CampaignObjectiveSpec {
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
    std::vector<std::uint8_t> ByteList;
    std::uint8_t Field19 = 0;
    std::int16_t Field20 = 0;
    std::int32_t Field21 = 0;
    std::int32_t Field22 = 0;
    std::uint8_t Field23 = 0;
    std::vector<CampaignLinkSpec> Links;
    std::uint8_t HasValues = 0;
    std::array<float, 8> Values{};
};

// One objective state record: Id, two values, Owner, three bytes, then a byte list (its length stored
// before it).
struct CampaignOwnerSpec {
    std::int32_t Id = 0;
    std::int32_t Value4 = 0;
    std::int32_t Value8 = 0;
    std::uint8_t Owner = 0;
    std::array<std::uint8_t, 3> Bytes{};
    std::vector<std::uint8_t> ByteList;
};

// The campaign header fields that the library reads. Names are raw bytes, cut to their field (20 bytes
// for team names, 40 for the others) and padded with zeros. Every other header byte is Filler.
struct CampaignHeaderSpec {
    std::array<std::string, 8> TeamNames;
    std::array<std::string, 4> Names;
    std::int16_t BullseyeX = 0;
    std::int16_t BullseyeY = 0;
    std::uint8_t Filler = 0;
};

// The expanded bytes of each compressed section.
std::string CampaignHeaderBytes(const CampaignHeaderSpec& header);
std::string ObjectiveRecordBytes(const std::vector<CampaignObjectiveSpec>& objectives);
std::string OwnerRecordBytes(const std::vector<CampaignOwnerSpec>& owners);

// The library's LZSS encoder.
std::string LzssPack(std::string_view bytes);

// Sections as stored in the file, from their expanded bytes.
std::string CmpSectionBytes(std::string_view expanded);
std::string ObjSectionBytes(std::uint16_t count, std::string_view expanded);
std::string ObdSectionBytes(std::uint16_t count, std::string_view expanded);

class CampaignWriter {
public:
    enum class Layout {
        DirectoryLast,  // sections, then the directory (as the simulator writes them)
        DirectoryFirst, // the directory right after its offset, then the sections
    };

    // A section stored as given, with the Size its directory entry carries.
    void AddSection(std::string name, std::string stored, std::int32_t directorySize);
    void AddSection(std::string name, std::string stored);
    void AddHeader(std::string name, const CampaignHeaderSpec& header);
    void AddObjectives(std::string name, const std::vector<CampaignObjectiveSpec>& objectives);
    void AddOwners(std::string name, const std::vector<CampaignOwnerSpec>& owners);

    std::string Build(Layout layout = Layout::DirectoryLast) const;

private:
    struct Section {
        std::string Name;
        std::string Stored;
        std::int32_t DirectorySize = 0;
    };
    std::vector<Section> sections_;
};
