/*
 * Checks which links an opener lets through and how mail links are encoded. RecordingUrlOpener
 * keeps the URLs that reach it, so the tests compare both the returned bool and the recorded list.
 * Web links are filtered by OpenWeb, while OpenMail builds its URL from an address, a subject and
 * a body.
 */
#include "appkit/UrlOpener.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlOpenerTest, OnlyHttpAndHttpsPagesAreOpened)
{
    struct Case {
        const char* Text;
        const char* Opened; // nullptr: refused
    };
    const Case cases[] = {
        {"http://example.org/docs", "http://example.org/docs"},
        {"https://example.org/a?b=c", "https://example.org/a?b=c"},
        {"HTTP://EXAMPLE.ORG/Docs", "http://example.org/Docs"},
        {"  https://example.org/  ", "https://example.org/"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"mailto:someone@example.org", nullptr},
        {"ftp://example.org/", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"example.org", nullptr},
        {"http://", nullptr},
        {"", nullptr},
        {"   ", nullptr},
    };
    for (const auto& c : cases) {
        RecordingUrlOpener opener;
        const bool opened = opener.OpenWeb(QString::fromLatin1(c.Text));
        EXPECT_EQ(opened, c.Opened != nullptr) << c.Text;
        if (c.Opened != nullptr) {
            ASSERT_EQ(opener.Opened().size(), 1U) << c.Text;
            EXPECT_EQ(opener.Opened()[0].toString(), QString::fromLatin1(c.Opened)) << c.Text;
        } else {
            EXPECT_TRUE(opener.Opened().empty()) << c.Text;
        }
    }
}

TEST(UrlOpenerTest, MailIsBuiltAsAProperMailtoUrl)
{
    struct Case {
        QString Address;
        QString Subject;
        QString Body;
        const char* Encoded;
    };
    // Empty parts leave no parameter behind, so the first row is a bare "mailto:" without a
    // question mark. In the body a line feed becomes %0A and & becomes %26, as a raw & would start
    // another parameter.
    const Case cases[] = {
        {"", "", "", "mailto:"},
        {"maker@example.org", "", "", "mailto:maker@example.org"},
        {"maker@example.org", "Pellwick OldinDB Error", "",
         "mailto:maker@example.org?subject=Pellwick%20OldinDB%20Error"},
        {"a@b.c", "S", "line 1\nline 2 & more", "mailto:a@b.c?subject=S&body=line%201%0Aline%202%20%26%20more"},
        {"a@b.c", "", "x", "mailto:a@b.c?body=x"},
        // An address cannot smuggle in headers or parameters of its own.
        {"a@b.c?bcc=x@y.z&body=hi", "", "", "mailto:a@b.c%3Fbcc%3Dx@y.z%26body%3Dhi"},
        {QStringLiteral("caf\u00e9@example.org"), "", "", "mailto:caf%C3%A9@example.org"},
    };
    for (const auto& c : cases) {
        RecordingUrlOpener opener;
        EXPECT_TRUE(opener.OpenMail(c.Address, c.Subject, c.Body));
        ASSERT_EQ(opener.Opened().size(), 1U);
        const QUrl& url = opener.Opened()[0];
        // The encoded form is compared because toString() may show percent codes decoded and so
        // hide a wrong encoding.
        EXPECT_EQ(url.toEncoded(), QByteArray(c.Encoded)) << c.Encoded;
        EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    }
}

TEST(UrlOpenerTest, OpenerResultIsPassedBack)
{
    RecordingUrlOpener opener;
    opener.SetResult(false);
    EXPECT_FALSE(opener.OpenWeb(QStringLiteral("https://example.org/")));
    EXPECT_FALSE(opener.OpenMail(QStringLiteral("a@b.c")));
    // A false result could also mean that the URL was refused; two recorded URLs show that both
    // calls got as far as the opener.
    EXPECT_EQ(opener.Opened().size(), 2U);
}

} // namespace
