// The memory scan: the search rules on in-process memory, and the export against a real child process that
// holds records in its heap and shows its window in the window directory.
#include "simdata/MemoryScan.h"
#include "platform/sys/ProcessMemory.h"
#include "platform/sys/WindowDirectory.h"
#include "simdata/molvy.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr long TargetPid = 4242;
// The tests take this as the size of one read: records are placed at its edge, and the largest
// read is checked against it.
constexpr std::uint64_t Chunk = 8u * 1024u * 1024u;

// Record k: 60 bytes ending with a line feed, different for every k.
Bytes Record(int k)
{
    std::string text = "Label " + std::to_string(k) + "*Name" + std::to_string(k) + "\r\n123 045\nAlt";
    // Padding to 59 bytes puts the final line feed at index 59. The text must not be longer than
    // that, or the unsigned subtraction wraps; for k = 1 it has 26 bytes and gets 33 dashes. Its
    // own line feeds are followed by 1 and A, so they must not be mistaken for the one before Spd.
    text.insert(0, 60 - 1 - text.size(), '-');
    text += '\n';
    return Bytes(text.begin(), text.end());
}

// A region of size bytes with record k placed so that its line feed lies at the given offset, followed by
// "Spd". A record that would begin before the region is cut at its start.
struct Placement {
    std::uint64_t LineFeed;
    int K;
};

Bytes RegionWith(std::uint64_t size, const std::vector<Placement>& records)
{
    Bytes region(size, '.');
    for (const Placement& p : records) {
        const Bytes r = Record(p.K);
        for (std::size_t b = 0; b < r.size(); ++b) {
            // Callers must keep LineFeed + 3 below size so that the marker fits. The sum is signed
            // because a record may begin before the region: with LineFeed 58, byte 0 would land at
            // -1 and is skipped.
            const std::int64_t at = static_cast<std::int64_t>(p.LineFeed) - 59 + static_cast<std::int64_t>(b);
            if (at >= 0) {
                region[static_cast<std::size_t>(at)] = r[b];
            }
        }
        region[p.LineFeed + 1] = 'S';
        region[p.LineFeed + 2] = 'p';
        region[p.LineFeed + 3] = 'd';
    }
    return region;
}

