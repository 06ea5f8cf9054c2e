/*
 * Fills the two installation records in stages, each stage feeding the next: registry values give
 * the base folder, the folder leads to a theater list, each list entry to a definition file, and
 * the definition's terrain folder to a map file holding the size. One table describes both
 * flavours, so the stages run the same loop for each, and only the choice of Kind treats them
 * separately. State passes between stages solely through the SimInstalls argument, so running them
 * out of order works on empty or old fields. Missing files and values lead to empty results or
 * skipped entries rather than errors.
 */
#include "common/SimInstall.h"

#include <array>
#include <fstream>

#include "common/ByteReader.h"
#include "common/Cp1252.h"
#include "common/FileUtil.h"
#include "common/NumberText.h"
#include "common/TextUtil.h"

namespace {

// Theater lists and definition files are small text files; anything larger is not one.
constexpr std::uintmax_t MaxTextFileBytes = 16u * 1024u * 1024u;

// "theater.map" holds the theater's size at this offset (a 32-bit little-endian value in units of 16).
constexpr std::size_t MapSizeOffset = 1068;
// A 64-bit factor, so the product of a 32-bit size and 16 cannot overflow.
constexpr std::int64_t MapSizeFactor = 16;

// What tells the two flavours apart: the registry key, the theater list and the root of its entries
// (relative to the base folder).
struct Flavour {
    // A pointer to member, so the table holds no installation itself and can be applied to
    // whichever SimInstalls object the caller passes.
    SimInstall SimInstalls::*Install;
    const char* RegistryKey;
    const char* TheaterList;
    // Put before the list's entries and the theaters' folders, not before the list's own path: the
    // BMS list lies deeper, yet its entries count from "Data\".
    const char* ListRoot;
};

const std::array<Flavour, 2> Flavours{{
    {&SimInstalls::Falcon4Install, Falcon4RegistryKey, Falcon4TheaterList, ""},
    {&SimInstalls::BmsInstall, BmsRegistryKey, BmsTheaterList, "Data\\"},
}};

// Registry text arrives with its terminating zero. Left in, it would sit between the base folder
// and the "\" appended to it, and a value of just that zero would pass for a non-empty folder.
std::string RemoveNuls(std::string text)
{
    std::erase(text, '\0');
    return text;
}

// The file at a simulator path (written with "\" in any letter case) below the base folder, or an empty
// path when there is no such file. Without a base folder nothing is looked for.
std::filesystem::path FindSimFile(const SimPaths& paths, const std::string& baseDir, const std::string& relative)
{
    // The two texts are joined without a separator, so baseDir must already end in "\".
    return baseDir.empty() ? std::filesystem::path() : paths.FindFile(baseDir + relative);
}

// The lines of a text file, cut at CR, LF or CR LF; nothing when it cannot be read.
std::vector<std::string> ReadLines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    Result<std::string> bytes = ReadWholeFile(file, MaxTextFileBytes);
    if (!bytes) {
        return lines;
    }
    const std::string& text = bytes.Value();
    std::size_t start = 0;
    // Blank lines come out as empty texts, but a line break at the very end adds no extra line.
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // CR LF counts as one break: in "a\r\nb" the break is at 1 and the next line starts at 3.
        // The bounds test keeps a CR in last place from reading past the text.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

// Tries a real open, so a file that exists but may not be read fails too. An empty path is what
// FindSimFile gives for a missing file.
bool CanOpenForReading(const std::filesystem::path& file)
{
    if (file.empty()) {
        return false;
    }
    std::ifstream stream(file, std::ios::binary);
    return stream.is_open();
}

// The field of a theater that a definition key fills, or nullptr for a key the theater does not keep.
std::string* TheaterField(SimTheaterDef& theater, const std::string& key)
{
    struct KeyField {
        const char* Key;
        std::string SimTheaterDef::*Field;
    };
    // Keys are compared exactly, so they must stand here in capitals, as ReadDefinition passes
    // them. MINTACAN is absent because its field is a number.
    static const std::array<KeyField, 13> fields{{
        {"NAME", &SimTheaterDef::Name},
        {"CAMPAIGNDIR", &SimTheaterDef::CampaignDir},
        {"OBJECTDIR", &SimTheaterDef::ObjectDir},
        {"DESC", &SimTheaterDef::Description},
        {"BITMAP", &SimTheaterDef::Bitmap},
        {"TERRAINDIR", &SimTheaterDef::TerrainDir},
        {"ARTDIR", &SimTheaterDef::ArtDir},
        {"MOVIEDIR", &SimTheaterDef::MovieDir},
        {"UISOUNDDIR", &SimTheaterDef::UiSoundDir},
        {"MISCTEXDIR", &SimTheaterDef::MiscTexDir},
        {"3DDATADIR", &SimTheaterDef::Data3dDir},
        {"SOUNDDIR", &SimTheaterDef::SoundDir},
        {"SPECIALDBDIR", &SimTheaterDef::SpecialDbDir},
    }};
    for (const auto& entry : fields) {
        if (key == entry.Key) {
            return &(theater.*entry.Field);
        }
    }
    return nullptr;
}

// Keys match in any letter case. When a key is repeated the last line wins, a known text key
// without a value empties its field, and a field whose key is absent keeps what it had.
void ReadDefinition(SimTheaterDef& theater, const std::filesystem::path& file)
{
    for (const std::string& raw : ReadLines(file)) {
        const std::string line = Trim(raw);
        if (!IsDataLine(line, "#")) {
            continue;
        }
        const std::string key = Cp1252Upper(SplitKeyValue(line, 1));
        const std::string value = SplitKeyValue(line, 2);
        if (key == "MINTACAN") {
            theater.MinTacan = RoundToInt16(ParseLeadingNumber(value));
        } else if (std::string* field = TheaterField(theater, key)) {
            *field = value;
        }
    }
}

// The size text of a "theater.map": the 32-bit value at MapSizeOffset times MapSizeFactor in decimal, or
// empty when the file is too short to hold it.
std::string MapSizeText(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::array<char, MapSizeOffset + 4> head{};
    stream.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Also covers a file that could not be opened, since nothing is read then. The full 1068 + 4 =
    // 1072 bytes are required.
    if (stream.gcount() != static_cast<std::streamsize>(head.size())) {
        return {};
    }
    ByteReader reader(std::string_view(head.data(), head.size()));
    reader.Seek(MapSizeOffset);
    // For example, the bytes 00 04 00 00 are 1024, which gives "16384".
    const std::int64_t size = static_cast<std::int64_t>(reader.I32()) * MapSizeFactor;
    return std::to_string(size);
}

} // namespace

