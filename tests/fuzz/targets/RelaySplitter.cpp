// The server's framing: chunks of a peer's bytes cut into messages. Whatever the cut points, the messages
// and the pending tail give back exactly the bytes that came in, and every number and field reader takes
// any data.
#include "server/relay/RelayProtocol.h"
#include "tests/fuzz/FuzzTarget.h"

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    FrameSplitter splitter;
    OneBasedList<MessageItem> messages;
    std::string fed;
    while (!input.Empty()) {
        // One byte chooses the length of the next chunk, so that messages are cut anywhere.
        const std::string_view chunk = input.Take(input.Byte());
        fed.append(chunk);
        FUZZ_CHECK(splitter.Feed(chunk, messages));
    }
    std::string rebuilt;
    for (const MessageItem& m : messages) {
        FUZZ_CHECK(m.Cmd.size() <= 6);
        FUZZ_CHECK(m.Data.empty() || m.Cmd.size() == 6);
        rebuilt += FrameMessage(m.Cmd, m.Data);

        bool ok = false;
        const std::int64_t number = LeadingWholeNumber(m.Data, &ok);
        FUZZ_CHECK(number >= std::numeric_limits<std::int32_t>::min());
        FUZZ_CHECK(number <= std::numeric_limits<std::int32_t>::max());
        FUZZ_CHECK(ok || number == 0);
        std::string joined;
        const OneBasedList<std::string> fields = SplitFields(m.Data);
        FUZZ_CHECK(fields.Count() >= 1);
        for (std::size_t k = 1; k <= fields.Count(); ++k) {
            joined += (k > 1 ? std::string(1, RS) : std::string()) + fields[k];
        }
        FUZZ_CHECK(joined == m.Data);
    }
    FUZZ_CHECK(rebuilt + splitter.Buffer() == fed);
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    const std::string stream = FrameMessage("NAWACS", "1") + FrameMessage("AIUPDT", "2abc\ndef") +
                               FrameMessage("SIMLOC", std::string("1") + RS + "2" + RS + "3") + FrameMessage("P", "") +
                               FrameMessage("GETVLO", " 2.5") + "VALIDR1tail";
    std::vector<std::string> seeds;
    for (const std::uint8_t cut : {1, 7, 64, 255}) {
        FuzzInputWriter w;
        for (std::size_t at = 0; at < stream.size(); at += cut) {
            const std::string_view part = std::string_view(stream).substr(at, cut);
            w.Byte(static_cast<std::uint8_t>(part.size())).Bytes(part);
        }
        seeds.push_back(w.Text());
    }
    return seeds;
}
