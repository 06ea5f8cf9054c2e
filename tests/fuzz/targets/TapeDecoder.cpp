// The tape codec: a header and frames read from any bytes; every frame read writes back to bytes that read
// as the same frame.
#include "display/link/TapeFile.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/TapeSeeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ByteReader in(bytes.substr(std::min(bytes.size(), TapeMagic.size())));
    TapeHeader header;
    if (!HasTapeMagic(bytes) || !DecodeTapeHeaderFields(in, header)) {
        return 0;
    }
    TapeFrame frame;
    while (!in.AtEnd() && DecodeTapeFrame(in, frame)) {
        const std::string written = EncodeTapeFrame(frame);
        ByteReader again(written);
        TapeFrame reread;
        FUZZ_CHECK(DecodeTapeFrame(again, reread) && again.AtEnd());
        FUZZ_CHECK(EncodeTapeFrame(reread) == written);
    }
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    return SeedTapes();
}
