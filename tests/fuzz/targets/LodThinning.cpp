// The thinning of ground outlines on segments of any values (NaN, infinities, the marker, signed zeros)
// and any tolerance: the result equals comparing every segment with every other, bit for bit.
#include "tests/support/LodThinning.h"
#include "simdata/Lod.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const float tolerance = input.F32();
    std::vector<LodSegment> segments;
    // Few distinct values make near segments likely: each coordinate is one byte's choice among the
    // input's own values, or a value of its own.
    std::vector<float> palette;
    while (!input.Empty() && segments.size() < 512) {
        float c[4];
        for (float& v : c) {
            const std::uint8_t choice = input.Byte();
            if (choice < 0xC0 && !palette.empty()) {
                v = palette[choice % palette.size()];
            } else {
                v = input.F32();
                palette.push_back(v);
            }
        }
        segments.push_back({c[0], c[1], c[2], c[3]});
    }
    const std::vector<LodSegment> got = ThinLodSegments(segments, tolerance);
    const std::vector<LodSegment> want = PlainThinLodSegments(segments, tolerance);
    FUZZ_CHECK(got.size() == want.size());
    FUZZ_CHECK(got.empty() || std::memcmp(got.data(), want.data(), got.size() * sizeof(LodSegment)) == 0);
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    std::vector<std::string> seeds;
    for (const float tolerance : {0.001f, 0.0f, 1e30f}) {
        FuzzInputWriter w;
        w.F32(tolerance);
        // Fresh values first, then segments made of them.
        for (const float v : {0.0f, 0.0005f, 0.001f, 1.0f, 3.4e38f, -0.0f}) {
            w.Byte(0xFF).F32(v);
        }
        for (int k = 0; k < 40; ++k) {
            w.Byte(static_cast<std::uint8_t>(k % 6)).Byte(static_cast<std::uint8_t>(k % 5));
            w.Byte(static_cast<std::uint8_t>(k % 4)).Byte(static_cast<std::uint8_t>(k % 3));
        }
        seeds.push_back(w.Text());
    }
    return seeds;
}
