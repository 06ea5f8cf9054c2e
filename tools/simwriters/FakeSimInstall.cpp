/*
 * Creates an installation on disk and describes it in a registry. The constructors fix base_,
 * where files go, and baseDirText_, the folder text that the registry gets; inside a Wine prefix
 * the two differ. The theater methods build their bytes in memory and pass them to WriteFile,
 * which creates folders as needed. Writing files and registering are independent, so either can be
 * done first or left out.
 */
#include "tools/simwriters/FakeSimInstall.h"

#include <fstream>
#include <stdexcept>

#include "common/ByteWriter.h"
#include "common/Cp1252.h"
#include "common/FileUtil.h"
#include "tools/simwriters/CampaignWriter.h"
#include "tools/simwriters/WinePrefix.h"

namespace {

std::string JoinCrLf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

} // namespace

// baseDirText_ must read base_, not the moved-from parameter; this works because base_ is
// declared, and so initialized, first.
FakeSimInstall::FakeSimInstall(std::filesystem::path base, Flavour flavour)
    : base_(std::move(base)), flavour_(flavour), baseDirText_(FromFsPath(base_))
{
    std::filesystem::create_directories(base_);
}

FakeSimInstall::FakeSimInstall(const FakeWinePrefix& prefix, const std::string& windowsBaseDir, Flavour flavour)
    : flavour_(flavour), baseDirText_(windowsBaseDir)
{
    // Guards the substr(3) below, which drops the drive: "C:\Falcon BMS 4.32" becomes "Falcon BMS
    // 4.32" under the prefix's drive C folder, while baseDirText_ keeps the Windows form.
    if (windowsBaseDir.size() < 3 || !EqualsNoCase(windowsBaseDir.substr(0, 3), "C:\\")) {
        throw std::invalid_argument("not a folder of drive C: " + windowsBaseDir);
    }
    base_ = prefix.DriveC() / ToFsPath(windowsBaseDir.substr(3));
    std::filesystem::create_directories(base_);
}

const char* FakeSimInstall::RegistryKey() const
{
    return flavour_ == Flavour::Falcon4 ? "SOFTWARE\\Microprose\\Falcon\\4.0"
                                        : "SOFTWARE\\Benchmark Sims\\Falcon BMS 4.32";
}

std::string FakeSimInstall::ListRoot() const
{
    return flavour_ == Flavour::Falcon4 ? "" : "Data\\";
}

// The Bms path already contains the Data folder, so it goes to WriteFile without ListRoot in
// front.
std::string FakeSimInstall::TheaterListPath() const
{
    return flavour_ == Flavour::Falcon4 ? "theater.lst" : "Data\\Terrdata\\theaterdefinition\\theater.lst";
}

std::filesystem::path FakeSimInstall::WriteFile(const std::string& simPath, const std::string& bytes) const
{
    std::string relative = simPath;
    for (char& c : relative) {
        if (c == '\\') {
            c = '/';
        }
    }
    const std::filesystem::path file = base_ / ToFsPath(relative);
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps line ends and zero bytes as given; an existing file is replaced.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also true when the file could not be opened, since the write then fails on the same stream.
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file;
}

void FakeSimInstall::WriteTheaterList(const std::vector<std::string>& lines) const
{
    WriteFile(TheaterListPath(), JoinCrLf(lines));
}

void FakeSimInstall::WriteTheaterDefinition(const std::string& entry, const std::vector<std::string>& lines) const
{
    WriteFile(ListRoot() + entry, JoinCrLf(lines));
}

// The size value ends at byte 1072, and the final resize pads with zeros or cuts. A byteCount of
// 1070 therefore keeps only the first two bytes of the value.
std::string FakeSimInstall::TheaterMapBytes(std::int32_t sizeValue, std::size_t byteCount)
{
    ByteWriter out;
    out.Zeros(1068);
    out.I32(sizeValue);
    std::string bytes = out.Text();
    bytes.resize(byteCount, '\0');
    return bytes;
}

std::string FakeSimInstall::TheaterMapBytes(std::int32_t sizeValue, std::size_t byteCount, float lon0, float lat0)
{
    ByteWriter out;
    out.Zeros(1068);
    out.I32(sizeValue);
    // 1104 - 1072 = 32 zeros bring the longitude to its offset.
    out.Zeros(1104 - out.Size());
    out.F32(lon0);
    out.F32(lat0);
    std::string bytes = out.Text();
    bytes.resize(byteCount, '\0');
    return bytes;
}

// Writes neither the theater list nor the definition file; WriteTheaterList and
// WriteTheaterDefinition do that.
void FakeSimInstall::WriteTheaterTerrain(const TheaterTerrainSpec& spec) const
{
    const TerrainFiles terrain = MakeTerrainFiles(spec.Size, spec.Post, TerrainLeadingBytes, spec.Blocks);
    const std::string terrainDir = ListRoot() + spec.TerrainDir;
    WriteFile(terrainDir + "\\terrain\\theater.L2", terrain.L2);
    WriteFile(terrainDir + "\\terrain\\theater.O2", terrain.O2);
    // The map holds the size in blocks of 16 posts, so 32 posts per side give 2. The 1112 bytes
    // end right after the latitude.
    WriteFile(terrainDir + "\\terrain\\theater.map", TheaterMapBytes(spec.Size / 16, 1112, spec.Lon0, spec.Lat0));
    WriteFile(terrainDir + "\\texture\\texture.bin", MakeTextureFile({{1, {{{}, 0}}}, {3, {{{}, 0}}}}));

    CampaignHeaderSpec header;
    header.TeamNames[1] = "USA";
    header.BullseyeX = spec.BullX;
    header.BullseyeY = spec.BullY;
    CampaignWriter campaign;
    campaign.AddHeader("te_new.cmp", header);
    WriteFile(ListRoot() + spec.CampaignDir + "\\te_new.tac", campaign.Build());
}

void FakeSimInstall::WriteTheaterMap(const std::string& terrainDir, std::int32_t sizeValue, std::size_t byteCount) const
{
    WriteFile(ListRoot() + terrainDir + "\\terrain\\theater.map", TheaterMapBytes(sizeValue, byteCount));
}

std::string FakeSimInstall::BaseDirText() const
{
    return baseDirText_;
}

void FakeSimInstall::Register(RegistryStore& store, const std::string& curTheater) const
{
    store.CreateKey(HkeyLocalMachine, RegistryKey());
    // The appended zero counts in the string's length, so an empty curTheater is stored as one
    // byte, not none.
    store.SetValue(HkeyLocalMachine, RegistryKey(), "baseDir", RegValueData{RegSz, BaseDirText() + '\0'});
    store.SetValue(HkeyLocalMachine, RegistryKey(), "curTheater", RegValueData{RegSz, curTheater + '\0'});
}

void FakeSimInstall::Register(WineRegistryText& text, const std::string& curTheater) const
{
    text.Key(RegistryKey()).String("baseDir", BaseDirText()).String("curTheater", curTheater);
}
