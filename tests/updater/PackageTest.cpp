// Update packages made by the independent packer of tests/support, unpacked by the updater.
#include "updater/core/Package.h"
#include "appkit/Clock.h"
#include "tests/support/TempHome.h"
#include "tests/support/UpdatePackageWriter.h"
#include "updater/core/UpdateLog.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cctype>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

// A set of the entries directly in the folder, so the order in which the directory lists them
// doesn't matter; a sub folder would show up by its name alone.
std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string Lower(std::string text)
{
    for (char& c : text) {
        // Through unsigned char, because std::tolower is undefined for a negative value other than
        // EOF, which a plain char can hold.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The members depend on their order: target and log are built from home.Path(), and log also takes
// clock, so home and clock must stay above them.
struct Unpacking : ::testing::Test {
    TempHome home;
    fs::path target = home.Path() / "UpdateTemp";
    ManualClock clock;
    UpdateLog log{home.Path() / "Update.log", clock};

    Unpacking() { fs::create_directories(target); }

    // The package is written into the folder it is unpacked to, so "pkg.zupd" is among the names
    // found there afterwards. Every call works in the same folder: what one case leaves behind is
    // still there for the next. The log is closed before returning, so a test can then read
    // "Update.log".
    ExtractResult Extract(const std::string& package)
    {
        const auto path = home.WriteFile("UpdateTemp/pkg.zupd", package);
        log.Open("Kestrav", {1, 0, 0});
        ExtractResult result = ExtractPackage(path, target, &log);
        log.Close();
        return result;
    }
};

TEST_F(Unpacking, WritesEveryFileAndRemovesTheWorkFile)
{
    // The first a.bin starts with a NUL, so its length of 8 is given; without it the string would
    // end up empty. The second a.bin has the same name and must replace it.
    const std::vector<PackageFile> files = {{"update.lst", "COPY*a.bin*X\r\n"},
                                            {"a.bin", std::string("\0\x01\xff data", 8)},
                                            {"a.bin", "later"},
                                            {"$b", std::string(70000, 'b')}};
    const ExtractResult result = Extract(UpdatePackage(files));
    ASSERT_FALSE(result.Error) << result.Error->Description;
    EXPECT_EQ(result.Code, 0);
    // The exact set also proves that "uncompressed.bin" is gone, although the log line checked
    // below shows that it had been opened.
    EXPECT_EQ(Names(target), (std::set<std::string>{"pkg.zupd", "update.lst", "a.bin", "$b"}));
    EXPECT_EQ(home.ReadFile("UpdateTemp/a.bin"), "later"); // the later of two entries wins
    EXPECT_EQ(home.ReadFile("UpdateTemp/$b"), std::string(70000, 'b'));
    EXPECT_NE(home.ReadFile("Update.log").find("> Opened " + (target / "uncompressed.bin").string() + "\r\n"),
              std::string::npos);

    // The same package again gives the same files.
    ASSERT_EQ(Extract(UpdatePackage(files)).Code, 0);
    EXPECT_EQ(home.ReadFile("UpdateTemp/a.bin"), "later");
}

// These packages end with a code and no Error, unlike those of the next test. The payload holds
// one "update.lst", so that file's absence shows that nothing was unpacked.
TEST_F(Unpacking, ResultCodes)
{
    const std::string payload = UpdatePayload({{"update.lst", "VERSION*1.0.0"}});
    struct Case {
        const char* Name;
        std::string Package;
        std::int32_t Code;
    };
    // Four bytes are still reported as code 100; from the fifth on, a short package is an error
    // (see "five bytes" in the next test). The digest is compared with regard to case. An
    // announced length of 3 is too little room for this payload, hence Z_BUF_ERROR.
    const Case cases[] = {
        {"empty file", "", 100},
        {"four bytes", std::string("\x20\0\0\0", 4), 100},
        {"digest in lower case", UpdatePackageOf(payload, {.Digest = Lower(Md5Upper(payload))}), 200},
        {"digest of other bytes", UpdatePackageOf(payload, {.Digest = Md5Upper("other")}), 200},
        {"damaged stream", UpdatePackageOf(payload, {.DamageStream = true}), Z_DATA_ERROR},
        {"payload longer than announced", UpdatePackageOf(payload, {.PayloadLength = 3}), Z_BUF_ERROR},
        {"no files", UpdatePackage({}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const ExtractResult result = Extract(c.Package);
        ASSERT_FALSE(result.Error) << result.Error->Description;
        EXPECT_EQ(result.Code, c.Code);
        EXPECT_FALSE(fs::exists(target / "update.lst"));
    }
    // A digest that differs leaves the unpacked payload for a look.
    Extract(UpdatePackageOf(payload, {.Digest = Md5Upper("other")}));
    // With code 200 the payload has already been inflated and written; only the unpacking into
    // files is left out.
    EXPECT_EQ(home.ReadFile("UpdateTemp/uncompressed.bin"), payload);
}

TEST_F(Unpacking, BadPackagesStopBeforeAnyFileIsWritten)
{
    // A sound package to cut short: 5 bytes keep the 4-byte digest length and one byte of the
    // digest; 4 + 32 + 2 = 38 bytes keep the whole digest but only half of the 4-byte payload
    // length.
    const std::string good = UpdatePackage({{"x", "y"}});
    struct Case {
        const char* Name;
        std::string Package;
        std::int32_t Number;
    };
    // Lengths and counts that are negative or reach past the data give 62, as does an entry with
    // no data; an impossible payload length gives 7, and a name that is not a plain file name
    // gives 52.
    const Case cases[] = {
        {"five bytes", good.substr(0, 5), 62},
        {"digest length past the end", UpdatePackageOf(UpdatePayload({}), {.DigestLength = 5000}), 62},
        {"negative digest length", UpdatePackageOf(UpdatePayload({}), {.DigestLength = -1}), 62},
        {"no payload length", good.substr(0, 4 + 32 + 2), 62},
        {"negative payload length", UpdatePackageOf(UpdatePayload({}), {.PayloadLength = -2}), 7},
        {"payload length beyond any inflation", UpdatePackageOf(UpdatePayload({}), {.PayloadLength = 0x7FFFFFF0}), 7},
        {"file count beyond the payload", UpdatePackageOf(RawUpdatePayload(0x7FFFFFFF, {{1, "a", 1, "b"}})), 62},
        {"name length beyond the payload", UpdatePackageOf(RawUpdatePayload(1, {{0x7FFFFFF0, "a", 1, "b"}})), 62},
        {"negative name length", UpdatePackageOf(RawUpdatePayload(1, {{-4, "", 1, "b"}})), 62},
        {"data length beyond the payload", UpdatePackageOf(RawUpdatePayload(1, {{1, "a", 0x40000000, "b"}})), 62},
        {"no data", UpdatePackageOf(RawUpdatePayload(1, {{1, "a", 0, ""}})), 62},
        {"empty name", UpdatePackageOf(RawUpdatePayload(1, {{0, "", 1, "b"}})), 52},
        {"parent folder", UpdatePackage({{"good", "1"}, {"../evil", "2"}}), 52},
        {"sub folder", UpdatePackage({{"good", "1"}, {"sub/evil", "2"}}), 52},
        {"backslash", UpdatePackage({{"good", "1"}, {"..\\evil", "2"}}), 52},
        {"drive", UpdatePackage({{"good", "1"}, {"C:evil", "2"}}), 52},
        {"dots", UpdatePackage({{"good", "1"}, {"..", "2"}}), 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const ExtractResult result = Extract(c.Package);
        ASSERT_TRUE(result.Error);
        EXPECT_EQ(result.Error->Number, c.Number) << result.Error->Description;
        EXPECT_FALSE(result.Error->Description.empty());
        const auto names = Names(target);
        // In the name cases "good" comes before the bad entry, so its absence shows that all names
        // are checked before the first file is written.
        EXPECT_FALSE(names.contains("good"));
        // Where "../evil" would land, seen from the work folder.
        EXPECT_FALSE(fs::exists(home.Path() / "evil"));
        EXPECT_FALSE(fs::exists(target / "sub"));
    }
}

TEST(Md5HashTest, FilesInBlocksAndBytes)
{
    TempHome home;
    // Nothing, one byte, exactly 16384, one byte more, and three times 16384 with 7 left over: a
    // reader working in blocks must handle full, partial and empty last reads.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{16384}, std::size_t{16385}, std::size_t{3 * 16384 + 7}}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // The i / 300 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but
            // byte 16384 is 54 (16384 * 7 is 0 modulo 256, plus 54). Blocks read twice or in the
            // wrong order would change the digest.
            bytes[i] = static_cast<char>(i * 7 + i / 300);
        }
        const auto file = home.WriteFile("f.bin", bytes);
        const auto digest = MD5Hash::HashFile(file);
        ASSERT_TRUE(digest.Ok());
        EXPECT_EQ(digest.Value(), Md5Upper(bytes)) << size;
        EXPECT_EQ(MD5Hash::HashBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}),
                  Md5Upper(bytes));
    }
    // A file that can't be found gives an empty text, unlike the empty file above, which has a
    // digest of its own.
    EXPECT_EQ(MD5Hash::HashFile(home.Path() / "missing").Value(), "");
    EXPECT_EQ(MD5Hash::HashFile(home.Path() / "f.bin").Value().size(), 32u);
}

TEST(CompressZItTest, RoundTripAndSizes)
{
    std::vector<std::uint8_t> data(5000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i % 13);
    }
    // CompressData replaces the contents of the vector it is given, so the plain bytes are kept
    // here for comparison.
    const auto original = data;
    CompressZIt zip;
    ASSERT_EQ(zip.CompressData(data), Z_OK);
    EXPECT_EQ(zip.OriginalSize(), 5000);
    EXPECT_EQ(zip.CompressedSize(), static_cast<std::int32_t>(data.size()));
    EXPECT_LT(data.size(), original.size());

    auto broken = data;
    broken[broken.size() / 2] ^= 0xFF;
    broken[broken.size() / 2 + 1] ^= 0xFF;
    const auto brokenCopy = broken;
    EXPECT_NE(zip.DecompressData(broken, 5000), Z_OK);
    // A failed decompression leaves the caller's bytes as they were and sets the original size to
    // 0; the same object then still unpacks the undamaged data.
    EXPECT_EQ(broken, brokenCopy);
    EXPECT_EQ(zip.OriginalSize(), 0);

    ASSERT_EQ(zip.DecompressData(data, 5000), Z_OK);
    EXPECT_EQ(data, original);
    EXPECT_EQ(zip.OriginalSize(), 5000);

    // A single byte is no zlib stream, yet it comes back unchanged with Z_OK, even though 10 bytes
    // were announced.
    std::vector<std::uint8_t> one = {42};
    EXPECT_EQ(zip.DecompressData(one, 10), Z_OK);
    EXPECT_EQ(one, std::vector<std::uint8_t>{42});
}

} // namespace
