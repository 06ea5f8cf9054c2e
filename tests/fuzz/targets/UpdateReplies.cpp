// What the updater reads from the update site and its settings: the version page's reply, the download's
// reply header and the addresses it connects to. Whatever the text, an answer's kind matches the fields it
// holds, an announced length is read back as written, and an address splits into a path that starts with
// "/" and a port of 0..65535.
#include "tests/fuzz/FuzzTarget.h"
#include "updater/core/Download.h"
#include "updater/core/UrlText.h"
#include "updater/core/VersionPage.h"

namespace {

const std::string Application = "KESTRAV";

void CheckAnswer(const VersionAnswer& answer)
{
    using Kind = VersionAnswer::Kind;
    const std::size_t count = answer.Fields.size();
    switch (answer.What) {
    case Kind::Incomplete:
    case Kind::WrongTitle:
        FUZZ_CHECK(count == 0);
        break;
    case Kind::Current:
        FUZZ_CHECK(count >= 2 && answer.Fields[0] == "#Current");
        break;
    case Kind::Update:
    case Kind::OldInDb:
    case Kind::Patch:
        FUZZ_CHECK(count >= 3);
        break;
    case Kind::Unusable:
        FUZZ_CHECK(count >= 1);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint32_t length = input.U32();
    const std::string_view text = input.Rest();

    CheckAnswer(ParseVersionReply(text, Application));
    const VersionAnswer framed =
        ParseVersionReply("HTTP/1.0 200 OK\r\n\r\n<html><TITLE>" + Application + " version check</TITLE><BODY>" +
                              std::string(text) + "</body></html>",
                          Application);
    CheckAnswer(framed);
    FUZZ_CHECK(framed.What != VersionAnswer::Kind::WrongTitle && framed.What != VersionAnswer::Kind::Incomplete);

    ContentLength(text);
    const std::optional<std::int64_t> announced =
        ContentLength("HTTP/1.1 200 OK\r\ncOnTeNt-LeNgTh:  " + std::to_string(length) + "\r\n" + std::string(text));
    FUZZ_CHECK(announced == std::int64_t{length});

    const UrlParts parts = SplitURL(text);
    FUZZ_CHECK(parts.Port >= 0 && parts.Port <= 65535);
    FUZZ_CHECK(parts.Path.starts_with("/"));
    FUZZ_CHECK(parts.Protocol.empty() || text.starts_with(parts.Protocol + "://"));
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    const auto seed = [](std::uint32_t length, const std::string& text) {
        return FuzzInputWriter().U32(length).Bytes(text).Text();
    };
    return {
        seed(0, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><head><title>KESTRAV version check</title>"
                "</head><body>#Patch* http://site.example:8080/files/kestrav-1.2.4.zupd?x=1 *Version 1.2.4</body>"),
        seed(1234567, "<title>Other version check</title><body>#Current*1.2.3</body>"),
        seed(99, "#Update*2.0.0*The new version\r\n#OldinDB*1.0.0*1.2.3"),
        seed(4000000000u, "Content-Length: -12\r\ncontent-length:\t7\r\n\r\nbody"),
        seed(7, "https://user@host.example:65536/path/to?q=1&Maj=1"),
        seed(8, "ftp://host:21"),
    };
}
