/*
 * Turns text into web and mail URLs and hands them to the desktop. OpenWeb passes on only what
 * WebUrl accepts, OpenMail builds its URL with MailUrl, and both end in DoOpen, which
 * DesktopUrlOpener carries out through QDesktopServices. WebPageNotOpenedText asks WebUrl again,
 * to tell text that is no web address from an address that did not open.
 */
#include "appkit/UrlOpener.h"

#include <QDesktopServices>
#include <QUrlQuery>

std::optional<QUrl> WebUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    // Text without a scheme, such as "example.org", parses as a relative path with no host, so it
    // is refused here, not completed.
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    // QUrl keeps the scheme in lower case, so "HTTP://" is accepted as well.
    const QString scheme = url.scheme();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) {
        return std::nullopt;
    }
    return url;
}

namespace {

// Percent-encodes everything but the unreserved characters (and the extra ones given).
QString Encode(const QString& text, const QByteArray& keep = {})
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(keep));
}

} // namespace

// Encoding keeps "&", "?" and "=" in the texts from splitting the query: the subject "A & B"
// becomes "A%20%26%20B". Without a subject, the body follows "?" directly.
QUrl MailUrl(const QString& address, const QString& subject, const QString& body)
{
    QString text = QStringLiteral("mailto:") + Encode(address, "@");
    QString separator = QStringLiteral("?");
    if (!subject.isEmpty()) {
        text += separator + QStringLiteral("subject=") + Encode(subject);
        separator = QStringLiteral("&");
    }
    if (!body.isEmpty()) {
        text += separator + QStringLiteral("body=") + Encode(body);
    }
    return QUrl(text, QUrl::StrictMode);
}

QString WebPageNotOpenedText(const QString& page, const QString& text)
{
    const QString address = text.trimmed();
    if (address.isEmpty()) {
        return QStringLiteral("No address is known for %1.").arg(page);
    }
    if (!WebUrl(address)) {
        return QStringLiteral("Cannot open %1: \"%2\" is not a web address (http or https).").arg(page, address);
    }
    return QStringLiteral("No web browser could be started to show %1.\nThe address is:\n%2").arg(page, address);
}

bool UrlOpener::OpenWeb(const QString& text)
{
    const auto url = WebUrl(text);
    if (!url) {
        return false;
    }
    return DoOpen(*url);
}

bool UrlOpener::OpenMail(const QString& address, const QString& subject, const QString& body)
{
    return DoOpen(MailUrl(address, subject, body));
}

bool DesktopUrlOpener::DoOpen(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
