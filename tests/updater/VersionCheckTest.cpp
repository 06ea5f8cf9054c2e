// The version check's texts: addresses, the request, the page's answer, line ends, the download's length
// header and sizes, and the report mail.
#include "appkit/UrlOpener.h"
#include "updater/core/Download.h"
#include "updater/core/UrlText.h"
#include "updater/core/VersionPage.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <optional>

namespace {

TEST(SplitUrlTest, Pieces)
{
    struct Case {
        const char* Address;
        UrlParts Parts;
    };
    const Case cases[] = {
        {"http://site.org/updates/Kestrav/Version/Version.php",
         {"http", "site.org", 0, "/updates/Kestrav/Version/Version.php", ""}},
        {"http://site.org:8080/a/b?x=1&y=2", {"http", "site.org", 8080, "/a/b", "x=1&y=2"}},
        {"http://site.org:web/a", {"http", "site.org", 0, "/a", ""}},
        {"http://site.org:8080", {"http", "site.org:8080", 0, "/", ""}},
        {"site.org:81/a", {"", "site.org", 81, "/a", ""}},
        {"site.org", {"", "site.org", 0, "/", ""}},
        {"ftp://files/pkg.zupd", {"ftp", "files", 0, "/pkg.zupd", ""}},
        {"http://h:70000/a", {"http", "h", 0, "/a", ""}},
        {"http://h:-5/a", {"http", "h", 0, "/a", ""}},
        {"http://h/dir/", {"http", "h", 0, "/dir/", ""}},
        {"http:///a", {"http", "", 0, "/a", ""}},
        {"", {"", "", 0, "/", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitURL(c.Address), c.Parts) << c.Address;
    }
}

// The version numbers follow a "?" or, when the address already has a query, an "&". The Host line
// carries no port, even for an address with 8080, and the blank line ends the request.
TEST(VersionRequestTest, ExactBytes)
{
    EXPECT_EQ(VersionRequestText(SplitURL("http://site.org:8080/u/Kestrav/Version/Version.php"), {1, 2, 3}),
              "GET /u/Kestrav/Version/Version.php?Maj=1&Min=2&Rev=3 HTTP/1.0\r\nHost: site.org\r\n\r\n");
    EXPECT_EQ(VersionRequestText(SplitURL("http://h/v.php?lang=en"), {10, 0, 1000}),
              "GET /v.php?lang=en&Maj=10&Min=0&Rev=1000 HTTP/1.0\r\nHost: h\r\n\r\n");
}

TEST(GetBetweenTest, MarksInAnyCase)
{
    std::string found = "old";
    EXPECT_TRUE(GetBetween(1, "<TITLE>K version check</Title><title>x</title>", found, "<TiTle>", "</title>", false));
    EXPECT_EQ(found, "K version check");
    // The last argument asks for exact case, so "<TiTle>" no longer finds "<TITLE>"; the failure
    // must also clear the text found by the call before.
    EXPECT_FALSE(GetBetween(1, "<TITLE>K</Title>", found, "<TiTle>", "</title>", true));
    EXPECT_EQ(found, "");
    EXPECT_FALSE(GetBetween(1, "<body>open", found, "<body>", "</body>", false));
    // Position 4 lies past the first "<b>", so the search finds the second pair.
    EXPECT_TRUE(GetBetween(4, "<b>1</b><b>2</b>", found, "<b>", "</b>", true));
    EXPECT_EQ(found, "2");
}

// A lone "\n" or "\r" becomes "\r\n", while a pair stays one line end: in "\r\r\n" the first "\r"
// is completed and the pair after it kept. A "\r" as the very last character is left alone, so
// "\n\r" gives "\r\n\r".
TEST(NormalizeLineEndsTest, Table)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a\nb", "a\r\nb"}, {"a\rb", "a\r\nb"},     {"a\r\nb", "a\r\nb"}, {"\n", "\r\n"},
        {"a\r", "a\r"},     {"\r\r\n", "\r\n\r\n"}, {"\n\r", "\r\n\r"},   {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(NormalizeLineEnds(in), out) << in;
    }
}

TEST(VersionReplyTest, Answers)
{
    using Kind = VersionAnswer::Kind;
    // The title must match the program's name in exact case, while the body tags may have any
    // case.
    const std::string head = "HTTP/1.1 200 OK\r\n\r\n<html><head><TITLE>Kestrav version check</TITLE></head>";
    struct Case {
        const char* Name;
        std::string Reply;
        Kind What;
        std::vector<std::string> Fields;
    };
    // A body without its closing tag is Incomplete, not Unusable, since more of the reply may
    // still come. Fields are split at "*", and a known key counts only with enough of them: two
    // for #Current, three for #Update and #Patch. Blanks at the body's ends go, but inner ones
    // stay: " 1.0.0 " as the last field keeps its leading space, and the line break after the
    // patch address turns into a space.
    const Case cases[] = {
        {"nothing yet", "HTTP/1.1 200 OK\r\n", Kind::Incomplete, {}},
        {"title without body yet", head + "<body>#Current*x", Kind::Incomplete, {}},
        {"wrong title", "<title>Dunmarle version check</title><body>#Current*x</body>", Kind::WrongTitle, {}},
        {"title in another case", "<title>kestrav version check</title><body>#Current*x</body>", Kind::WrongTitle, {}},
        {"current", head + "<BODY> #Current*ok </Body>", Kind::Current, {"#Current", "ok"}},
        {"update", head + "<body>#Update*x*3.0.0*more</body>", Kind::Update, {"#Update", "x", "3.0.0", "more"}},
        {"old in db", head + "<body>#OldinDB*x* 1.0.0 </body>", Kind::OldInDb, {"#OldinDB", "x", " 1.0.0"}},
        {"patch over lines",
         head + "<body>\r\n#Patch\r\n*http://h/p.zupd\r\n*2.0.3\r\n</body>",
         Kind::Patch,
         {"#Patch", "http://h/p.zupd ", "2.0.3"}},
        {"key in another case", head + "<body>#current*x</body>", Kind::Unusable, {"#current", "x"}},
        {"current without its field", head + "<body>#Current</body>", Kind::Unusable, {"#Current"}},
        {"patch without its label",
         head + "<body>#Patch*http://h/p.zupd</body>",
         Kind::Unusable,
         {"#Patch", "http://h/p.zupd"}},
        {"update without its label", head + "<body>#Update*x</body>", Kind::Unusable, {"#Update", "x"}},
        {"empty body", head + "<body></body>", Kind::Unusable, {""}},
        {"other key", head + "<body>#Maybe*x*y</body>", Kind::Unusable, {"#Maybe", "x", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const VersionAnswer answer = ParseVersionReply(c.Reply, "Kestrav");
        EXPECT_EQ(answer.What, c.What);
        // The table gives no fields for these two kinds, so none are compared. An Unusable answer
        // is compared, as it still hands over the fields it was split into.
        if (c.What != Kind::Incomplete && c.What != Kind::WrongTitle) {
            EXPECT_EQ(answer.Fields, c.Fields);
        }
    }
}

// The status that a reply's first line gives, which tells what a reply without an answer was.
TEST(VersionReplyTest, TheStatusOfTheReply)
{
    struct Case {
        const char* Reply;
        std::optional<int> Code;
        const char* Text;
        bool Success;
    };
    // The code must have exactly three digits, so "40" and "4040" give no status. The line end may
    // be missing, and the reason text may be empty. Success covers 200 and 204 but not the
    // redirect 301. Control characters in the text come through unchanged, so whoever shows it has
    // to deal with them.
    const Case cases[] = {
        {"HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<title>404 Not Found</title>", 404, "404 Not Found",
         false},
        {"HTTP/1.1 200 OK\r\n\r\n<title>Kestrav version check</title>", 200, "200 OK", true},
        {"HTTP/1.0 204\r\n", 204, "204", true},
        {"HTTP/1.0 503 Service Unavailable", 503, "503 Service Unavailable", false},
        {"HTTP/1.0 301 Moved\x1b[2J\r\n", 301, "301 Moved\x1b[2J", false},
        {"HTTP/1.0 40", std::nullopt, "", false},
        {"HTTP/1.0 4040 x\r\n", std::nullopt, "", false},
        {"<html><title>Kestrav version check</title>", std::nullopt, "", false},
        {"", std::nullopt, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Reply);
        const std::optional<ReplyStatus> status = ReplyStatusOf(c.Reply);
        // ASSERT leaves the test on a mismatch, so *c.Code below is read only when it holds a
        // value.
        ASSERT_EQ(status.has_value(), c.Code.has_value());
        if (status) {
            EXPECT_EQ(status->Code, *c.Code);
            EXPECT_EQ(status->Text, c.Text);
            EXPECT_EQ(status->Success(), c.Success);
        }
    }
}

TEST(DownloadTextTest, ContentLength)
{
    // The name matches in any case, and blanks around the number are skipped. 5000000000 needs
    // more than 32 bits. A value with trailing letters, without digits or too large for 64 bits
    // gives no length at all, not a partial or clipped one.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 1234\r\n", 1234},
        {"HTTP/1.0 200 OK\r\nContent-Length:1234\r\n", 1234},
        {"HTTP/1.0 200 OK\r\ncontent-LENGTH: \t 77 \r\nX: 1\r\n", 77},
        {"HTTP/1.0 200 OK\r\nContent-Length: 5000000000\r\n", 5000000000},
        {"HTTP/1.0 200 OK\r\nContent-Length: 12ab\r\n", std::nullopt},
        {"HTTP/1.0 200 OK\r\nContent-Length: \r\n", std::nullopt},
        {"HTTP/1.0 200 OK\r\n", std::nullopt},
        {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n", std::nullopt},
    };
    for (const auto& [header, length] : cases) {
        EXPECT_EQ(ContentLength(header), length) << header;
    }
}

// KB is the smallest unit, so 500 bytes are 500 / 1024 = 0.488, shown as 0.49KB. The next unit
// starts at 1024 of the one before, so 1023 KB stays KB. TB is the last unit, so 5000 TB is not
// converted further.
TEST(DownloadTextTest, FormatSize)
{
    const std::pair<double, const char*> cases[] = {
        {500, "0.49KB"},
        {1024, "1.00KB"},
        {1024.0 * 1023, "1023.00KB"},
        {1.5 * 1024 * 1024, "1.50MB"},
        {3.0 * 1024 * 1024 * 1024, "3.00GB"},
        {2.0 * 1024 * 1024 * 1024 * 1024, "2.00TB"},
        {5000.0 * 1024 * 1024 * 1024 * 1024, "5000.00TB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(FormatSize(bytes), text) << bytes;
    }
}

// The version text comes from the site and holds characters with a meaning in a mailto address.
// The body takes it as it is, trimmed of its outer blanks; encoding is left to MailUrl. The hour
// has no leading zero, while minutes and seconds do.
TEST(OldInDbReportTest, TheMailCarriesTheSiteTextEncoded)
{
    const OldInDbMail mail =
        OldInDbReport("Kestrav", {2, 0, 2}, " 1.9&cc=else@x.org?x#y ", QDateTime(QDate(2024, 3, 7), QTime(9, 5, 4)));
    EXPECT_EQ(mail.Subject, "Kestrav OldinDB Error");
    EXPECT_EQ(mail.Body, "An OldinDB Error occurred. Error Details:\n\nProgram Name and version - Kestrav v2.0.2\n"
                         "DB version - 1.9&cc=else@x.org?x#y\nTimeStamp - 07 Mar 2024. 9:05:04\n\n"
                         "Enter possible comments below\n-------------------------------------------\n-");
    const QUrl url =
        MailUrl("maker@tarnbel.org", QString::fromStdString(mail.Subject), QString::fromStdString(mail.Body));
    const QString text = url.toString(QUrl::FullyEncoded);
    EXPECT_TRUE(text.startsWith("mailto:maker@tarnbel.org?subject=Kestrav%20OldinDB%20Error&body="))
        << text.toStdString();
    // A bare "&" would end the body and make "cc=" a header of its own, adding a recipient to the
    // mail; a bare "#" would start a fragment and cut the rest of the body off.
    EXPECT_FALSE(text.contains("&cc=")) << text.toStdString();
    EXPECT_FALSE(text.contains('#'));
    // The body's line breaks must survive as %0A.
    EXPECT_TRUE(text.contains("%0A"));
}

// The expected values are the Winsock numbers for these failures, which differ from the values of
// Qt's own enum, so a plain cast would not do.
TEST(SocketErrorTest, ClassicNumbers)
{
    EXPECT_EQ(SocketErrorNumber(QAbstractSocket::ConnectionRefusedError), 10061);
    EXPECT_EQ(SocketErrorNumber(QAbstractSocket::HostNotFoundError), 11001);
    EXPECT_EQ(SocketErrorNumber(QAbstractSocket::SocketTimeoutError), 10060);
}

} // namespace
