#include "common/Cp1252.h"

#include <string>

#include <gtest/gtest.h>

TEST(Cp1252, EveryByteSurvivesTheTripThroughUtf8)
{
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_EQ(Utf8ToCp1252(utf8), all);
    for (int b = 0; b < 256; ++b) {
        const auto back = UnicodeToCp1252(Cp1252ToUnicode(static_cast<unsigned char>(b)));
        ASSERT_TRUE(back.has_value()) << b;
        EXPECT_EQ(*back, b);
    }
}

TEST(Cp1252, KnownCharactersAndTheUndefinedBytes)
{
    struct Case {
        unsigned char byte;
        char32_t codePoint;
    };
    const Case cases[] = {{0x41, U'A'},   {0x80, 0x20AC}, {0x81, 0x0081},    {0x8D, 0x008D},
                          {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},    {0x9F, 0x0178},
                          {0x92, 0x2019}, {0xA0, 0x00A0}, {0xE9, U'\u00E9'}, {0xFF, 0x00FF}};
    for (const Case& c : cases) {
        EXPECT_EQ(Cp1252ToUnicode(c.byte), c.codePoint) << int(c.byte);
    }
    EXPECT_EQ(Cp1252ToUtf8("\x80 caf\xE9"), "\xE2\x82\xAC caf\xC3\xA9");
}

TEST(Cp1252, UnmappableAndMalformedUtf8BecomeQuestionMarks)
{
    struct Case {
        std::string utf8;
        std::string expected;
    };
    const Case cases[] = {
        {"\xE4\xB8\xAD", "?"},         // a CJK character the code page lacks
        {"a\xF0\x9F\x98\x80z", "a?z"}, // an emoji
        {"\xC2\x80", "?"},             // U+0080 has no byte: 0x80 is the euro sign
        {"\xC3", "?"},                 // cut short at the end
        {"\xC3(", "?("},               // a continuation byte missing
        {"\x80\x80x", "?x"},           // stray continuation bytes
        {"\xC0\xAF", "?"},             // overlong form of '/'
        {"\xED\xA0\x80", "?"},         // a surrogate
        {"\xE2\x80\x99", "\x92"},      // right single quotation mark
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.expected);
    }
}

TEST(Cp1252, CaseFollowsWindowsAnsiRules)
{
    EXPECT_EQ(Cp1252Lower("ABC xyz \xC0\xC9\xDE \x8A\x8C\x8E\x9F \xD7\xDF\xB5"),
              "abc xyz \xE0\xE9\xFE \x9A\x9C\x9E\xFF \xD7\xDF\xB5");
    EXPECT_EQ(Cp1252Upper("abc XYZ \xE0\xE9\xFE \x9A\x9C\x9E\xFF \xF7\xDF\xB5"),
              "ABC XYZ \xC0\xC9\xDE \x8A\x8C\x8E\x9F \xF7\xDF\xB5");
    // Every byte: upper and lower case map back onto each other where a pair exists.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(Cp1252Lower(Cp1252Upper(Cp1252Lower(c))), Cp1252Lower(c)) << b;
    }
    EXPECT_TRUE(EqualsNoCase("Gen\xC9ral", "gEN\xE9RAL"));
    EXPECT_FALSE(EqualsNoCase("general", "generals"));
    EXPECT_FALSE(EqualsNoCase("\xD7", "\xF7")); // multiplication and division signs are no pair
}
