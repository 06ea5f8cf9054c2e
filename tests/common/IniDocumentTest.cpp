/*
 * Pins down how INI text is read, indexed, changed and written back. IniDocument parses bytes into
 * lines that can be queried, edited and serialized, and IniIndex answers the same lookups from a
 * document. ReadIniValue and WriteIniValue do one lookup or change directly on a file. Most
 * lookups use one shared hand-written sample full of irregular lines, while the writing tests
 * compare the complete bytes of the file, so an unintended change to a neighbouring line is
 * noticed.
 */
#include "common/IniDocument.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TempHome.h"

namespace {

// A file as a person edits it by hand: odd case, blanks, quotes, duplicates, comments, text before the
// first section, LF and CR LF line ends mixed and no line end after the last line.
const std::string HandWritten = "stray=before any section\r\n"
                                "[General]\r\n"
                                "; Comment=1\r\n"
                                "  Conn Port  =  5556  \r\n"
                                "Name=\"Quoted Value\"\n"
                                "Single='x y'\r\n"
                                "Half=\"open\r\n"
                                "Inner=a \"b\" c\r\n"
                                "Empty=\r\n"
                                "EmptyQuoted=\"\"\r\n"
                                "NoEquals\r\n"
                                "Dup=first\r\n"
                                "DUP=second\r\n"
                                "\tTabbed\t=\tt\t\r\n"
                                "[general]\r\n"
                                "Late=in the second copy\r\n"
                                "[ Other ]  trailing text\r\n"
                                "k = v = w\r\n"
                                "[NoNewline]\r\n"
                                "last=end";

// Gives a test its own temporary home, so the INI files of one test are not seen by another.
class IniFiles : public ::testing::Test {
protected:
    // Returns the full path of the written file, which the INI functions take as their argument.
    std::filesystem::path Write(const std::string& name, const std::string& bytes)
    {
        return home.WriteFile(name, bytes);
    }
    TempHome home;
};

} // namespace

TEST_F(IniFiles, ReadIniValueFollowsThePrivateProfileRules)
{
    const auto file = Write("hand.ini", HandWritten);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // "DEF" stands for "nothing usable found", which covers a missing section or key, a line
    // without "=", a comment and also an empty value. One pair of matching quotes is removed, so
    // "Quoted Value" loses them, while the unpaired quote of Half and the inner quotes of Inner
    // stay. The value starts after the first "=", so "k = v = w" gives "v = w".
    const Case cases[] = {
        {"GENERAL", "CONN PORT", "5556"},  {"general", "name", "Quoted Value"},
        {"General", "single", "x y"},      {"General", "half", "\"open"},
        {"General", "inner", "a \"b\" c"}, {"General", "empty", "DEF"},
        {"General", "emptyquoted", "DEF"}, {"General", "noequals", "DEF"},
        {"General", "; comment", "DEF"},   {"General", "dup", "first"},
        {"General", "TABBED", "t"},        {"General", "late", "DEF"}, // only the first [general] counts
        {"General", "stray", "DEF"},       {"", "stray", "DEF"},
        {"other", "K", "v = w"},           {"NONEWLINE", "last", "end"},
        {"Missing", "x", "DEF"},
    };
    for (const Case& c : cases) {
        // ReadIniValue changes the key it is given, so it needs a string of its own and cannot
        // take the literal.
        std::string key = c.key;
        EXPECT_EQ(ReadIniValue(c.section, key, file, "DEF"), c.expected) << c.section << " / " << c.key;
    }
}

