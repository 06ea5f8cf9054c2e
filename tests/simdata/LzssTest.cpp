/*
 * Checks LZSS compression and expansion against fixed streams, round trips and a second expander.
 * Compress returns a stream of exact length, which the tests pass to LzssExpand with a buffer of
 * the wanted output size. The golden vectors pin the stream layout byte for byte, and the tests on
 * short input or output pin what SourceUsed, Produced and SourceEnded report. RingExpand serves
 * the last test, whose random streams point anywhere in the ring.
 */
#include "simdata/Lzss.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Compress(const Bytes& input)
{
    // The stream length is known only after compression, so the buffer starts at the worst-case
    // size and is then trimmed. An empty input gives an empty stream, without even a flag byte.
    Bytes out(LzssCompressBound(input.size()));
    out.resize(LzssCompress(input.data(), input.size(), out.data()));
    return out;
}

// The expansion written the plain way: a zeroed 4096-byte ring with the first write at 1, updated byte
// by byte. Used to check the library's expander on streams no encoder would produce.
Bytes RingExpand(const Bytes& src, std::size_t outLength)
{
    std::array<std::uint8_t, 4096> ring{};
    std::size_t r = 1;
    Bytes out;
    std::size_t in = 0;
    unsigned flags = src.at(in++);
    unsigned mask = 1;
    while (out.size() < outLength) {
        // After eight items the mask has moved from 0x01 to 0x100. The next flag byte is fetched
        // only when another item is due, so a stream that ends on a full group of eight is not
        // read past its end.
        if (mask == 0x100) {
            flags = src.at(in++);
            mask = 1;
        }
        if (flags & mask) {
            const std::uint8_t b = src.at(in++);
            out.push_back(b);
            ring[r] = b;
            r = (r + 1) & 0xFFF;
        } else {
            const unsigned b0 = src.at(in);
            const unsigned b1 = src.at(in + 1);
            in += 2;
            // The high nibble gives lengths 2 to 17, the other 12 bits positions 0 to 4095. The
            // bytes 0xF0 0x01 mean length 15 + 2 = 17 from position 1.
            const std::size_t length = (b0 >> 4) + 2;
            const std::size_t position = ((b0 & 0xF) << 8) | b1;
            // A match that does not fit is dropped whole, not cut to size, though its two bytes
            // are already consumed.
            if (length > outLength - out.size()) {
                break;
            }
            for (std::size_t k = 0; k < length; ++k) {
                // Copying one byte at a time lets a match read what it has just written. With 'a',
                // 'b', 'c' in slots 1 to 3, a match of 6 from position 1 finds 'a' again in slot 4
                // and yields abcabc.
                const std::uint8_t b = ring[(position + k) & 0xFFF];
                out.push_back(b);
                ring[r] = b;
                r = (r + 1) & 0xFFF;
            }
        }
        mask <<= 1;
    }
    return out;
}

struct GoldenCase {
    const char* Name;
    Bytes Input;
    Bytes Stream;
};

TEST(Lzss, CompressesGoldenVectorsAndExpandsThemBack)
{
    // In the case of twenty equal bytes, flag byte 0x01 marks one literal followed by matches:
    // 0xF0 0x01 copies 17 bytes from position 1 and 0x00 0x12 copies 2 from position 18, so 1 + 17
    // + 2 = 20.
    const GoldenCase cases[] = {
        {"empty", {}, {}},
        {"one byte", {0x5A}, {0x01, 0x5A}},
        {"twenty equal bytes", Bytes(20, 0x78), {0x01, 0x78, 0xF0, 0x01, 0x00, 0x12}},
        // three literals, then a match of 6 from position 1 that runs into the ring's zeros past the input
        {"repeated text", {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}, {0x07, 'a', 'b', 'c', 0x40, 0x01}},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Compress(c.Input), c.Stream);
        Bytes out(c.Input.size());
        const LzssExpandResult r = LzssExpand(c.Stream.data(), c.Stream.size(), out.data(), out.size());
        EXPECT_EQ(out, c.Input);
        EXPECT_EQ(r.SourceUsed, c.Stream.size());
        EXPECT_FALSE(r.SourceEnded);
    }
}

TEST(Lzss, ExpandingNothingReadsOnlyTheFlagByte)
{
    const Bytes stream{0x01, 0x5A};
    std::uint8_t dst = 0xEE;
    const LzssExpandResult r = LzssExpand(stream.data(), stream.size(), &dst, 0);
    EXPECT_EQ(r.SourceUsed, 1u);
    EXPECT_EQ(r.Produced, 0u);
    EXPECT_EQ(dst, 0xEE);
}

