// The terrain heights of a theater, one per square km, from "<Name>_Elevation.dat".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class ElevationGrid {
public:
    // No data: every read-out is blank.
    ElevationGrid() = default;

    // n x n little-endian signed 16-bit heights, n = the theater's size rounded. A file shorter than n x n
    // entries has data only where it reaches; a longer one has its surplus ignored.
    static ElevationGrid FromBytes(std::string_view bytes, double theaterSizeKm);
    // A missing file gives a grid without data.
    static ElevationGrid Load(const std::filesystem::path& file, double theaterSizeKm);

    // The status-bar read-out at map position (x, y) km: the height and " ft", or " " where the grid has
    // no data or the point lies outside the theater.
    std::string ReadOut(double xKm, double yKm) const;

    bool HasData() const { return !heights_.empty(); }

private:
    std::vector<std::int16_t> heights_;
    std::int64_t side_ = 0;
    double sizeKm_ = 0;
};