TEST(IniIndex, AnswersAsTheDocumentDoes)
{
    // The sample has no line end after its last line. Without the "\r\n" put in front, the new
    // header would become part of the value of "last".
    const IniDocument doc =
        IniDocument::Parse(HandWritten + "\r\n[S\xC9]\r\nK\xC9Y=accent\r\nLONG=" + std::string(1000, 'v') + "\r\n");
    const IniIndex index(doc);
    // Covers found, empty, missing and duplicate entries, plus accented names in either case: the
    // byte E9 has to match C9.
    const std::pair<const char*, const char*> lookups[] = {
        {"GENERAL", "CONN PORT"}, {"general", "name"},     {"General", "half"},
        {"General", "empty"},     {"General", "noequals"}, {"General", "dup"},
        {"general", "late"},      {"General", "TABBED"},   {"", "stray"},
        {"other", "K"},           {"NONEWLINE", "last"},   {"Missing", "x"},
        {"s\xE9", "k\xE9y"},      {"S\xC9", "long"},       {"s\xc9", "none"},
    };
    for (const auto& [section, key] : lookups) {
        // Get and Read are compared separately because they differ on an empty value: Get returns
        // an empty string, Read returns the default.
        EXPECT_EQ(index.Get(section, key), doc.Get(section, key)) << section << " / " << key;
        EXPECT_EQ(index.Read(section, key, "DEF"), doc.Read(section, key, "DEF")) << section << " / " << key;
    }
    EXPECT_EQ(index.Read("s\xE9", "k\xE9y", ""), "accent");
    // The index cuts the value of 1000 characters to the same limit as the document. Agreement
    // alone would not show that the limit is applied.
    EXPECT_EQ(index.Read("S\xC9", "LONG", "").size(), IniDocument::MaxValueChars);
}

TEST_F(IniFiles, ReadIniValueLowersTheCallersKeyAndCutsLongValues)
{
    const std::string longValue(1000, 'v');
    const auto file = Write("long.ini", "[S]\r\nLONG=" + longValue + "\r\n");
    // The accented letter checks that lowering goes beyond ASCII: C9 becomes E9 in the caller's
    // string, although no such key is in the file.
    std::string key = "Lo\xC9NG";
    ReadIniValue("S", key, file, "");
    EXPECT_EQ(key, "lo\xE9ng");
    key = "Long";
    // 749 characters of the 1000 are returned. The file keeps the whole value, since the cut
    // happens on reading.
    EXPECT_EQ(ReadIniValue("S", key, file, ""), longValue.substr(0, 749));
    EXPECT_EQ(key, "long");
}

TEST_F(IniFiles, MissingOrUnreadableFilesGiveTheDefault)
{
    // A folder with an INI name exists but cannot be read as a file, which is a different failure
    // from a missing path.
    std::filesystem::create_directories(home.Path() / "folder.ini");
    std::string key = "k";
    EXPECT_EQ(ReadIniValue("S", key, home.Path() / "none.ini", "D"), "D");
    EXPECT_EQ(ReadIniValue("S", key, home.Path() / "folder.ini", "D"), "D");
    EXPECT_EQ(ReadIniValue("S", key, home.Path() / "no" / "such" / "a.ini", "D"), "D");
}

TEST_F(IniFiles, WritesReplaceInPlaceAppendToTheSectionAndAddSectionsAtTheEnd)
{
    // Mixed line ends, a comment and a blank line inside [A], and a last line without a line end:
    // these are what the writer must handle while it edits.
    const auto file = Write("w.ini", "; settings\r\n[A]\r\nx=1\r\n; note\r\n\r\n[B]\ny = 2");
    struct Step {
        const char* section;
        const char* key;
        const char* value;
    };
    // The steps run in order on the same file, and its bytes are checked once, after the last one.
    const Step steps[] = {
        {"a", "X", "9"},         // the first match is replaced, the key keeps its spelling
        {"A", "new key", "n"},   // appended after the section's last non-blank line, key in upper case
        {"MySection", "k", "v"}, // a new section at the end, its name as given
        {"b", "Y", ""},          // an empty value keeps the key
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(WriteIniValue(s.section, s.key, s.value, file).Ok());
    }
    // NEW KEY stands before the blank line that separates [A] from [B], so the gap between the
    // sections survives. Saving also turns the single LF after [B] into CR LF and ends the last
    // line.
    EXPECT_EQ(home.ReadFile("w.ini"), "; settings\r\n[A]\r\nx=9\r\n; note\r\nNEW KEY=n\r\n\r\n[B]\r\ny=\r\n"
                                      "[MySection]\r\nK=v\r\n");
    std::string key = "y";
    // An empty value reads as the default, just like a missing key. The next check uses Keys to
    // show that the key itself is still in the file.
    EXPECT_EQ(ReadIniValue("B", key, file, "default"), "default");
    EXPECT_EQ(IniDocument::Parse(home.ReadFile("w.ini")).Keys("b"), std::vector<std::string>{"y"});
}

