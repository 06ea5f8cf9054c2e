// The import of a display theater from a simulator theater's terrain: the map picture (one pixel per
// terrain post, coloured by elevation bands, water in the sea colour), the elevation file and a new
// theater record with the theater's origin and its campaign's bullseye.
#pragma once

#include "common/Result.h"
#include "common/SimInstall.h"
#include "display/base/SettingsRecord.h"
#include "display/theaters/ElevationColourTable.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Posts per side the import accepts: whole blocks of 16, and no more than a picture the program shows.
inline constexpr std::int32_t TerrainBlockPosts = 16;
inline constexpr std::int32_t MaxImportTheaterSize = 4096;

// The chosen simulator theater: its name, size and the five files the import reads, as simulator paths
// (Windows-1252, "\" separators) below the installation folder.
struct TheaterImportSource {
    std::int32_t TheaterIndex = 0;
    std::string TheaterName;
    std::int32_t TheaterSize = 0; // posts per side, 0 when the size text is not usable
    std::string SizeError;        // why TheaterSize is 0
    std::string BaseDir;          // the installation folder
    SimPaths Files;               // where the simulator's paths are on this machine
    std::string L2Path;
    std::string O2Path;
    std::string MapHeaderPath;
    std::string TexturePath;
    std::string CampaignPath;
};

// The posts per side from a theater's size text: a positive multiple of 16 up to MaxImportTheaterSize.
Result<std::int32_t> CheckTheaterSize(std::string_view sizeText);

// Theater theaterIndex (1-based) of the BMS installation, whose files are found through paths. An index
// outside its list gives an empty source with a SizeError.
TheaterImportSource PrepareImportSource(const SimInstall& bms, const SimPaths& paths, std::int32_t theaterIndex);

// The file at a simulator path of the source, found without regard to letter case; empty when missing.
std::filesystem::path FindSourceFile(const TheaterImportSource& source, std::string_view simPath);

// The highest post elevation of the theater's terrain (0 when it cannot be read).
std::int16_t SourceMaxHeight(const TheaterImportSource& source);

// The progress of a terrain call in percent: done block rows of total / 16, in single precision.
float ImportProgressPercent(std::int32_t done, std::int32_t total);

using ImportProgress = std::function<void(float percent)>;

// Runs the import and appends the new theater at the end of settings.Maps; returns its index. Every
// failure (a missing or short simulator file, a size that is not usable, a file that cannot be written)
// gives an error: then settings are unchanged and no file of the import is left behind.
Result<std::size_t> ImportTheater(const TheaterImportSource& source, const BandColours& colours,
                                  const std::filesystem::path& appPath, SettingsRecord& settings,
                                  const ImportProgress& progress = {});