TEST(Lzss, MatchLongerThanTheRestEndsTheExpansionAndCountsItsBytes)
{
    const Bytes stream{0x01, 0x78, 0xF0, 0x01, 0x00, 0x12};
    Bytes out(10, 0xEE);
    const LzssExpandResult r = LzssExpand(stream.data(), stream.size(), out.data(), out.size());
    // The flag byte, the literal and both match bytes count, which makes 4. The match asks for 17
    // bytes with 9 left, so none of them is written.
    EXPECT_EQ(r.SourceUsed, 4u);
    EXPECT_EQ(r.Produced, 1u);
    EXPECT_FALSE(r.SourceEnded);
    Bytes expected(10, 0xEE);
    expected[0] = 0x78;
    EXPECT_EQ(out, expected);
}

TEST(Lzss, ShortStreamStopsAtItsEnd)
{
    const Bytes full = Compress(Bytes(300, 0x41));
    // Each proper prefix is tried, the empty one included, so cuts also fall between the two bytes
    // of a match.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        Bytes out(300);
        const LzssExpandResult r = LzssExpand(part.data(), part.size(), out.data(), out.size());
        EXPECT_TRUE(r.SourceEnded) << cut;
        EXPECT_LE(r.SourceUsed, cut);
        EXPECT_LT(r.Produced, out.size());
    }
}

Bytes RandomBytes(std::size_t n, std::uint32_t seed, unsigned alphabet)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) {
        x = static_cast<std::uint8_t>(rng() % alphabet);
    }
    return b;
}

Bytes Text(std::size_t n)
{
    const std::string words[] = {"bullseye ", "objective ", "airbase ", "Kunsan ", "Osan ", "runway ", "team "};
    std::mt19937 rng(7);
    std::string s;
    while (s.size() < n) {
        s += words[rng() % 7];
    }
    s.resize(n);
    return Bytes(s.begin(), s.end());
}

struct RoundTripCase {
    const char* Name;
    Bytes Input;
    // When true, the stream must be under half the input's size; false leaves the ratio unchecked.
    bool Compressible;
};

TEST(Lzss, CompressThenExpandGivesTheInput)
{
    Bytes mixed;
    for (int block = 0; block < 16; ++block) {
        const Bytes part = block % 2 == 0 ? Text(64 * 1024) : RandomBytes(64 * 1024, block, 4);
        mixed.insert(mixed.end(), part.begin(), part.end());
    }
    const RoundTripCase cases[] = {
        {"empty", {}, false},
        {"one byte", {0}, false},
        {"run of zeros", Bytes(10000, 0), true},
        {"run of 0xFF", Bytes(5000, 0xFF), true},
        {"text", Text(20000), true},
        {"random", RandomBytes(9000, 1, 256), false},
        {"few symbols", RandomBytes(9000, 2, 3), false},
        {"1 MiB", mixed, true},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes stream = Compress(c.Input);
        EXPECT_LE(stream.size(), LzssCompressBound(c.Input.size()));
        Bytes out(c.Input.size());
        const LzssExpandResult r = LzssExpand(stream.data(), stream.size(), out.data(), out.size());
        EXPECT_TRUE(out == c.Input);
        EXPECT_EQ(r.SourceUsed, stream.size());
        EXPECT_EQ(r.Produced, c.Input.size());
        if (c.Compressible) {
            EXPECT_LT(stream.size(), c.Input.size() / 2);
        }
    }
}

TEST(Lzss, ExpanderAgreesWithThePlainRingOnArbitraryStreams)
{
    // Streams of random flags, literals and matches: positions point anywhere in the ring, into bytes
    // not yet written (zeros) and at the slot about to be written.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        Bytes stream;
        std::size_t produced = 0;
        const std::size_t target = 2000 + rng() % 8000;
        while (produced < target) {
            const std::uint8_t flags = static_cast<std::uint8_t>(rng());
            stream.push_back(flags);
            for (int k = 0; k < 8 && produced < target; ++k) {
                if (flags & (1u << k)) {
                    stream.push_back(static_cast<std::uint8_t>(rng()));
                    ++produced;
                } else {
                    const unsigned length = 2 + rng() % 16;
                    const unsigned position = rng() % 4096;
                    stream.push_back(static_cast<std::uint8_t>(((length - 2) << 4) | (position >> 8)));
                    stream.push_back(static_cast<std::uint8_t>(position & 0xFF));
                    produced += length;
                }
            }
        }
        // Taking off up to 19 bytes can make the output end inside a match, which both expanders
        // must then drop in the same way. The stream itself always holds enough items, so
        // RingExpand does not run out of input.
        const std::size_t outLength = produced - rng() % 20;
        Bytes out(outLength);
        const LzssExpandResult r = LzssExpand(stream.data(), stream.size(), out.data(), out.size());
        const Bytes expected = RingExpand(stream, outLength);
        // Trimming to Produced makes the comparison check that count too, as expected holds only
        // the bytes RingExpand delivered.
        out.resize(r.Produced);
        ASSERT_EQ(out, expected) << round;
    }
}

} // namespace
