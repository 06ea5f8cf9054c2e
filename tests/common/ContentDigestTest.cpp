#include "common/ContentDigest.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

// Bytes that differ from one place to the next.
std::string Patterned(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 31 + 7);
    }
    return bytes;
}

} // namespace

// The digest is the XXH64 hash with seed 0: the published values, for runs that take each of its paths (no
// byte, a byte, a few bytes, one stripe of 32 bytes, stripes with every kind of tail).
TEST(ContentDigest, GivesTheXxh64HashOfTheBytes)
{
    struct Row {
        std::string Bytes;
        std::uint64_t Expected;
    };
    const Row rows[] = {
        {"", 0xEF46DB3751D8E999ull},
        {"a", 0xD24EC4F1A98C6E5Bull},
        {"abc", 0x44BC2CF5AD770999ull},
        {"Nobody inspects the spammish repetition", 0xFBCEA83C8A378BF1ull},
        {Patterned(32), 0x8D57D6A4671CC43Dull},
        {Patterned(100), 0xEFA0AD2D3E70C151ull},
        {Patterned(1000), 0x99594F4828043D35ull},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.Bytes.size()) + " bytes");
        EXPECT_EQ(DigestOf(row.Bytes), row.Expected);
    }
}

// A run fed in pieces of any size, empty ones included, has the digest of the whole run.
TEST(ContentDigest, PiecesGiveTheDigestOfTheWhole)
{
    const std::string bytes = Patterned(1000);
    const std::uint64_t whole = DigestOf(bytes);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{31}, std::size_t{32}, std::size_t{33}, std::size_t{500}}) {
        SCOPED_TRACE(std::to_string(piece) + " bytes a piece");
        ContentDigest digest;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            digest.Add({});
            digest.Add(std::string_view(bytes).substr(at, piece));
        }
        EXPECT_EQ(digest.Value(), whole);
    }
}