bool IsFalcon4Installed(const SimInstall& install)
{
    return install.Kind == SimKindFalcon4 || install.Kind == SimKindFalcon4WithDxl;
}

bool IsBmsInstalled(const SimInstall& install)
{
    return install.Kind == SimKindBms;
}

std::int32_t QueryRegValue(RegistryStore& store, std::int32_t root, const std::string& subkey,
                           const std::string& valueName, RegVariant& value)
{
    RegValueData stored;
    const std::int32_t code = store.QueryValue(root, subkey, valueName, stored);
    if (code != RegSuccess) {
        return code;
    }
    if (stored.Type == RegSz) {
        value = stored.Data;
        return RegSuccess;
    }
    if (stored.Type == RegDword) {
        std::uint32_t number = 0;
        for (std::size_t i = 0; i < 4 && i < stored.Data.size(); ++i) {
            // Lowest byte first: 10 27 00 00 gives 0x2710, or 10000. Going through unsigned char
            // keeps a byte of 0x80 or more from spreading its sign over the higher bits. Data
            // shorter than four bytes leaves the missing high bytes zero.
            number |= static_cast<std::uint32_t>(static_cast<unsigned char>(stored.Data[i])) << (8 * i);
        }
        value = static_cast<std::int32_t>(number);
        return RegSuccess;
    }
    return -1;
}

RegVariant ReadRegValue(RegistryStore& store, std::int32_t root, const std::string& subkey,
                        const std::string& valueName)
{
    // Reading needs no write access: the key is opened for query only.
    RegVariant value;
    // The result codes end here: a failed open or query just leaves the value as constructed.
    if (store.OpenKey(root, subkey, KeyQueryValue) == RegSuccess) {
        QueryRegValue(store, root, subkey, valueName, value);
    }
    return value;
}

void ReadSimRegistry(SimInstalls& installs, RegistryStore& store)
{
    for (const Flavour& flavour : Flavours) {
        SimInstall& install = installs.*flavour.Install;
        const std::string baseDir =
            RemoveNuls(RegVariantText(ReadRegValue(store, HkeyLocalMachine, flavour.RegistryKey, "baseDir")));
        // Assigned on every read, unlike BaseDir below, which is replaced only by a non-empty
        // value.
        install.CurTheater =
            RemoveNuls(RegVariantText(ReadRegValue(store, HkeyLocalMachine, flavour.RegistryKey, "curTheater")));

        cRegistry registry(store, "");
        registry.ClassKey(HkeyLocalMachine);
        registry.SectionKey(flavour.RegistryKey);
        registry.ValueKey("PilotCallsign");
        const RegVariant callsign = registry.Value();
        const auto* bytes = std::get_if<RegByteArray>(&callsign);
        // Raw bytes are converted as ANSI text only when the stored type is binary too; everything
        // else takes the general conversion.
        if (bytes != nullptr && registry.ValueType() == RegBinary) {
            install.PilotCallsign = AnsiBytesToString(*bytes);
        } else {
            install.PilotCallsign = RegVariantText(callsign);
        }

        if (!baseDir.empty()) {
            install.BaseDir = baseDir + "\\";
        }
    }
}

