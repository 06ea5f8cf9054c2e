// Damaged areas and exchange files replayed through the readers: every cut of a good file and many
// files with bytes changed at random (a fixed seed, so a failure comes back). Run under the sanitizers,
// a read past a buffer or an allocation from an unchecked count fails the test; a file that does read
// must hold valid folder indexes and write back to a file that reads and writes the same.
#include "display/areas/AreaFileCodec.h"
#include "tests/areas/AreaFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

struct Reader {
    const char* Name;
    std::string Good;
    // Decodes; on success gives the lists and their file written again.
    std::function<bool(std::string_view, AreaLists&, std::string&)> Read;
};

std::vector<Reader> Readers()
{
    const SampleAreas s = SampleAreaFile();
    auto areasFile = [](std::string_view bytes, AreaLists& lists, std::string& again) {
        AreaFileRead read = DecodeAreasFile(bytes);
        lists = read.Lists;
        again = EncodeAreasFile(lists.Folders, lists.Groups);
        return read.What == AreaFileRead::Outcome::Loaded;
    };
    auto exchange = [](std::string_view bytes, AreaLists& lists, std::string& again) {
        AreaFileRead read = DecodeAreaExchange(bytes);
        lists = read.Lists;
        again = EncodeAreaExchange(lists);
        return read.What == AreaFileRead::Outcome::Loaded;
    };
    return {
        {"version 3", AreasFileWriter::V3(s.Groups, s.Folders), areasFile},
        {"version 2", AreasFileWriter::V2(s.Groups), areasFile},
        {"exchange", AreasFileWriter::Exchange(s.Groups, s.Folders), exchange},
    };
}

bool FolderIndexesValid(const AreaLists& lists)
{
    for (const AreaGroup& g : lists.Groups) {
        if (g.FolderIndex < 1 || static_cast<std::size_t>(g.FolderIndex) > lists.Folders.Count()) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(AreaFileReplay, EveryCutOfAGoodFileIsRefusedWithEmptyLists)
{
    for (const Reader& r : Readers()) {
        SCOPED_TRACE(r.Name);
        AreaLists lists;
        std::string again;
        ASSERT_TRUE(r.Read(r.Good, lists, again));
        for (std::size_t n = 0; n < r.Good.size(); ++n) {
            if (r.Read(std::string_view(r.Good).substr(0, n), lists, again)) {
                ADD_FAILURE() << "a cut to " << n << " bytes was read";
            }
            ASSERT_TRUE(lists.Groups.Empty() && lists.Folders.Empty()) << n;
        }
    }
}

TEST(AreaFileReplay, ChangedBytesNeverReadPastTheDataAndWhatReadsIsConsistent)
{
    std::mt19937 random(20240521);
    for (const Reader& r : Readers()) {
        SCOPED_TRACE(r.Name);
        int read = 0;
        int refused = 0;
        for (int round = 0; round < 1000; ++round) {
            std::string bytes = r.Good;
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int c = 0; c < changes; ++c) {
                // Counts and indexes sit in the first bytes of records: aim there as often as anywhere.
                const std::size_t at = random() % 2 == 0 ? 100 + random() % 220 : random() % bytes.size();
                bytes[at] = static_cast<char>(random() % 2 == 0 ? random() % 256 : 0xFF);
            }
            AreaLists lists;
            std::string again;
            if (r.Read(bytes, lists, again)) {
                ++read;
                EXPECT_TRUE(FolderIndexesValid(lists)) << round;
                AreaLists twice;
                std::string third;
                EXPECT_TRUE(r.Read(again, twice, third)) << round;
                // Bytes, not records: a changed coordinate may be a NaN, which equals nothing.
                EXPECT_EQ(third, again) << round;
            } else {
                ++refused;
                EXPECT_TRUE(lists.Groups.Empty() && lists.Folders.Empty()) << round;
            }
        }
        // Both kinds of outcome were reached, so the replay did probe the checks.
        EXPECT_GT(read, 0);
        EXPECT_GT(refused, 0);
    }
}
