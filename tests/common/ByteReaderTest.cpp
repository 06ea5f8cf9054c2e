/*
 * Checks a bounds-checked binary reader against records made by its counterpart, the writer. A
 * sample record with each field type is read back whole and then cut at each shorter length, which
 * must turn into a failure state instead of a read past the end. That state lasts: the remaining
 * tests rely on it for later reads, for element counts tested ahead of an allocation, and for
 * sub-readers and seeks.
 */
#include "common/ByteReader.h"
#include "common/ByteWriter.h"

#include <gtest/gtest.h>

namespace {

// One record of every field type the reader offers, written with the writer.
std::string SampleRecord()
{
    ByteWriter w;
    w.U8(0xFE);
    w.I16(-2);
    w.U32(0xA1B2C3D4u);
    w.I64(-5);
    w.F32(1.5f);
    w.F64(-0.25);
    w.FixedText("ABC", 8);
    return w.Text();
}

struct Fields {
    std::uint8_t a = 0;
    std::int16_t b = 0;
    std::uint32_t c = 0;
    std::int64_t d = 0;
    float e = 0;
    double f = 0;
    std::string g;
};

// Must follow the order of the writes in SampleRecord, as the bytes carry no field marks. Each
// read is its own statement, which fixes the sequence.
Fields ReadSample(ByteReader& r)
{
    Fields x;
    x.a = r.U8();
    x.b = r.I16();
    x.c = r.U32();
    x.d = r.I64();
    x.e = r.F32();
    x.f = r.F64();
    x.g = r.FixedText(8);
    return x;
}

} // namespace

TEST(ByteReader, ReadsWhatTheWriterWroteLittleEndian)
{
    const std::string bytes = SampleRecord();
    // Offset 3 is where the U32 starts, after one byte of U8 and two of I16.
    EXPECT_EQ(static_cast<unsigned char>(bytes[3]), 0xD4); // low byte first
    ByteReader r(bytes);
    const Fields x = ReadSample(r);
    EXPECT_TRUE(r.Ok());
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(x.a, 0xFE);
    EXPECT_EQ(x.b, -2);
    EXPECT_EQ(x.c, 0xA1B2C3D4u);
    EXPECT_EQ(x.d, -5);
    EXPECT_EQ(x.e, 1.5f);
    EXPECT_EQ(x.f, -0.25);
    EXPECT_EQ(x.g, "ABC");
}

TEST(ByteReader, EveryTooShortRecordFailsWithoutReadingPastItsEnd)
{
    const std::string full = SampleRecord();
    for (std::size_t n = 0; n < full.size(); ++n) {
        // A heap copy of exactly n bytes, so that AddressSanitizer sees any read past its end.
        std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        ByteReader r(cut.data(), cut.size());
        ReadSample(r);
        EXPECT_TRUE(r.Failed()) << "length " << n;
        EXPECT_FALSE(r.Error().empty());
        EXPECT_EQ(r.Remaining(), 0u);
    }
}

TEST(ByteReader, ErrorIsStickyAndLaterReadsGiveZero)
{
    const std::string bytes = "\x01\x02\x03";
    ByteReader r(bytes);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.U8(), 0u); // one byte would have been there, but the reader has failed
    // The failed four-byte read consumed nothing, so the position is still that of its start.
    EXPECT_EQ(r.Position(), 0u);
}

TEST(ByteReader, CountsAreCheckedBeforeAllocation)
{
    struct Case {
        std::uint64_t count;
        std::size_t elementSize;
        std::uint64_t cap;
        bool ok;
    };
    const Case cases[] = {
        {2, 4, 10, true},                        // 8 bytes of 10
        {3, 4, 10, false},                       // 12 bytes, only 10 left
        {11, 0, 10, false},                      // over the cap
        {0xFFFFFFFFFFFFFFFFull, 4, ~0ull, false} // would overflow a multiplication
    };
    const std::string bytes(10, '\0');
    for (const Case& c : cases) {
        // A fresh reader for each case, because a refused count leaves the reader failed.
        ByteReader r(bytes);
        EXPECT_EQ(r.CheckCount(c.count, c.elementSize, c.cap, "items"), c.ok) << c.count;
        EXPECT_EQ(r.Ok(), c.ok);
    }
}

TEST(ByteReader, SubReaderAndSeekStayInsideTheBuffer)
{
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    const std::string bytes("\x05\x00\x00\x00XYZW", 8);
    ByteReader r(bytes);
    ByteReader sub = r.Sub(4);
    EXPECT_EQ(sub.U32(), 5u);
    // Taking the sub-reader moved the parent past those four bytes.
    EXPECT_EQ(r.FixedText(4), "XYZW");
    // The end itself, 8, is a valid position; one further is not.
    EXPECT_TRUE(r.Seek(8));
    EXPECT_FALSE(r.Seek(9));
    ByteReader tooLong(bytes);
    EXPECT_TRUE(tooLong.Sub(9).Failed());
    // An oversized Sub fails the parent as well as the reader it returns.
    EXPECT_TRUE(tooLong.Failed());
}