TEST_F(IniFiles, WriteCreatesAMissingFileAndKeepsValuesOnOneLine)
{
    const auto file = home.Path() / "new.ini";
    ASSERT_TRUE(WriteIniValue("GENERAL", "autoUpdate", "1", file).Ok());
    // Each CR and each LF becomes one blank, hence two blanks after "two" and one before "[X]".
    // Written as it is, the text would start a new line that reads as a section header.
    ASSERT_TRUE(WriteIniValue("GENERAL", "Text", "two\r\nlines\n[X]", file).Ok());
    EXPECT_EQ(home.ReadFile("new.ini"), "[GENERAL]\r\nAUTOUPDATE=1\r\nTEXT=two  lines [X]\r\n");
    // The caller's key is not changed by writing.
    std::string key = "autoUpdate";
    ASSERT_TRUE(WriteIniValue("GENERAL", key, "0", file).Ok());
    EXPECT_EQ(key, "autoUpdate");
}

TEST_F(IniFiles, DocumentListsSectionsAndKeysInFileOrderAndRemoves)
{
    IniDocument doc = IniDocument::Parse(HandWritten);
    // The second [general] is left out, as names are compared without case and the first section
    // wins. Names keep the spelling of the file.
    EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"General", "Other", "NoNewline"}));
    // Lists what can be looked up: the comment and the line without "=" are absent, and Dup
    // appears once, in its first spelling.
    EXPECT_EQ(doc.Keys("GENERAL"), (std::vector<std::string>{"Conn Port", "Name", "Single", "Half", "Inner", "Empty",
                                                             "EmptyQuoted", "Dup", "Tabbed"}));
    EXPECT_TRUE(doc.Keys("missing").empty());
    // The optional separates a key with an empty value from a key that is not there, which Read
    // cannot do.
    EXPECT_EQ(doc.Get("general", "empty"), std::optional<std::string>(""));
    EXPECT_EQ(doc.Get("general", "absent"), std::nullopt);

    EXPECT_TRUE(doc.Remove("general", "dup"));
    EXPECT_EQ(doc.Get("general", "dup"), "second"); // the next duplicate comes forward
    EXPECT_FALSE(doc.Remove("general", "absent"));
    EXPECT_TRUE(doc.RemoveSection("other"));
    EXPECT_FALSE(doc.HasSection("Other"));
    EXPECT_TRUE(doc.HasSection("nonewline"));

    // LF alone, CR alone and CR LF each end a line, and Serialize writes CR LF for each of them.
    const std::string bytes = IniDocument::Parse("a\nb\rc\r\n").Serialize();
    EXPECT_EQ(bytes, "a\r\nb\r\nc\r\n");
    // An empty document must stay empty and not gain a line end.
    EXPECT_EQ(IniDocument::Parse("").Serialize(), "");
}

