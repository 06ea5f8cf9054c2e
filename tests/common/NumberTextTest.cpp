/*
 * Checks the conversion between numbers and text: lenient parsing, strict parsing, pattern
 * formatting and rounding to whole numbers. Two tables hold the parsing and formatting rules, and
 * CheckAll runs both of them. It runs once in the locale the program starts with and once under a
 * locale with a decimal comma, since the C library's own conversions change with the locale and
 * these results must not.
 */
#include "common/NumberText.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TempHome.h"

namespace {

// ParseNumber works on the caller's string, so a case states both the number and the text left
// behind.
struct ParseCase {
    const char* text;
    double expected;
    const char* textAfter; // what ParseNumber leaves in the caller's text
};

// Commas become full stops in the text before the number is read, so "1,234.5" gives 1.234.
// Hexadecimal values take a sign from their width: &HFFFF fits 16 bits and gives 65535 - 65536 =
// -1, &H10000 does not and stays 65536, and &HFFFFFFFF is -1 again as a 32-bit value. What does
// not fit at all gives 0.
const ParseCase ParseCases[] = {
    {"3,75", 3.75, "3.75"},
    {"3.75", 3.75, "3.75"},
    {"1,234.5", 1.234, "1.234.5"}, // the second full stop ends the number
    {"", 0, ""},
    {" 12abc", 12, " 12abc"},
    {"abc", 0, "abc"},
    {"-2.5", -2.5, "-2.5"},
    {"+7", 7, "+7"},
    {"--7", 0, "--7"},
    {" 1 2\t3\n4", 1234, " 1 2\t3\n4"}, // blanks, tabs and line feeds inside the number are skipped
    {".5", 0.5, ".5"},
    {"-.25x", -0.25, "-.25x"},
    {".", 0, "."},
    {"1.5E3", 1500, "1.5E3"},
    {"2d2", 200, "2d2"},
    {"2.5e-1", 0.25, "2.5e-1"},
    {"4E", 4, "4E"}, // an exponent marker without digits
    {"4E+x", 4, "4E+x"},
    {"1e999", 0, "1e999"}, // too large for a double
    {"&H1F", 31, "&H1F"},
    {"&hff", 255, "&hff"},
    {"&HFFFF", -1, "&HFFFF"},
    {"&H8000", -32768, "&H8000"},
    {"&H10000", 65536, "&H10000"},
    {"&HFFFFFFFF", -1, "&HFFFFFFFF"},
    {"&H100000000", 0, "&H100000000"},
    {"&O17", 15, "&O17"},
    {"&o78", 7, "&o78"},
    {"&X1", 0, "&X1"},
    {"&H", 0, "&H"},
    {"12,5,3", 12.5, "12.5.3"},
};

struct FormatCase {
    double value;
    const char* pattern;
    const char* expected;
};

// Rounding looks at the exact binary value and not at the decimal text: 0.125 is a true half and
// goes up, while 2.675 is stored slightly lower and goes down. A "0" in the pattern forces a
// digit, a "#" shows one just where it is needed.
const FormatCase FormatCases[] = {
    {2.5, "0.00", "2.50"},
    {1024, "0.0#####", "1024.0"},
    {1024.123456789, "0.0#####", "1024.123457"},
    {0.1, "0.0#####", "0.1"},
    {-3.25, "0.0#####", "-3.25"},
    {2.5, "0", "3"}, // an exact half goes away from zero
    {-2.5, "0", "-3"},
    {3.5, "0", "4"},
    {0.125, "0.00", "0.13"},  // 0.125 is exact in binary: away from zero
    {2.675, "0.00", "2.67"},  // the double below 2.675
    {1.005, "0.00", "1.00"},  // the double below 1.005
    {-0.004, "0.00", "0.00"}, // no minus sign on a zero result
    {-0.006, "0.00", "-0.01"},
    {9.999, "0.00", "10.00"},
    {99999.5, "0", "100000"},
    {1234567.891, "0", "1234568"}, // never grouped
    {0.0000000149, "0.00000000", "0.00000001"},
    {0.0000000151, "0.00000000", "0.00000002"},
    {123.456, "0.00000000", "123.45600000"},
    {0, "0", "0"},
    {7, "000", "007"},
    {0.5, "#.##", ".5"},
    {3, "0.##", "3"},
    {0, "#", "0"},
    {1e20, "0", "100000000000000000000"},
    {0.95, "0.0", "0.9"}, // the double below 0.95
    {0.9999999999999999, "0.0#####", "1.0"},
    {std::nan(""), "0.00", "0.00"},
    {0.1, "0.000000000000000000000000000000", "0.100000000000000005551115123126"}, // the exact binary value
};

void CheckAll()
{
    for (const ParseCase& c : ParseCases) {
        // A copy for each case, because ParseNumber rewrites its argument and the table is
        // constant.
        std::string text = c.text;
        EXPECT_DOUBLE_EQ(ParseNumber(text), c.expected) << "ParseNumber \"" << c.text << "\"";
        EXPECT_EQ(text, c.textAfter);
    }
    for (const FormatCase& c : FormatCases) {
        EXPECT_EQ(FormatNumberDot(c.value, c.pattern), c.expected) << c.value << " with " << c.pattern;
    }
}

// Switches the C locale to German (decimal comma). When the system has no such locale installed, one is
// built from the system's locale sources into a temporary folder that LOCPATH then names.
bool UseCommaLocale(const std::filesystem::path& folder)
{
    // A null result leaves the current locale unchanged, so falling through to the build below has
    // no side effect.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {
        return true;
    }
#ifdef _WIN32
    (void)folder;
    return false;
#else
    const std::string target = (folder / "de_DE.UTF-8").string();
    const std::string command = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
    // localedef can end with a non-zero status for mere warnings and still write the locale, so
    // the build counts as failed just when the output is missing too.
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(target)) {
        return false;
    }
    // LOCPATH is needed while setlocale loads the data. The loaded locale stays in force after the
    // variable is removed.
    setenv("LOCPATH", folder.c_str(), 1);
    const bool ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    unsetenv("LOCPATH");
    return ok;