Bytes Concat(const std::vector<int>& ks)
{
    Bytes out;
    for (int k : ks) {
        const Bytes r = Record(k);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

struct RegionSpec {
    std::uint64_t Base;
    std::uint64_t Size;
    std::vector<Placement> Records;
    bool Writable = true;
};

struct ScanCase {
    const char* Name;
    std::vector<RegionSpec> Regions;
    std::vector<int> Want; // the records in the order delivered
};

class MemoryScanRulesTest : public ::testing::TestWithParam<ScanCase> {};

// Runs the scan twice over the same fake memory. The first pass must deliver the wanted records in
// one call, even when there are none; the second must deliver only those whose marker could not be
// rewritten.
TEST_P(MemoryScanRulesTest, FindsRecordsMarksThemAndFindsNothingTheSecondTime)
{
    const ScanCase& c = GetParam();
    FakeWindowDirectory windows;
    windows.AddWindow("Falcon BMS", "FalconDisplay", TargetPid);
    FakeProcessMemory memory;
    for (const RegionSpec& r : c.Regions) {
        memory.AddRegion(TargetPid, r.Base, RegionWith(r.Size, r.Records), r.Writable);
    }

    int calls = 0;
    Bytes got;
    const auto deliver = [&](std::span<const std::uint8_t> records) {
        ++calls;
        got.assign(records.begin(), records.end());
    };
    ASSERT_EQ(ScanProcessMemory(windows, memory, "Falcon BMS", deliver), ScanDone);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got.size(), c.Want.size() * ScanRecordBytes);
    EXPECT_TRUE(got == Concat(c.Want));

    // Every record taken had its "p" turned into "P" where it could be written.
    Bytes again;
    std::size_t expectedAgain = 0;
    for (const RegionSpec& r : c.Regions) {
        const Bytes now = memory.RegionBytes(TargetPid, r.Base);
        for (const Placement& p : r.Records) {
            // A full record needs 59 bytes before its line feed, so one at offset 58 keeps its "p"
            // and is missing from both passes.
            const bool taken = p.LineFeed >= 59;
            const std::uint8_t want = taken && r.Writable ? 'P' : 'p';
            EXPECT_EQ(now[p.LineFeed + 2], want) << c.Name << ": marker at " << p.LineFeed;
            if (taken && !r.Writable) {
                ++expectedAgain;
            }
        }
    }
    ASSERT_EQ(ScanProcessMemory(windows, memory, "Falcon BMS", deliver), ScanDone);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(got.size(), expectedAgain * ScanRecordBytes) << "second pass";
}

std::vector<Placement> Many(int count)
{
    std::vector<Placement> out;
    for (int k = 0; k < count; ++k) {
        // A spacing of 70 leaves room for the 60 record bytes and the 3 of the marker. With 101
        // records the last line feed lies at 100 + 70 * 100 = 7100, inside the 8192-byte region.
        out.push_back({static_cast<std::uint64_t>(100 + 70 * k), k});
    }
    return out;
}

std::vector<int> Descending(int count)
{
    std::vector<int> out;
    for (int k = count - 1; k >= 0; --k) {
        out.push_back(k);
    }
    return out;
}

// Regions are visited by ascending address, but records within one come highest first, so Want
// mixes both orders. In the large-region case, record 3 fills offsets Chunk - 9 to Chunk + 50 and
// crosses the end of a first piece of Chunk bytes. Were pieces counted back from the region's end,
// the split would fall at offset 100, right after record 1's marker and inside record 2, which
// fills 68 to 127.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryScanRulesTest,
    ::testing::Values(
        ScanCase{"no marker", {{0x1000, 4096, {}}}, {}},
        ScanCase{"two markers, the higher first", {{0x1000, 4096, {{200, 1}, {900, 2}}}}, {2, 1}},
        ScanCase{"line feed at offset 59 takes the region's first bytes", {{0x1000, 100, {{59, 7}}}}, {7}},
        ScanCase{"line feed at offset 58 is not taken", {{0x1000, 100, {{58, 7}}}}, {}},
        ScanCase{"marker at the very end of a region", {{0x1000, 100, {{96, 3}}}}, {3}},
        ScanCase{"regions in ascending order", {{0x9000, 512, {{300, 5}}}, {0x1000, 512, {{100, 4}}}}, {4, 5}},
        ScanCase{"101 markers grow the buffer", {{0x1000, 8192, Many(101)}}, Descending(101)},
        ScanCase{"records across the copy pieces of a large region",
                 {{0x100000, Chunk + 100, {{96, 1}, {Chunk + 50, 3}}}, {0x2000000, Chunk + 100, {{127, 2}}}},
                 {3, 1, 2}},
        ScanCase{"a read-only region is taken again", {{0x1000, 512, {{300, 8}}, false}}, {8}}),
    [](const ::testing::TestParamInfo<ScanCase>& param) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique within the suite. The cast is needed because isalnum is undefined for negative
        // char values.
        std::string name;
        for (const char* c = param.param.Name; *c != 0; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

// A process with one region larger than 1 GiB, zeros but for two patches of bytes at its start and at its
// end; it serves reads piece by piece without holding the region and keeps the largest piece asked for.
class LargeRegionMemory final : public ProcessMemory {
public:
    static constexpr std::uint64_t Base = 0x7f0000000000;
    static constexpr std::uint64_t Size = (std::uint64_t{1} << 30) + 3 * Chunk + 4096;

    // Record 2 sits in the first 4096 bytes and record 1 in the last, so the expected order 1, 2
    // shows that the search reaches both ends and delivers the higher address first.
    LargeRegionMemory() : patches_{{{0, RegionWith(4096, {{200, 2}})}, {Size - 4096, RegionWith(4096, {{100, 1}})}}} {}

    Result<std::vector<MemoryRegion>> Regions(long processId) override
    {
        if (processId != TargetPid) {
            return Result<std::vector<MemoryRegion>>::Fail("no process");
        }
        return std::vector<MemoryRegion>{{Base, Size, true}};
    }
    std::size_t Read(long /*processId*/, std::uint64_t address, std::span<std::uint8_t> out) override
    {
        Largest = std::max<std::uint64_t>(Largest, out.size());
        if (address < Base || address >= Base + Size) {
            return 0;
        }
        const std::uint64_t offset = address - Base;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), Size - offset));
        std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n), std::uint8_t{0});
        for (const auto& [at, bytes] : patches_) {
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                if (at + i >= offset && at + i < offset + n) {
                    out[static_cast<std::size_t>(at + i - offset)] = bytes[i];
                }
            }
        }
        return n;
    }
    bool Write(long /*processId*/, std::uint64_t address, std::span<const std::uint8_t> bytes) override
    {
        for (auto& [at, patch] : patches_) {
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                const std::uint64_t offset = address - Base + i;
                // Only bytes that fall in a patch are kept; others are dropped, though the call
                // still reports success. The markers lie in the patches, so a rewritten one is
                // seen by later reads.
                if (offset >= at && offset < at + patch.size()) {
                    patch[static_cast<std::size_t>(offset - at)] = bytes[i];
                }
            }
        }
        return true;
    }

    std::uint64_t Largest = 0;