TEST_F(IniFiles, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    const std::string old = "[S]\r\nK=old\r\n";
    const auto file = Write("keep.ini", old);
    FailingFileWriter failWrite(FailingFileWriter::Step::Write);
    FailingFileWriter failReplace(FailingFileWriter::Step::Replace);
    for (FileWriter* writer : {static_cast<FileWriter*>(&failWrite), static_cast<FileWriter*>(&failReplace)}) {
        const Status s = WriteIniValue("S", "K", "new", file, *writer);
        EXPECT_FALSE(s.Ok());
        EXPECT_NE(s.Error().find("keep.ini"), std::string::npos) << s.Error();
        EXPECT_EQ(home.ReadFile("keep.ini"), old);
    }
    // One call for each writer shows that the writer passed in was really used, and that a failed
    // save is not tried again.
    EXPECT_EQ(failWrite.Calls(), 1);
    EXPECT_EQ(failReplace.Calls(), 1);

    // A file that exists but cannot be read is not replaced by a fresh one.
    std::filesystem::create_directories(home.Path() / "dir.ini");
    // Treating an unreadable file as an empty one would lose its content at the next write, so the
    // write has to fail.
    EXPECT_FALSE(WriteIniValue("S", "K", "v", home.Path() / "dir.ini").Ok());
    EXPECT_TRUE(std::filesystem::is_directory(home.Path() / "dir.ini"));

    // A file saved deep inside other code fails through the writer in force.
    {
        // The override lasts until the closing brace. Inside it a call without a writer argument
        // fails, and the same call after the brace succeeds.
        FileWriterOverride use(failWrite);
        EXPECT_FALSE(WriteIniValue("S", "K", "new", file).Ok());
    }
    EXPECT_TRUE(WriteIniValue("S", "K", "new", file).Ok());
    EXPECT_EQ(home.ReadFile("keep.ini"), "[S]\r\nK=new\r\n");
}

TEST(IniDocument, LayoutFaultNamesTheFirstLineNoIniFileHolds)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> fault;
    };
    const Case cases[] = {
        {"hand-written but regular", HandWritten.substr(0, HandWritten.find("NoEquals")), std::nullopt},
        {"a header in quotes before the first section", "\"Kestrav v2.0 Main INI File\"\r\n\r\n[A]\r\nk=v\r\n",
         std::nullopt},
        {"empty", "", std::nullopt},
        {"a line without '='", HandWritten, "line 11 is neither a section nor a key"},
        {"a header cut short", "[A]\r\nk=v\r\n[BULLS", "line 3 is neither a section nor a key"},
        {"a quoted line inside a section", "[A]\r\n\"quoted\"\r\n", "line 2 is neither a section nor a key"},
        {"text before the first section", "garbage\r\n[A]\r\n", "line 1 is neither a section nor a key"},
        {"a NUL byte in a value", std::string("[A]\r\nk=v\0w\r\n", 12), "line 2 holds a NUL byte"},
        {"NUL bytes after a cut", std::string("[A]\r\nk=v\r\n\0\0\0\0", 14), "line 3 holds a NUL byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const IniDocument doc = IniDocument::Parse(c.bytes);
        EXPECT_EQ(doc.LayoutFault(), c.fault);
        // Reading does not change with it.
        EXPECT_EQ(IniDocument::Parse(doc.Serialize()).Serialize(), doc.Serialize());
    }
}

TEST(IniIndex, FirstMissingSaysWhatTheWriterWouldWriteAndTheFileLacks)
{
    // The document is a temporary that is gone after this line, so the index must hold its own
    // copy of what it answers from.
    const IniIndex index(IniDocument::Parse("[Maps]\r\nTotal=2\r\nmap1=a.ini\r\n[LIST1]\r\nName=x\r\n"));
    EXPECT_TRUE(index.HasSection("MAPS"));
    EXPECT_FALSE(index.HasSection("LIST2"));
    struct Case {
        const char* written;
        std::optional<std::string> missing;
    };
    // The check runs one way, in the order of the written text: map1 in the file but not in the
    // text is no fault, and the missing IP is reported before the missing [LIST2]. The quoted
    // header line is ignored. Names match without case, but the message spells them as the written
    // text does.
    const Case cases[] = {
        {"\"header\"\r\n[MAPS]\r\nTOTAL=2\r\nMAP1=a.ini\r\n[LIST1]\r\nNAME=x\r\n", std::nullopt},
        {"[MAPS]\r\nTOTAL=2\r\nMAP1=a.ini\r\nMAP2=b.ini\r\n", "the key MAP2 of [MAPS] is missing"},
        {"[MAPS]\r\nTOTAL=2\r\n[LIST1]\r\nNAME=x\r\n[LIST2]\r\nNAME=y\r\n", "the section [LIST2] is missing"},
        {"[LIST1]\r\nIP=1\r\n[LIST2]\r\n", "the key IP of [LIST1] is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(index.FirstMissing(IniDocument::Parse(c.written)), c.missing);
    }
}
