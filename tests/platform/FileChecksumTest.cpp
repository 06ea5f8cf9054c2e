/*
 * Checks that the CRC-32 of a file, read from disk, equals the one computed from the same bytes in
 * memory, and that paths which cannot be read give an error instead of a text.
 */
#include "platform/sys/FileChecksum.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace {

TEST(FileChecksumTest, Crc32TextOfKnownBytes)
{
    struct Case {
        std::string Bytes;
        const char* Text;
    };
    const Case cases[] = {
        {"123456789", "CBF43926"},
        {"", "00000000"},
        {"a", "E8B7BE43"},
        {std::string(200000, '\0'), ""}, // larger than one read buffer: file and memory must agree
    };
    TempHome home;
    Crc32FileChecksum crc;
    for (const auto& c : cases) {
        const auto path = home.WriteFile("f.bin", c.Bytes);
        const auto fromFile = crc.Checksum(path);
        ASSERT_TRUE(fromFile.Ok()) << fromFile.Error();
        EXPECT_EQ(*fromFile, Crc32Text(c.Bytes.data(), c.Bytes.size()));
        // Leading zeros are kept, so even the empty file gives eight digits.
        EXPECT_EQ(fromFile->size(), 8u);
        // The large case has no fixed text and rests on the comparison above.
        if (*c.Text != '\0') {
            EXPECT_EQ(*fromFile, c.Text);
        }
    }
}

TEST(FileChecksumTest, UnreadableFilesGiveAnError)
{
    TempHome home;
    Crc32FileChecksum crc;
    EXPECT_FALSE(crc.Checksum(home.Path() / "missing.bin").Ok());
    EXPECT_FALSE(crc.Checksum(home.Path()).Ok()) << "a folder has no checksum";
    FakeFileChecksum fake;
    // The fake knows only the paths set here; others fail like a missing file.
    fake.SetChecksum("/x/a.dat", "12345678");
    EXPECT_EQ(*fake.Checksum("/x/a.dat"), "12345678");
    EXPECT_FALSE(fake.Checksum("/x/b.dat").Ok());
}

} // namespace