void ReadTheaterLists(SimInstalls& installs, const SimPaths& paths, const SimMessageFn& message)
{
    for (const Flavour& flavour : Flavours) {
        SimInstall& install = installs.*flavour.Install;
        // Cleared before the list is looked for, so an installation whose list has gone does not
        // keep its earlier theaters.
        install.Theaters.Clear();
        // Without a base folder there is no list to read: the current folder is not searched.
        const std::filesystem::path list = FindSimFile(paths, install.BaseDir, flavour.TheaterList);
        if (list.empty()) {
            continue;
        }
        for (const std::string& raw : ReadLines(list)) {
            const std::string line = Trim(raw);
            if (!IsDataLine(line, "#")) {
                continue;
            }
            const std::string tdfFile = FixSlashes(line);
            // Tested at the same place ReadTheaterDefinitions later looks, list root included.
            if (!CanOpenForReading(FindSimFile(paths, install.BaseDir, flavour.ListRoot + tdfFile))) {
                if (message) {
                    message("Error", "The theaters.lst entry \"" + line +
                                         "\" doesn't exist on your system. It will be discarded.");
                }
                continue;
            }
            // Only TdfFile is set here; the other fields wait for the definition and size stages.
            // An entry listed twice gives two theaters.
            SimTheaterDef theater;
            theater.TdfFile = tdfFile;
            install.Theaters.Add(std::move(theater));
        }
    }
}

void ReadTheaterDefinitions(SimInstalls& installs, const SimPaths& paths)
{
    for (const Flavour& flavour : Flavours) {
        SimInstall& install = installs.*flavour.Install;
        for (SimTheaterDef& theater : install.Theaters) {
            const std::filesystem::path file = FindSimFile(paths, install.BaseDir, flavour.ListRoot + theater.TdfFile);
            if (!file.empty()) {
                ReadDefinition(theater, file);
            }
        }
    }
}

void ReadTheaterSizes(SimInstalls& installs, const SimPaths& paths)
{
    for (const Flavour& flavour : Flavours) {
        SimInstall& install = installs.*flavour.Install;
        for (SimTheaterDef& theater : install.Theaters) {
            // With a TerrainDir of "Terrdata\korea", a BMS theater's map is sought at
            // "Data\Terrdata\korea\terrain\theater.map" below the base folder.
            const std::filesystem::path map =
                FindSimFile(paths, install.BaseDir, flavour.ListRoot + theater.TerrainDir + "\\terrain\\theater.map");
            theater.SizeText = map.empty() ? std::string() : MapSizeText(map);
        }
    }
}

void DetectSimInstalls(SimInstalls& installs, RegistryStore& store, const SimPaths& paths, const SimMessageFn& message)
{
    ReadSimRegistry(installs, store);

    SimInstall& falcon = installs.Falcon4Install;
    // For Falcon 4 a known base folder is enough, even without a theater list.
    if (falcon.BaseDir.empty()) {
        falcon.Kind = SimKindNone;
    } else {
        const bool hasDxl = !FindSimFile(paths, falcon.BaseDir, "terrdata\\objects\\KoreaObj.Dxl").empty();
        falcon.Kind = hasDxl ? SimKindFalcon4WithDxl : SimKindFalcon4;
    }
    SimInstall& bms = installs.BmsInstall;
    // An empty BaseDir needs no test of its own, as FindSimFile then returns an empty path.
    bms.Kind = FindSimFile(paths, bms.BaseDir, BmsTheaterList).empty() ? SimKindNone : SimKindBms;

    // The order matters: definitions are read for the theaters the lists produced, and sizes need
    // the TerrainDir that the definitions supply.
    ReadTheaterLists(installs, paths, message);
    ReadTheaterDefinitions(installs, paths);
    ReadTheaterSizes(installs, paths);
}

std::string FixSlashes(const std::string& text)
{
    std::string result = text;
    for (char& c : result) {
        if (c == '/') {
            c = '\\';
        }
    }
    return result;
}

std::string SplitKeyValue(const std::string& line, std::int16_t part)
{
    const std::string trimmed = Trim(line);
    // Trimming first keeps an indented line from yielding an empty key. "NAME  Korea" splits into
    // "NAME" and "Korea", the second space going in the trim of part 2.
    const std::size_t space = trimmed.find(' ');
    if (part == 1) {
        return space == std::string::npos ? trimmed : trimmed.substr(0, space);
    }
    if (part == 2) {
        return space == std::string::npos ? std::string() : Trim(trimmed.substr(space + 1));
    }
    return {};
}
