/*
 * Runs a table of titles and patterns through TitleMatchesPattern, where * stands for any run of
 * characters, ? for one character, # for one digit, and brackets for a set, a range or, with !,
 * everything outside it.
 */
#include "platform/sys/WindowDirectory.h"

#include <gtest/gtest.h>

namespace {

struct PatternCase {
    const char* Title;
    const char* Pattern;
    bool Matches;
};

TEST(TitlePatternTest, WholeTitleAgainstWholePattern)
{
    // An asterisk may stand for nothing: "*a*a*a*" takes "aaa" with four empty runs, while "aa" is
    // one letter short. A hyphen just before the closing bracket is an ordinary character, and the
    // empty set "[]" uses up no character.
    const PatternCase cases[] = {
        {"Kestrav v1.2.3", "Kestrav v*", true},
        {"Tarnbel Updater v1.0", "Kestrav v*", false},
        {"Kestrav", "Kestrav*", true},
        {"kestrav v1", "Kestrav v*", false}, // case counts
        {"Kestrav v1", "Kestrav", false},    // the whole title
        {"Kestrav", "Kestrav v*", false},
        {"", "", true},
        {"", "*", true},
        {"a", "", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"a1c", "a#c", true},
        {"abc", "a#c", false},
        {"Dunmarle 42", "Dunmarle ##", true},
        {"b", "[abc]", true},
        {"d", "[abc]", false},
        {"m", "[a-z]", true},
        {"M", "[a-z]", false},
        {"d", "[!abc]", true},
        {"a", "[!abc]", false},
        {"-", "[a-]", true},
        {"a*b", "a[*]b", true},
        {"axb", "a[*]b", false},
        {"a?b", "a[?]b", true},
        {"ab", "a[]b", true},
        {"abc", "a[bc", false}, // no closing bracket
        {"b", "[z-a]", false},  // backwards range
        {"x.y.z", "*.*.*", true},
        {"xyz", "*.*", false},
        {"aaa", "*a*a*a*", true},
        {"aa", "*a*a*a*", false},
        {"IVC Client", "IVC Client", true},
        {"caf\xE9", "caf?", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TitleMatchesPattern(c.Title, c.Pattern), c.Matches) << c.Title << " / " << c.Pattern;
    }
}

} // namespace
