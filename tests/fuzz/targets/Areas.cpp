// The areas files of a theater (versions 3 and 2) and the exchange files of the import command, both
// shared between users: whatever the bytes, a file is loaded or refused whole, every group of a loaded
// file names one of its folders, and what is loaded, written again and read back is what was loaded.
#include "display/areas/AreaFileCodec.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/AreasFileWriter.h"

namespace {

void CheckRead(const AreaFileRead& read)
{
    if (read.What != AreaFileRead::Outcome::Loaded) {
        FUZZ_CHECK(read.Lists.Folders.Count() == 0 && read.Lists.Groups.Count() == 0);
        FUZZ_CHECK((read.What == AreaFileRead::Outcome::Damaged) == !read.Error.empty());
        return;
    }
    FUZZ_CHECK(read.Version == 3 || read.Version == 2);
    for (std::size_t g = 1; g <= read.Lists.Groups.Count(); ++g) {
        const std::int32_t folder = read.Lists.Groups[g].FolderIndex;
        FUZZ_CHECK(folder >= 1 && static_cast<std::size_t>(folder) <= read.Lists.Folders.Count());
    }
}

// Encoding what was read and reading it again gives the same bytes once more (compared as bytes, so that
// a NaN read from the file compares equal to itself).
template <typename Encode, typename Decode> void CheckRoundTrip(const AreaLists& lists, Encode encode, Decode decode)
{
    const std::string written = encode(lists);
    const AreaFileRead again = decode(written);
    FUZZ_CHECK(again.What == AreaFileRead::Outcome::Loaded);
    FUZZ_CHECK(again.Version == 3);
    FUZZ_CHECK(encode(again.Lists) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto encodeFile = [](const AreaLists& lists) { return EncodeAreasFile(lists.Folders, lists.Groups); };
    const AreaFileRead file = DecodeAreasFile(bytes);
    CheckRead(file);
    if (file.What == AreaFileRead::Outcome::Loaded) {
        CheckRoundTrip(file.Lists, encodeFile, DecodeAreasFile);
        CheckRoundTrip(file.Lists, EncodeAreaExchange, DecodeAreaExchange);
    }
    const AreaFileRead exchange = DecodeAreaExchange(bytes);
    CheckRead(exchange);
    if (exchange.What == AreaFileRead::Outcome::Loaded) {
        CheckRoundTrip(exchange.Lists, EncodeAreaExchange, DecodeAreaExchange);
        CheckRoundTrip(exchange.Lists, encodeFile, DecodeAreasFile);
    }
    return 0;
}

std::vector<std::string> FuzzSeeds()
{
    std::vector<AreasFileArea> areas = EveryKindOfArea();
    const std::vector<AreasFileGroup> groups = {
        {"Lines", -1, {areas[0], areas[1]}, 1},
        {"Points", 0, std::vector<AreasFileArea>(areas.begin() + 2, areas.end()), 2},
        {"Empty", -1, {}, 1},
    };
    const std::vector<AreasFileFolder> folders = {{"General", -1}, {"Hidden", 0}};
    return {
        AreasFileWriter::V3(groups, folders),
        AreasFileWriter::V2(groups),
        AreasFileWriter::Exchange(groups, folders),
        AreasFileWriter::V3({}, {}),
        AreasFileWriter::WithHeader("Area File v4", groups, folders),
    };
}
