// A memory reader's AIUPDT batch of any content: the conversion gives nothing, or the side digit followed
// by whole 18-character records.
#include "server/relay/AiConversion.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/PeerMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view batch(reinterpret_cast<const char*>(data), size);
    const std::string converted = MolvyTxtToAWACSTxt(batch);
    if (converted.empty()) {
        return 0;
    }
    FUZZ_CHECK(converted[0] == batch[0] && converted[0] >= '0' && converted[0] <= '9');
    FUZZ_CHECK((converted.size() - 1) % AIWireRecordSize == 0);
    FUZZ_CHECK((converted.size() - 1) / AIWireRecordSize <= size / MolvyScanRecordSize + 1);
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    return {
        // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
        // falsely (-Wrestrict) about a one-character literal copied into a string.
        '1' + MemoryRecord("Mig29", 90, 12, 3) + MemoryRecord("Su27", 270, 140, 45),
        '0' + MemoryRecord("F16", 5, 1, 0) + MemoryRecord("A10", 359, 999, 99) + MemoryRecord("Tu95", 0, 0, 100),
        '2' + MemoryRecord("Short", 10, 20, 30).substr(0, 40),
    };
}
