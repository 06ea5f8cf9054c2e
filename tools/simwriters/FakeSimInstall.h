// A fake simulator installation for tests: a base folder with a theater list, theater definition files,
// "theater.map" files and other files at simulator paths, and its registry key in a RegistryStore or in
// the registry file of a Wine prefix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/RegistryStore.h"
#include "tools/simwriters/TerrainWriter.h"

class FakeWinePrefix;
class WineRegistryText;

// A theater that the theater import can read (see FakeSimInstall::WriteTheaterTerrain).
struct TheaterTerrainSpec {
    std::string TerrainDir;  // relative to the list's root, "\" separators
    std::string CampaignDir; // the same
    std::int32_t Size = 32;  // posts per side, a multiple of 16
    float Lon0 = 0;
    float Lat0 = 0;
    std::int16_t BullX = 0;
    std::int16_t BullY = 0;
    // The post at column x of row y; texture codes 0-15 are water, 16-31 land.
    std::function<TerrainPostValue(int x, int y)> Post;
    EqualBlocks Blocks = EqualBlocks::Apart;
};

class FakeSimInstall {
public:
    enum class Flavour { Falcon4, Bms };

    // The installation lives in base (created when missing).
    FakeSimInstall(std::filesystem::path base, Flavour flavour);
    // The installation in a Wine prefix at windowsBaseDir, a folder of drive C ("C:\Falcon BMS 4.32").
    FakeSimInstall(const FakeWinePrefix& prefix, const std::string& windowsBaseDir, Flavour flavour);

    const std::filesystem::path& Base() const { return base_; }
    Flavour Kind() const { return flavour_; }
    // The registry key of the flavour (under HKEY_LOCAL_MACHINE).
    const char* RegistryKey() const;
    // The root of the theater list's entries relative to the base folder: "" or "Data\".
    std::string ListRoot() const;
    // The theater list relative to the base folder, as the simulator names it.
    std::string TheaterListPath() const;

    // Writes bytes at a path below the base folder written with "\" or "/" (the letter case is kept as
    // given), creating its folders.
    std::filesystem::path WriteFile(const std::string& simPath, const std::string& bytes) const;

    // The theater list with these lines (CR LF line ends).
    void WriteTheaterList(const std::vector<std::string>& lines) const;
    // A theater definition file at entry (relative to the list's root) with these lines (CR LF line ends).
    void WriteTheaterDefinition(const std::string& entry, const std::vector<std::string>& lines) const;
    // "theater.map" of the terrain folder terrainDir (relative to the list's root): byteCount bytes with
    // sizeValue as a 32-bit little-endian value at offset 1068 when it fits.
    void WriteTheaterMap(const std::string& terrainDir, std::int32_t sizeValue, std::size_t byteCount = 1072) const;
    static std::string TheaterMapBytes(std::int32_t sizeValue, std::size_t byteCount);
    // The same with the theater's origin, longitude and latitude as 32-bit floats at 1104 and 1108, when
    // they fit.
    static std::string TheaterMapBytes(std::int32_t sizeValue, std::size_t byteCount, float lon0, float lat0);
    // The files the theater import reads: in spec.TerrainDir "terrain\theater.L2" and "theater.O2" of the
    // posts, "terrain\theater.map" with the size in blocks and the origin (1112 bytes) and
    // "texture\texture.bin" (texture set 0 water, set 1 land); in spec.CampaignDir "te_new.tac" with the
    // bullseye.
    void WriteTheaterTerrain(const TheaterTerrainSpec& spec) const;

    // Registers the installation: baseDir (the base folder as text, without a final separator) and
    // curTheater as REG_SZ values with their terminating zero byte, under the flavour's key.
    void Register(RegistryStore& store, const std::string& curTheater = "") const;
    // The same values in the text of a registry file (a "system.reg").
    void Register(WineRegistryText& text, const std::string& curTheater = "") const;
    // The base folder as the registry holds it: its path on this machine, or the Windows path in a prefix.
    std::string BaseDirText() const;

private:
    std::filesystem::path base_;
    Flavour flavour_;
    std::string baseDirText_;
};
