/*
 * Reads a square grid of 16-bit heights and gives the height under a map position as text. Load
 * checks the size, reads no more bytes than the grid can use and passes them to FromBytes, which
 * decodes as many whole entries as there are. ReadOut then relies on the row length and size kept
 * there.
 */
#include "display/base/ElevationGrid.h"

#include "common/ByteReader.h"
#include "common/NumberText.h"

#include <cmath>
#include <fstream>

namespace {

// The largest theater side whose grid is read (entries beyond it are never looked up).
constexpr std::int64_t MaxSide = 8192;

} // namespace

ElevationGrid ElevationGrid::FromBytes(std::string_view bytes, double theaterSizeKm)
{
    ElevationGrid grid;
    grid.sizeKm_ = theaterSizeKm;
    // The negated test also refuses a NaN, and the upper limit bounds side * side before anything
    // is allocated.
    if (!(theaterSizeKm >= 1) || theaterSizeKm > static_cast<double>(MaxSide)) {
        return grid;
    }
    grid.side_ = static_cast<std::int64_t>(RoundHalfEven(theaterSizeKm));
    const std::size_t wanted = static_cast<std::size_t>(grid.side_ * grid.side_);
    const std::size_t present = std::min(wanted, bytes.size() / 2);
    ByteReader reader(bytes);
    grid.heights_.resize(present);
    for (auto& h : grid.heights_) {
        h = reader.I16();
    }
    return grid;
}

ElevationGrid ElevationGrid::Load(const std::filesystem::path& file, double theaterSizeKm)
{
    std::ifstream in(file, std::ios::binary);
    if (!in || !(theaterSizeKm >= 1) || theaterSizeKm > static_cast<double>(MaxSide)) {
        ElevationGrid none;
        none.sizeKm_ = theaterSizeKm;
        return none;
    }
    const auto side = static_cast<std::int64_t>(RoundHalfEven(theaterSizeKm));
    std::string bytes(static_cast<std::size_t>(side * side * 2), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return FromBytes(bytes, theaterSizeKm);
}

std::string ElevationGrid::ReadOut(double xKm, double yKm) const
{
    if (!(xKm >= 0) || xKm >= sizeKm_ || !(yKm >= 0) || yKm >= sizeKm_ || heights_.size() <= 1) {
        return " ";
    }
    // The heights lie row by row along x: with a side of 1024, the point (3.7, 2.2) has index 1024
    // * 2 + 3 = 2051.
    const auto k = side_ * static_cast<std::int64_t>(std::floor(yKm)) + static_cast<std::int64_t>(std::floor(xKm));
    if (k < 0 || static_cast<std::size_t>(k) >= heights_.size()) {
        return " ";
    }
    return std::to_string(heights_[static_cast<std::size_t>(k)]) + " ft";
}
