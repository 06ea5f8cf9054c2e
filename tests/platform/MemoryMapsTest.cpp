/*
 * Tests how the text of a Linux memory map becomes a list of regions worth searching, and how the
 * fake process memory limits reads and writes to its regions. Both need no real process.
 */
#include "platform/sys/ProcessMemory.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryMapsTest, KeepsReadablePrivateAnonymousRegions)
{
    const std::string maps =
        "00400000-00452000 r-xp 00000000 08:02 173521      /usr/bin/sim\n"      // program image
        "00651000-00652000 rw-p 00051000 08:02 173521      /usr/bin/sim\n"      // its data: a mapped file
        "00652000-00673000 rw-p 00000000 00:00 0           [heap]\n"            // kept
        "7f0000000000-7f0000021000 rw-p 00000000 00:00 0 \n"                    // anonymous, kept
        "7f0000021000-7f0004000000 ---p 00000000 00:00 0 \n"                    // reserved, unreadable
        "7f0004000000-7f0004001000 r--p 00000000 00:00 0 \n"                    // read-only, kept
        "7f0005000000-7f0005001000 rw-s 00000000 00:05 123         /dev/zero\n" // shared
        "7f0006000000-7f0006001000 rw-s 00000000 00:01 0 \n"                    // shared anonymous
        "7ffd00000000-7ffd00021000 rw-p 00000000 00:00 0           [stack]\n"   // kept
        "7ffd00100000-7ffd00102000 r--p 00000000 00:00 0           [vvar]\n"    // the kernel's
        "7ffd00102000-7ffd00104000 r-xp 00000000 00:00 0           [vdso]\n"    // the kernel's
        "ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0   [vsyscall]\n"
        "garbage line\n"
        "0000-0000 rw-p 00000000 00:00 0\n" // empty
        "zz-10 rw-p 00000000 00:00 0\n";
    // Each entry is start, size and whether it can be written: 0x673000 - 0x652000 = 0x21000 for
    // the heap. Lines that are malformed or describe an empty range are skipped without spoiling
    // the rest.
    const std::vector<MemoryRegion> expected{{0x652000, 0x21000, true},
                                             {0x7f0000000000, 0x21000, true},
                                             {0x7f0004000000, 0x1000, false},
                                             {0x7ffd00000000, 0x21000, true}};
    EXPECT_EQ(ParseMemoryMaps(maps), expected);
}

TEST(MemoryMapsTest, FakeReadsAndWritesWithinRegions)
{
    FakeProcessMemory memory;
    memory.AddRegion(7, 0x1000, {1, 2, 3, 4});
    memory.AddRegion(7, 0x2000, {9, 9}, false);
    std::vector<std::uint8_t> out(8);
    // The region ends at 0x1004, so a read of 8 bytes from 0x1002 is cut to the 2 that exist.
    EXPECT_EQ(memory.Read(7, 0x1002, out), 2u);
    EXPECT_EQ(out[0], 3);
    const std::uint8_t patch[] = {0xAA, 0xBB};
    EXPECT_TRUE(memory.Write(7, 0x1001, patch));
    // Two bytes from 0x1003 would end at 0x1005. The write is refused as a whole, which is why the
    // last byte is still 4 below.
    EXPECT_FALSE(memory.Write(7, 0x1003, patch)) << "past the end of the region";
    EXPECT_FALSE(memory.Write(7, 0x2000, patch)) << "read-only region";
    EXPECT_EQ(memory.RegionBytes(7, 0x1000), (std::vector<std::uint8_t>{1, 0xAA, 0xBB, 4}));
    // A process without regions gives an error, not an empty list.
    EXPECT_FALSE(memory.Regions(8).Ok());
}

} // namespace
