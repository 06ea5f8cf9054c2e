// A simulator installation with one 32 x 32-post BMS theater "Korea" for the import tests: terrain,
// texture set, theater.map with its origin and a campaign file with its bullseye, registered in a
// registry store and detected.
#pragma once

#include "common/RegistryMemoryStore.h"
#include "common/SimInstall.h"
#include "tests/support/TempHome.h"
#include "tools/simwriters/FakeSimInstall.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ImportFixture {
    static constexpr std::int32_t Size = 32;
    static constexpr float Lon0 = 124.5F;
    static constexpr float Lat0 = 33.25F;
    static constexpr std::int16_t BullX = -5;
    static constexpr std::int16_t BullY = 740;
    static constexpr std::int32_t WaterCode = 0;
    static constexpr std::int32_t LandCode = 16;

    ImportFixture();

    // The post at column x of row y: columns 0-7 water and the chosen edge elevations, the rest rising
    // with the row so that the picture's orientation shows.
    static bool IsWater(int x, int y);
    static std::int16_t Elevation(int x, int y);
    // The band the library gives a post for ascending limits.
    static std::uint8_t Band(int x, int y, const std::vector<std::int16_t>& limits);

    // (Re)writes the theater's simulator files for a terrain of size posts per side.
    void WriteTheaterFiles(std::int32_t size = Size) const;
    // The map header of the theater: size in blocks at 1068, longitude and latitude at 1104 and 1108.
    static std::string MapHeader(std::int32_t blocks, std::size_t bytes = 1112);
    // Reruns the detection.
    void Detect();

    std::filesystem::path Theaters() const { return home.Path() / "Theaters"; }
    std::string TerrainDir() const { return "Terrdata\\korea"; }

    TempHome home;
    FakeSimInstall sim;
    MemoryRegistryStore store;
    SimInstalls installs;
};
