/*
 * Checks the text helpers against fixed inputs and results: trimming, showing control characters,
 * cleaning file names, telling data lines from comments, splitting, and converting to and from
 * zero-terminated bytes. The larger tests keep their rows in a table and name the failing row
 * through a trace or a message. Text is treated as single bytes, so values such as "\xE9" stand
 * for one character. The tests share no state and can run in any order.
 */
#include "common/TextUtil.h"

#include <gtest/gtest.h>

TEST(TextUtil, TrimRemovesSpacesOnlyAndTrimBlanksTabsToo)
{
    // Trimming ends at the tab: the space after it goes, the tab and the space before it stay.
    EXPECT_EQ(Trim("  a b \t "), "a b \t");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(TrimBlanks("\t a b \t"), "a b");
    EXPECT_EQ(TrimBlanks(" \t "), "");
}

// Text from outside as it is shown: every control character written as text, the characters asked for kept, a long
// text cut at a whole character with a mark that says how long it was.
TEST(TextUtil, PrintableTextShowsControlsAsTextAndCutsWithAMark)
{
    using namespace std::string_literals;
    const std::string digits(200000, '7');
    struct Case {
        const char* Name;
        std::string Text;
        // Bounds the text as shown, before the mark is added; an escape such as "\x1B" takes four
        // of these characters.
        std::size_t MaxChars;
        std::string Keep;
        std::string Shown;
    };
    // In the long value, "2.0.3" takes 5, the two escapes 8 and "]0;t" 4, which leaves room for
    // three digits within 20. The mark counts the characters of the input instead: 11 before the
    // digits plus 200000.
    const Case cases[] = {
        {"plain text and the code page's upper half", "Kestrav 2.0.3 \x80\x85\x9b\xe9", 100, "",
         "Kestrav 2.0.3 \x80\x85\x9b\xe9"},
        {"C0, DEL and the undefined bytes", "a\x1b[2J\x07\b\x7f\x81\x8d\x8f\x90\x9d\r\n\t"s + '\0' + "z", 100, "",
         "a\\x1B[2J\\x07\\x08\\x7F\\x81\\x8D\\x8F\\x90\\x9D\\x0D\\x0A\\x09\\x00z"},
        {"line ends kept", "one\r\ntwo\x1b", 100, "\r\n", "one\r\ntwo\\x1B"},
        {"a tab kept", "a\tb\x0c", 100, "\t", "a\tb\\x0C"},
        {"exactly at the bound", "12345", 5, "", "12345"},
        {"one past the bound", "123456", 5, "", "12345... (cut: 6 characters in all)"},
        {"an escape is not split", "1234\x1b", 6, "", "1234... (cut: 5 characters in all)"},
        {"a long value", "2.0.3\x1b]0;t\x07" + digits, 20, "",
         "2.0.3\\x1B]0;t\\x07777... (cut: 200011 characters in all)"},
        {"no bound", digits, std::string_view::npos, "", digits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PrintableText(c.Text, c.MaxChars, c.Keep), c.Shown);
    }
}

// Only the reserved characters go; spaces and dots stay, even at the ends. A name with nothing
// left becomes "New", so the result is never empty in these rows.
TEST(TextUtil, SanitizeFileNameDropsReservedCharacters)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"Korea: North/South", "Korea NorthSouth"},
        {"???", "New"},
        {"", "New"},
        {"a\"b|c>d<e?f*g:h\\i/j", "abcdefghij"},
        {" .. my.file ", " .. my.file "},
        {"caf\xE9", "caf\xE9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SanitizeFileName(c.name), c.expected) << c.name;
    }
}

TEST(TextUtil, DataLinesAreThoseNotEmptyAndNotComments)
{
    struct Case {
        const char* line;
        const char* prefix;
        bool expected;
    };
    // Leading spaces are skipped before the prefix is compared. With an empty prefix even "x" is
    // no data line.
    const Case cases[] = {
        {"# comment", "#", false},
        {"", "#", false},
        {"    ", "#", false},
        {"  #x", "#", false},
        {"Korea/korea.tdf", "#", true},
        {"\t#x", "#", true}, // a tab is not trimmed
        {"//x", "//", false},
        {"/x", "//", true},
        {"REM x", "rem", true}, // case matters
        {"x", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDataLine(c.line, c.prefix), c.expected) << "\"" << c.line << "\" / \"" << c.prefix << "\"";
    }
}

// The key loses the blanks and tabs around it, while the value is kept as written. Text from a
// second equals sign on is dropped, and a line without one comes back whole as the key.
TEST(TextUtil, SplitAtEqualsTakesTheTextUpToTheNextEquals)
{
    struct Case {
        const char* line;
        bool hasEquals;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"DOCS = word = second", true, "DOCS", " word "},
        {"MAIL=a@b.c", true, "MAIL", "a@b.c"},
        {"URL=", true, "URL", ""},
        {"\tKEY\t=x", true, "KEY", "x"},
        {"no equals here", false, "no equals here", ""},
        {"=value", true, "", "value"},
    };
    for (const Case& c : cases) {
        const KeyEqualsValue kv = SplitAtEquals(c.line);
        EXPECT_EQ(kv.HasEquals, c.hasEquals) << c.line;
        EXPECT_EQ(kv.Key, c.key) << c.line;
        EXPECT_EQ(kv.Value, c.value) << c.line;
    }
}

TEST(TextUtil, AnsiBytesCarryTextWithATerminatingZero)
{
    EXPECT_EQ(StringToAnsiBytes(""), std::vector<std::uint8_t>{0});
    EXPECT_EQ(StringToAnsiBytes("AB"), (std::vector<std::uint8_t>{65, 66, 0}));
    EXPECT_EQ(StringToAnsiBytes("\xE9"), (std::vector<std::uint8_t>{0xE9, 0}));

    // Covers both ways a value can end: reading stops at the first zero, so the 66 is lost, or at
    // the end of the bytes when no zero is there.
    const std::uint8_t cut[] = {65, 0, 66};
    const std::uint8_t whole[] = {65, 66};
    const std::uint8_t high[] = {0xE9, 0x80, 0};
    EXPECT_EQ(AnsiBytesToString(cut), "A");
    EXPECT_EQ(AnsiBytesToString(whole), "AB");
    EXPECT_EQ(AnsiBytesToString(high), "\xE9\x80");
    EXPECT_EQ(AnsiBytesToString({}), "");
}

TEST(TextUtil, SplitLinesAtEveryKindOfLineEnd)
{
    struct Case {
        const char* text;
        std::vector<std::string_view> lines;
    };
    // "\r\n" is one line end but "\n\r" is two, with an empty line between them. A line end at the
    // close of the text adds no further line.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"\r\n\r\nx", {"", "", "x"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\n", {"a", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
    }
    // Each character of a line end becomes a space of its own, so "\r\n" leaves two.
    EXPECT_EQ(OneLine("a\r\nb\rc\nd"), "a  b c d");
}