private:
    std::vector<std::pair<std::uint64_t, Bytes>> patches_;
};

TEST(MemoryScanTest, RegionsOverOneGibibyteAreReadInBoundedPieces)
{
    FakeWindowDirectory windows;
    windows.AddWindow("Falcon BMS", "FalconDisplay", TargetPid);
    LargeRegionMemory memory;
    Bytes got;
    ASSERT_EQ(
        ScanProcessMemory(windows, memory, "Falcon BMS",
                          [&](std::span<const std::uint8_t> records) { got.assign(records.begin(), records.end()); }),
        ScanDone);
    EXPECT_TRUE(got == Concat({1, 2})) << "the records at the region's end and at its start, highest first";
    // If nothing were read, Largest would stay 0 and the bound below would hold without proving
    // anything.
    EXPECT_GT(memory.Largest, 0u);
    // The 64 bytes above Chunk leave room for pieces that overlap by a record and its marker, 60 +
    // 3 = 63 bytes.
    EXPECT_LE(memory.Largest, Chunk + 64) << "no read larger than one piece";
}

TEST(MemoryScanTest, UnknownWindowOrProcessReturnsOneWithoutCallingBack)
{
    FakeWindowDirectory windows;
    windows.AddWindow("No process", "", 0);
    FakeProcessMemory memory;
    int calls = 0;
    const auto deliver = [&](std::span<const std::uint8_t>) { ++calls; };
    EXPECT_EQ(ScanProcessMemory(windows, memory, "Falcon BMS", deliver), ScanNoWindow);
    EXPECT_EQ(ScanProcessMemory(windows, memory, "No process", deliver), ScanNoWindow);
    EXPECT_EQ(calls, 0);

    // A process whose memory cannot be read still gets its (empty) callback.
    windows.AddWindow("Falcon BMS", "", TargetPid);
    EXPECT_EQ(ScanProcessMemory(windows, memory, "Falcon BMS", deliver), ScanDone);
    EXPECT_EQ(calls, 1);
}

