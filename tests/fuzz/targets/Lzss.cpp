// The LZSS codec of the campaign files: any stream expands within its buffers, and any bytes compress to a
// stream that expands back to them.
#include "simdata/Lzss.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/simwriters/CampaignWriter.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::size_t outLength = input.U16();
    const std::string_view rest = input.Rest();
    // Exactly sized buffers, so that the sanitizer sees any access past them.
    const std::vector<std::uint8_t> src(rest.begin(), rest.end());
    std::vector<std::uint8_t> dst(outLength);
    const LzssExpandResult r = LzssExpand(src.data(), src.size(), dst.data(), dst.size());
    FUZZ_CHECK(r.SourceUsed <= src.size());
    FUZZ_CHECK(r.Produced <= outLength);
    FUZZ_CHECK(!r.SourceEnded || r.Produced < outLength);

    std::vector<std::uint8_t> packed(LzssCompressBound(src.size()));
    packed.resize(LzssCompress(src.data(), src.size(), packed.data()));
    std::vector<std::uint8_t> unpacked(src.size());
    const LzssExpandResult back = LzssExpand(packed.data(), packed.size(), unpacked.data(), unpacked.size());
    FUZZ_CHECK(back.Produced == src.size());
    FUZZ_CHECK(unpacked == src);
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    std::vector<std::string> seeds;
    for (const std::string& text : {std::string("bullseye objective airbase bullseye objective"), std::string(300, 'x'),
                                    std::string("\0\1\2\3\0\1\2\3\0\1\2\3", 12)}) {
        seeds.push_back(FuzzInputWriter().U16(static_cast<std::uint16_t>(text.size())).Bytes(LzssPack(text)).Text());
    }
    return seeds;
}
