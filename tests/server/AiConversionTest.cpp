#include "server/relay/AiConversion.h"
#include "MolvyRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Record(const std::vector<std::string>& lines, const std::string& eol = "\n")
{
    std::string record = MolvyRecord(lines, eol);
    EXPECT_EQ(record.size(), MolvyScanRecordSize);
    return record;
}

struct ConvCase {
    const char* name;
    std::vector<std::string> lines;
    const char* eol;
    const char* expected; // the 18-character record, or "" when the window is left out
};

class ConversionCases : public ::testing::TestWithParam<ConvCase> {};

TEST_P(ConversionCases, OneRecord)
{
    const ConvCase& c = GetParam();
    // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
    // falsely (-Wrestrict) about a one-character literal copied into a string.
    const std::string result = MolvyTxtToAWACSTxt('1' + Record(c.lines, c.eol));
    EXPECT_EQ(result, std::string("1") + c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ConversionCases,
    ::testing::Values(
        // Bearing and range lines of every listed length.
        ConvCase{"len6", {"ab*VIPER", "270/5n", "Spd 345"}, "\n", "VIPER     27000534"},
        ConvCase{"len7", {"ab*VIPER", "270/51n", "Spd 345"}, "\n", "VIPER     27005134"},
        ConvCase{"len8", {"ab*VIPER", "270/512n", "Spd 345"}, "\n", "VIPER     27051234"},
        ConvCase{"len10", {"ab*VIPER", "BR: 090 7n", "Spd 345"}, "\n", "VIPER     09000734"},
        ConvCase{"len11", {"ab*VIPER", "BR: 090 78n", "Spd 345"}, "\n", "VIPER     09007834"},
        ConvCase{"len12", {"ab*VIPER", "BR: 090 789n", "Spd 345"}, "\n", "VIPER     09078934"},
        // Names: two stars, a long name cut, a short name padded, a type line skipped.
        ConvCase{"two_stars", {"x*MIG*29", "270/512n", "Spd 345"}, "\n", "MIG29     27051234"},
        ConvCase{"long_name", {"*ABCDEFGHIJKL", "270/512n", "Spd 345"}, "\n", "ABCDEFGHIJ27051234"},
        ConvCase{"type_line", {"*EAGL", "Typ F15", "270/512n", "Spd 345"}, "\n", "EAGL      27051234"},
        // Values: one digit with CR LF gets a leading "0"; three digits with LF alone keep the first two.
        ConvCase{"one_digit_crlf", {"*EAGL", "270/512n", "Alt 7"}, "\r\n", "EAGL      27051207"},
        ConvCase{"three_digits_lf", {"*EAGL", "270/512n", "Alt 4567"}, "\n", "EAGL      27051245"},
        ConvCase{"three_digits_crlf_cut", {"*EAGL", "270/512n", "Alt 456"}, "\r\n", "EAGL      27051245"},
        // Windows that cannot give a whole record are left out.
        ConvCase{"unlisted_length_9", {"*EAGL", "270/5123n", "Spd 345"}, "\n", ""},
        ConvCase{"empty_value", {"*EAGL", "270/512n", "Spd  "}, "\n", ""},
        ConvCase{"short_value_line", {"*EAGL", "270/512n", "S"}, "\n", ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(MolvyTxtToAWACSTxt, NameCarriesOverAndFirstWindowWithoutNameIsBlank)
{
    const std::string data = '2' + Record({"no name", "270/512n", "Spd 345"}) + Record({"a*FOX", "010/5n", "Spd 112"}) +
                             Record({"plain", "020/51n", "Spd 999"});
    EXPECT_EQ(MolvyTxtToAWACSTxt(data), "2"
                                        "          27051234"
                                        "FOX       01000511"
                                        "FOX       02005199");
}

TEST(MolvyTxtToAWACSTxt, SideOnlyAndBadSides)
{
    EXPECT_EQ(MolvyTxtToAWACSTxt("0"), "0");
    EXPECT_EQ(MolvyTxtToAWACSTxt(""), "");
    EXPECT_EQ(MolvyTxtToAWACSTxt('B' + Record({"*EAGL", "270/512n", "Spd 345"})), "");
}

TEST(MolvyTxtToAWACSTxt, WindowCountRoundsHalfToEven)
{
    const std::string rec = Record({"*EAGL", "270/512n", "Spd 345"});
    // 30 extra characters are half a window: 0.5 rounds to 0, 1.5 to 2, 2.5 to 2.
    EXPECT_EQ(MolvyTxtToAWACSTxt('1' + rec.substr(0, 30)), "1");
    const std::string oneAndHalf = MolvyTxtToAWACSTxt("1" + rec + rec.substr(0, 30));
    EXPECT_EQ(oneAndHalf.size() % AIWireRecordSize, 1u);
    EXPECT_EQ(oneAndHalf.substr(0, 19), "1EAGL      27051234");
    const std::string twoAndHalf = MolvyTxtToAWACSTxt("1" + rec + rec + rec.substr(0, 30));
    EXPECT_EQ(twoAndHalf, "1EAGL      27051234EAGL      27051234");
}

TEST(MolvyTxtToAWACSTxt, ArbitraryTextAlwaysGivesWholeRecords)
{
    // Whatever the bytes, the result is the side digit and whole 18-character records.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::string data = "1";
        const int len = static_cast<int>(seed % 400);
        for (int i = 0; i < len; ++i) {
            seed = seed * 1103515245u + 12345u;
            const char alphabet[] = "\n\r*Typ 0123456789ABC/";
            data.push_back(alphabet[(seed >> 16) % (sizeof(alphabet) - 1)]);
        }
        const std::string result = MolvyTxtToAWACSTxt(data);
        ASSERT_FALSE(result.empty());
        EXPECT_EQ((result.size() - 1) % AIWireRecordSize, 0u) << round;
    }
}

} // namespace