// The child program, started with pipes on its standard input and output.
class ScanTarget {
public:
    ScanTarget(const std::string& title, int count)
    {
        const char* bin = std::getenv("HALVERN_BIN_DIR");
        if (bin == nullptr) {
            return;
        }
        const std::string program = std::string(bin) + "/scantarget";
        // A child that ended early must not end the test when it is told to quit.
        std::signal(SIGPIPE, SIG_IGN);
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child must not keep the parent's ends: holding the write end of its own input, it
        // would never see that input end.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string countText = std::to_string(count);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(title.c_str()),
                        const_cast<char*>(countText.c_str()), nullptr};
        // posix_spawn returns an error number, and pid_ is unspecified after a failure, so it is
        // put back to -1 for Started() and the destructor.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // With out[1] still open here, a read from the child would block for good once the child
        // had exited, instead of reporting end of file.
        close(in[0]);
        close(out[1]);
        toChild_ = fdopen(in[1], "w");
        fromChild_ = fdopen(out[0], "r");
    }

    ~ScanTarget()
    {
        if (toChild_ != nullptr) {
            // The request must go out before waitpid, or the parent could wait for a child that
            // was never told to quit. The fclose below flushes the buffered line and ends the
            // child's input.
            std::fputs("quit\n", toChild_);
            std::fclose(toChild_);
        }
        if (fromChild_ != nullptr) {
            std::fclose(fromChild_);
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

    bool Started() const { return pid_ > 0 && toChild_ != nullptr && fromChild_ != nullptr; }

    // Blocks until the child writes a line or closes its output. End of input and an empty line
    // both give an empty string; a line over 255 characters comes back in parts over several
    // calls. Call it only when Started() is true.
    std::string ReadLine()
    {
        char line[256];
        if (std::fgets(line, sizeof line, fromChild_) == nullptr) {
            return {};
        }
        std::string text(line);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }

    std::string Ask(const std::string& question)
    {
        std::fputs((question + "\n").c_str(), toChild_);
        // Without the flush the question could stay in the stdio buffer while ReadLine waits for
        // its answer.
        std::fflush(toChild_);
        return ReadLine();
    }

private:
    pid_t pid_ = -1;
    FILE* toChild_ = nullptr;
    FILE* fromChild_ = nullptr;
};

// CollectRecords gets no context argument, so it reports through these two globals; scanned holds
// the bytes of the latest call only.
int scanCalls = 0;
Bytes scanned;

void CollectRecords(const uint8_t* records, int32_t length)
{
    ++scanCalls;
    scanned.assign(records, records + length);
}

// The child's record k, as the child builds it (see tools/peers/scantarget).
Bytes ChildRecord(int k)
{
    std::string tail = "Rec" + std::to_string(k) + "*Name" + std::to_string(k) + "\r\n" + std::to_string(k) + " " +
                       std::to_string(k) + "\n";
    tail.insert(0, 60 - tail.size(), '.');
    return Bytes(tail.begin(), tail.end());
}

bool TracingAllowed()
{
    if (geteuid() == 0) {
        return true;
    }
    // Without root, a process may read its own child's memory unless the system allows tracing by
    // administrators only.
    std::ifstream scope("/proc/sys/kernel/yama/ptrace_scope");
    int value = 0;
    // A missing or unreadable file makes the extraction fail, and tracing then counts as allowed.
    return !(scope >> value) || value < 2;
}

TEST(MemoryScanProcessTest, FindsTheChildsRecordsOnceThroughItsWindowTitle)
{
    if (!TracingAllowed()) {
        GTEST_SKIP() << "this system lets only administrators read another process's memory";
    }
    TempHome home;
    // The process id in the title keeps test runs at the same time from finding each other's
    // child.
    const std::string title = "Scan target " + std::to_string(getpid());
    ScanTarget target(title, 101);
    ASSERT_TRUE(target.Started());
    ASSERT_EQ(target.ReadLine().rfind("ready ", 0), 0u);

    scanCalls = 0;
    EXPECT_EQ(ScanMemory("No such window", CollectRecords, 0), 1);
    EXPECT_EQ(scanCalls, 0);

    ASSERT_EQ(ScanMemory(title.c_str(), CollectRecords, 0), 0);
    ASSERT_EQ(scanCalls, 1);
    Bytes want;
    for (int k = 100; k >= 0; --k) {
        const Bytes r = ChildRecord(k);
        want.insert(want.end(), r.begin(), r.end());
    }
    EXPECT_EQ(scanned.size(), 6060u);
    EXPECT_TRUE(scanned == want) << "records highest address first";
    // The answer comes from the child, so it shows that the marks reached the other process and
    // not just a local copy.
    EXPECT_EQ(target.Ask("marked"), "marked 101");

    ASSERT_EQ(ScanMemory(title.c_str(), CollectRecords, 0), 0);
    // scanCalls was not reset, so 2 means one call for this pass, made although there was nothing
    // to deliver.
    EXPECT_EQ(scanCalls, 2);
    EXPECT_TRUE(scanned.empty()) << "the second pass finds the marked records no more";
}

} // namespace
