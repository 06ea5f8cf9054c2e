#include "display/radio/FrequencyRules.h"

#include <gtest/gtest.h>

TEST(FrequencyRules, Table)
{
    struct Case {
        const char* text;
        bool uhf;
        bool vhf;
        bool ils;
    };
    const Case cases[] = {
        {"0", true, true, true},
        {"000000", false, false, false},
        {"", false, false, false},
        {"0 ", false, false, false},
        // Range ends, inclusive.
        {"225000", true, false, false},
        {"224975", false, false, false},
        {"399975", true, false, false},
        {"400000", false, false, false},
        {"116000", false, true, false},
        {"115975", false, false, false},
        {"151975", false, true, false},
        {"152000", false, false, false},
        {"10810", false, false, true},
        {"10805", false, false, false},
        {"11995", false, false, true},
        {"12000", false, false, false},
        // Only characters 5 and 6 (5 for ILS) decide inside a range.
        {"243000", true, false, false},
        {"243020", true, false, false},
        {"243070", true, false, false},
        {"243075", true, false, false},
        {"243025", true, false, false},
        {"243050", true, false, false},
        {"243010", false, false, false},
        {"243005", false, false, false},
        {"121500", false, true, false},
        {"121510", false, false, false},
        {"10815", false, false, true},
        {"10812", false, false, false},
        // MHz with a decimal point reads as 243.
        {"243.000", false, false, false},
        {"108.10", false, false, false},
        // Blanks are skipped by the number but count as characters.
        {" 243020", false, false, false},
        {" 243000", true, false, false},
        {"243000 ", true, false, false},
        {"24 3000", true, false, false},
        {"2430 00", false, false, false},
        {" 10810", false, false, false},
        // Fractions: to the nearest whole number, halves to even, before the range test.
        {"225000.5", true, false, false},
        {"399975.5", false, false, false},
        {"151975.4", false, true, false},
        {"11995.5", false, false, false},
        // Only decimal numbers count; far beyond every range; negative.
        {"&H3720A", false, false, false},
        {"99999999999999999999999", false, false, false},
        {"1e400", false, false, false},
        {"-243000", false, false, false},
        {"abc", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidUhf(c.text), c.uhf) << '"' << c.text << '"';
        EXPECT_EQ(IsValidVhf(c.text), c.vhf) << '"' << c.text << '"';
        EXPECT_EQ(IsValidIls(c.text), c.ils) << '"' << c.text << '"';
    }
}