#endif
}

} // namespace

TEST(NumberText, ParseAndFormatFollowTheirRules)
{
    CheckAll();
}

TEST(NumberText, LeadingNumberKeepsCommasAsTerminators)
{
    // The comma is not converted here, so reading stops at it and gives 3, where ParseNumber gives
    // 3.75 for the same text.
    EXPECT_DOUBLE_EQ(ParseLeadingNumber("3,75"), 3);
    EXPECT_DOUBLE_EQ(ParseLeadingNumber(" 1.5D1 km"), 15);
    EXPECT_EQ(FormatNumberDot(1.5, std::string(3000, '#').insert(0, "0.")), "1.5"); // absurdly many places
}

TEST(NumberText, ResultsDoNotDependOnTheLocale)
{
    // Restores the locale in a destructor, so it also happens when the skip or a failed assertion
    // leaves the test early. The name is copied into a string because a later setlocale call may
    // overwrite the returned buffer.
    struct RestoreLocale {
        std::string saved = std::setlocale(LC_ALL, nullptr);
        ~RestoreLocale() { std::setlocale(LC_ALL, saved.c_str()); }
    } restore;
    TempHome folder;
    if (!UseCommaLocale(folder.Path())) {
        GTEST_SKIP() << "no locale with a decimal comma (de_DE) is installed and none could be built";
    }
    // Without a real decimal comma in force the second run would prove nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    CheckAll();
}

TEST(NumberText, WholeNumbersRoundHalvesToEven)
{
    struct Case {
        double value;
        double expected;
    };
    // Halves go to the even neighbour, so 1.5 and 2.5 both give 2. FormatNumberDot differs: it
    // writes 2.5 as "3".
    const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2},   {-0.5, 0}, {-1.5, -2},    {-2.5, -2},
                          {2.4, 2}, {2.6, 3}, {-2.6, -3}, {7, 7},    {1e300, 1e300}};
    for (const Case& c : cases) {
        EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;
    }
    EXPECT_EQ(RoundToInt16(12.5), 12);
    EXPECT_EQ(RoundToInt16(13.5), 14);
    // Values outside the target type are clamped to its nearest limit and do not wrap round.
    EXPECT_EQ(RoundToInt16(40000), 32767);
    EXPECT_EQ(RoundToInt16(-40000), -32768);
    EXPECT_EQ(RoundToInt32(std::nan("")), 0);
    // The lowest 32-bit value is written as a subtraction, because 2147483648 does not fit an int
    // literal.
    EXPECT_EQ(RoundToInt32(-3e9), -2147483647 - 1);
}

TEST(NumberText, WholeTextNumbers)
{
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // The whole text has to be one plain decimal number. Blanks and tabs around it are allowed,
    // but blanks inside, exponents and the &H form, which ParseNumber accepts, give no value here.
    const Case cases[] = {
        {"12", 12},
        {" \t-7.25\t ", -7.25},
        {"+3.", 3},
        {".5", 0.5},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"12x", std::nullopt},
        {"1 2", std::nullopt},
        {"1.2.3", std::nullopt},
        {"&H10", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WholeTextNumber(c.text), c.expected) << "\"" << c.text << "\"";
    }
}
