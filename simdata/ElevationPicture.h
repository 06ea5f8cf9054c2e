// Elevation band pictures: one band byte per terrain post, from ascending elevation limits and the water
// types of the simulator's texture set file ("texture.bin").
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/Result.h"
#include "simdata/Terrain.h"

// One type byte per texture code (code = 16 * set + tile); 0 where no tile gave a value.
struct TextureTypeTable {
    std::vector<std::uint8_t> Types;

    // A code counts as water when its type is 1; codes outside the table are not water.
    bool IsWater(std::int32_t code) const
    {
        return code >= 0 && static_cast<std::size_t>(code) < Types.size() && Types[static_cast<std::size_t>(code)] == 1;
    }
};

// Parses the bytes of a texture set file. Every count is checked against what is left before anything is
// allocated; a short or damaged file fails.
Result<TextureTypeTable> ParseTextureTypeTable(std::string_view bytes);
Result<TextureTypeTable> ReadTextureTypeTable(const std::filesystem::path& path);

// Writes one band byte per post into bands (size x size elements, row-major, like posts), walking the posts
// in the block order of the post files: 0 for a water post at elevation 0; otherwise j + 1 for the first
// limit j that the elevation is below, or the low byte of count when no limit is greater. count is taken as
// a signed 16-bit number of limits; when it is 0 or less the land posts are left alone. The texture file is
// read first: when it cannot be read nothing is written.
Status MakeElevationBands(std::int32_t size, const TerrainPost* posts, std::uint8_t* bands, const std::int16_t* limits,
                          std::int32_t count, const TerrainProgress& progress,
                          const std::filesystem::path& texturePath);
