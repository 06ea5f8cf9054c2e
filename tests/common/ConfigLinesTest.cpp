/*
 * Checks the line-level rules for reading configuration text. Comments are cut first, then a set
 * line is split into name and value, and separate rules decide whether a loosely typed value
 * counts as blank. The steps depend on each other: cutting a comment can leave blanks or tabs at
 * the end, which the set-line parser has to drop.
 */
#include "common/ConfigLines.h"

#include <gtest/gtest.h>

TEST(ConfigLines, StripCommentCutsAtTheFirstDoubleSlash)
{
    EXPECT_EQ(StripComment("set a 1 // one // two"), "set a 1 ");
    EXPECT_EQ(StripComment("  set a 1  "), "  set a 1  ");
    EXPECT_EQ(StripComment("// all comment"), "");
    EXPECT_EQ(StripComment("set url http:/x"), "set url http:/x");
}

TEST(ConfigLines, BlankValues)
{
    struct Case {
        LooseValue value;
        bool trimFirst;
        bool blank;
    };
    // False and zero are blank, but the text "0" is not. Text made of spaces is blank only when
    // trimming is asked for.
    const Case cases[] = {
        {std::monostate{}, false, true},
        {false, false, true},
        {true, false, false},
        {0.0, false, true},
        {0.5, false, false},
        {10.0, false, false},
        {std::string(), false, true},
        {std::string("   "), false, false},
        {std::string("   "), true, true},
        {std::string(" x "), true, false},
        {std::string("0"), true, false},
        {std::string("\t"), true, false}, // only spaces are trimmed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsBlankValue(c.value, c.trimFirst), c.blank) << c.value.index();
        EXPECT_EQ(HasValue(c.value, c.trimFirst), !c.blank) << c.value.index();
    }
}

TEST(ConfigLines, SetLines)
{
    struct Case {
        const char* line;
        bool ok;
        const char* name;
        const char* value;
    };
    // The keyword matches in any case but must start the line and be followed by a space. A name
    // needs a blank after it: with one, the value may be empty; without one, the line is refused.
    // Blanks and tabs around the value go, those inside it stay.
    const Case cases[] = {
        {"set g_nF1TeamUiFreq 251000", true, "g_nF1TeamUiFreq", "251000"},
        {"SET g_nF1TeamUiFreq   251000  ", true, "g_nF1TeamUiFreq", "251000"},
        {"Set name a b c", true, "name", "a b c"},
        {"set g_bTab 1\t", true, "g_bTab", "1"}, // the tab that aligned a comment cut off by StripComment
        {"set g_bTab \t 1 \t ", true, "g_bTab", "1"},
        {"set name a\tb", true, "name", "a\tb"},
        {"set g_nF1TeamUiFreq ", true, "g_nF1TeamUiFreq", ""},
        {"set  value", true, "", "value"}, // two blanks: the name is empty
        {"set g_nF1TeamUiFreq", false, "", ""},
        {" set name 1", false, "", ""},
        {"set\tname 1", false, "", ""},
        {"setname 1", false, "", ""},
        {"sets name 1", false, "", ""},
        {"", false, "", ""},
        {"set", false, "", ""},
        {"set \t", false, "", ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that a refused line empties both outputs instead of leaving
        // old contents.
        std::string name = "old";
        std::string value = "old";
        EXPECT_EQ(ParseSetLine(c.line, name, value), c.ok) << c.line;
        EXPECT_EQ(name, c.name) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}
