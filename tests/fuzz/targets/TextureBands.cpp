// Elevation bands from the texture set file ("texture.bin") of any content, any posts and any limits:
// every band written is a band the limits can give, and a texture file that cannot be read writes none.
#include "simdata/ElevationPicture.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/simwriters/TerrainWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    // The same bytes go to the in-memory parser and into the file, so the two readings can be
    // compared later.
    const std::string_view textures = input.Chunk();
    const Result<TextureTypeTable> table = ParseTextureTypeTable(textures);
    const std::filesystem::path path = WriteFuzzScratchFile("texture.bin", textures);

    // Posts per side run from 16 to 39 and the count from -2 to 9. A negative or zero count
    // reaches the call unchanged, with an empty limits list.
    const std::int32_t posts = 16 + input.Byte() % 24;
    const auto count = static_cast<std::int16_t>(input.Byte() % 12 - 2);
    std::vector<std::int16_t> limits(static_cast<std::size_t>(std::max<std::int16_t>(count, 0)));
    for (std::int16_t& limit : limits) {
        limit = static_cast<std::int16_t>(input.U16());
    }
    std::vector<TerrainPost> grid(static_cast<std::size_t>(posts) * static_cast<std::size_t>(posts));
    for (TerrainPost& p : grid) {
        p.TextureCode = static_cast<std::int8_t>(input.Byte());
        p.Elevation = static_cast<std::int16_t>(static_cast<std::int8_t>(input.Byte()) * 64);
    }
    // The largest band possible here is 9, so 0xEE marks a post that was never written.
    constexpr std::uint8_t Fill = 0xEE;
    std::vector<std::uint8_t> bands(grid.size(), Fill);
    const Status made = MakeElevationBands(posts, grid.data(), bands.data(), limits.data(), count, {}, path);
    FUZZ_CHECK(made.Ok() == table.Ok());
    for (const std::uint8_t band : bands) {
        // Three limits allow bands 0 to 3. Fill is accepted even after success, but after a
        // failure it is the only value accepted.
        FUZZ_CHECK(band == Fill || band <= std::max<std::int16_t>(count, 0));
        FUZZ_CHECK(made.Ok() || band == Fill);
    }
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    const TextureSetSpec water{1, {{{1, 1}, 2}, {{1, 3}, 0}, {{}, 1}}};
    const TextureSetSpec land{0, {{{2}, 1}}};
    const TextureSetSpec mixed{3, {{{}, 0}, {{1}, 2}}};
    std::vector<std::string> seeds;
    for (const std::string& file : {MakeTextureFile({water, land, water}), MakeTextureFile({mixed, water})}) {
        FuzzInputWriter w;
        // Read back as 16 posts per side and 5 - 2 = 3 limits, hence the 16 * 16 pairs below.
        // Elevation bytes are signed: k = 201 becomes -55 * 64 = -3520.
        w.Chunk(file).Byte(0).Byte(5).U16(0).U16(100).U16(1000);
        for (int k = 0; k < 16 * 16; ++k) {
            w.Byte(static_cast<std::uint8_t>(k % 40)).Byte(static_cast<std::uint8_t>(k % 5 == 0 ? 0 : k));
        }
        seeds.push_back(w.Text());
    }
    return seeds;
}
