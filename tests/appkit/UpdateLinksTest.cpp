/*
 * Checks how the docs and mail links are read from an update file, how the AUTOUPDATE switch is
 * read and written, and how the updater program is started. The inputs are literal strings that
 * spell out their own line ends, as those are part of what is tested. A result of ReadUpdateLinks
 * has to pass Ok() before its fields are read. The updater test passes in a RecordingLauncher and
 * looks at the call it noted down.
 */
#include "appkit/UpdateLinks.h"
#include "appkit/ProgramLauncher.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateLinksTest, ReadsDocsAndMailAndKeepsTheOtherKeys)
{
    struct Case {
        const char* Name;
        std::string Bytes;
        std::string Docs;
        std::string Mail;
        // The pairs stand in file order with upper-case keys, and a key that comes twice is listed
        // twice.
        std::vector<std::pair<std::string, std::string>> Values;
    };
    // In " docs = word =second" the key is trimmed and upper-cased to DOCS, while the value runs
    // from the first = to the next with its blanks, giving " word "; "second" is dropped. A lone
    // CR ends a line too, so "DOCS=first\rDOCS=second" makes two pairs and Docs is "second".
    const Case cases[] = {
        {"plain CR LF",
         "APPLICATION=Kestrav\r\nVERSION=2.0.2\r\nDOCS=http://x/docs\r\nMAIL=me@x.org\r\n",
         "http://x/docs",
         "me@x.org",
         {{"APPLICATION", "Kestrav"}, {"VERSION", "2.0.2"}, {"DOCS", "http://x/docs"}, {"MAIL", "me@x.org"}}},
        {"key case and blanks; value untrimmed up to the next =",
         " docs = word =second\nMail=a@b\n",
         " word ",
         "a@b",
         {{"DOCS", " word "}, {"MAIL", "a@b"}}},
        {"blank lines, lines without =, the last key wins; LF and CR ends, no final end",
         "\n   \nno equals here\nDOCS=first\rDOCS=second\nMAIL=",
         "second",
         "",
         {{"DOCS", "first"}, {"DOCS", "second"}, {"MAIL", ""}}},
        {"empty file", "", "", "", {}},
        {"cp1252 bytes kept as they are",
         "MAIL=Jos\xe9@x.org\r\nDOCS=\x80\r\n",
         "\x80",
         "Jos\xe9@x.org",
         {{"MAIL", "Jos\xe9@x.org"}, {"DOCS", "\x80"}}},
        {"a key of blanks only", " =x\r\n", "", "", {{"", "x"}}},
    };
    for (const auto& c : cases) {
        TempHome home;
        const auto path = home.WriteFile("update.txt", c.Bytes);
        const auto links = ReadUpdateLinks(path);
        ASSERT_TRUE(links.Ok()) << c.Name << ": " << links.Error();
        EXPECT_EQ(links->DocsUrl, c.Docs) << c.Name;
        EXPECT_EQ(links->MailAddress, c.Mail) << c.Name;
        EXPECT_EQ(links->Values, c.Values) << c.Name;
    }
}

TEST(UpdateLinksTest, ValueGivesTheLastOccurrence)
{
    TempHome home;
    const auto links = ReadUpdateLinks(home.WriteFile("update.txt", "URL=a\r\nurl=b\r\n"));
    ASSERT_TRUE(links.Ok());
    EXPECT_EQ(links->Value("URL"), "b");
    // An absent key gives the same empty text as a key without a value, so Value alone cannot tell
    // the two apart.
    EXPECT_EQ(links->Value("APPWINDOWS"), "");
}

TEST(UpdateLinksTest, MissingOrUnreadableFileIsAClearError)
{
    TempHome home;
    const auto missing = ReadUpdateLinks(home.Path() / "update.txt");
    ASSERT_FALSE(missing.Ok());
    EXPECT_NE(missing.Error().find("update.txt"), std::string::npos) << missing.Error();

    // A folder under the file's name exists but cannot be read as a file, so a check for existence
    // alone would not be enough.
    std::filesystem::create_directories(home.Path() / "folder" / "update.txt");
    EXPECT_FALSE(ReadUpdateLinks(home.Path() / "folder" / "update.txt").Ok());
}

TEST(UpdateLinksTest, AutoUpdateIsOnUnlessTheValueSaysOtherwise)
{
    struct Case {
        const char* Name;
        const char* Ini; // nullptr: no file
        bool On;
    };
    // Without a value the switch is on; with one, "1" keeps it on, while "yes" and "-1" turn it
    // off. The lower-case row also proves that section and key match in either case, since a
    // missed key would read as true.
    const Case cases[] = {
        {"no file", nullptr, true},
        {"no section", "[OTHER]\r\nAUTOUPDATE=0\r\n", true},
        {"empty value", "[GENERAL]\r\nAUTOUPDATE=\r\n", true},
        {"one", "[GENERAL]\r\nAUTOUPDATE=1\r\n", true},
        {"zero", "[general]\r\nautoupdate=0\r\n", false},
        {"other text", "[GENERAL]\r\nAUTOUPDATE=yes\r\n", false},
        {"minus one", "[GENERAL]\r\nAUTOUPDATE=-1\r\n", false},
    };
    for (const auto& c : cases) {
        TempHome home;
        if (c.Ini != nullptr) {
            home.WriteFile("common.ini", c.Ini);
        }
        EXPECT_EQ(ReadAutoUpdate(home.Path() / "common.ini"), c.On) << c.Name;
    }
}

TEST(UpdateLinksTest, WrittenAutoUpdateIsReadBackAndOtherKeysStay)
{
    TempHome home;
    home.WriteFile("common.ini", "[GENERAL]\r\nOTHER=keep\r\n");
    const auto ini = home.Path() / "common.ini";
    // False is written first because true is also the answer for a missing key, so only false
    // shows that the write took effect.
    ASSERT_TRUE(WriteAutoUpdate(ini, false).Ok());
    EXPECT_FALSE(ReadAutoUpdate(ini));
    ASSERT_TRUE(WriteAutoUpdate(ini, true).Ok());
    EXPECT_TRUE(ReadAutoUpdate(ini));
    EXPECT_NE(home.ReadFile("common.ini").find("OTHER=keep"), std::string::npos);
    // Reading true would also fit an emptied or removed key; the file text shows that a 1 was
    // really written.
    EXPECT_NE(home.ReadFile("common.ini").find("AUTOUPDATE=1"), std::string::npos);
}

TEST(UpdateLinksTest, UpdaterIsStartedSilentInTheProgramFolder)
{
    TempHome home;
    RecordingLauncher launcher;
    launcher.SetResult(false); // a missing updater is not an error for the caller to show
    EXPECT_FALSE(UpdaterLaunch(launcher, home.Path()));
    ASSERT_EQ(launcher.Calls().size(), 1U);
    const auto& call = launcher.Calls()[0];
    EXPECT_EQ(call.Program, QString::fromStdString((home.Path() / "pellwick").string()));
    EXPECT_EQ(call.Arguments, QStringList{QStringLiteral("-s")});
    EXPECT_EQ(call.WorkingFolder, QString::fromStdString(home.Path().string()));
}

} // namespace
