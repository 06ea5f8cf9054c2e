/*
 * Builds the request that tells the update site which version is installed, and turns what comes
 * back into values the updater can act on. ParseVersionReply sorts the text received so far into a
 * kind and its fields, while ReplyStatusOf reads the first line on its own, so neither needs the
 * other. The rest words a mail about an outdated site entry and translates socket errors into
 * numbers. Nothing is kept between calls, so a growing reply can be parsed again from its start.
 */
#include "updater/core/VersionPage.h"

#include "common/TextUtil.h"
#include "updater/core/TextPieces.h"

#include <QLocale>

#include <algorithm>

std::string VersionRequestText(const UrlParts& parts, const ProductVersion& installed)
{
    std::string path = parts.Path;
    if (!parts.Query.empty()) {
        path += "?" + parts.Query;
    }
    // With path "/v", query "id=7" and version 1.2.3 this gives "/v?id=7&Maj=1&Min=2&Rev=3";
    // without the query, "/v?Maj=1&Min=2&Rev=3".
    path += (parts.Query.empty() ? "?" : "&");
    path += "Maj=" + std::to_string(installed.Major) + "&Min=" + std::to_string(installed.Minor) +
            "&Rev=" + std::to_string(installed.Revision);
    return "GET " + path + " HTTP/1.0\r\nHost: " + parts.Host + "\r\n\r\n";
}

VersionAnswer ParseVersionReply(std::string_view reply, const std::string& applicationName)
{
    VersionAnswer answer;
    std::string title;
    // A missing closing mark also counts as not found, so a half-received title leaves the kind at
    // Incomplete rather than WrongTitle.
    if (!GetBetween(1, reply, title, "<TiTle>", "</title>", false)) {
        return answer;
    }
    if (title != applicationName + " version check") {
        answer.What = VersionAnswer::Kind::WrongTitle;
        return answer;
    }
    std::string body;
    if (!GetBetween(1, reply, body, "<body>", "</body>", false)) {
        return answer;
    }
    // Line breaks become blanks before the split, so a field wrapped over two lines stays one
    // field. The search resumes at the blank just written, which cannot match again.
    for (std::size_t at = body.find("\r\n"); at != std::string::npos; at = body.find("\r\n", at)) {
        // Single characters go into strings as chars, not one-character string literals: g++ 12 at -O3 warns
        // falsely (-Wrestrict) about a one-character literal copied into a string.
        body.replace(at, 2, 1, ' ');
    }
    answer.Fields = SplitAt(Trim(body), '*');
    // Only the key is trimmed here; blanks around inner "*" marks stay in the other fields.
    // Indexing needs SplitAt to yield at least one field, even for an empty body.
    answer.Fields[0] = Trim(answer.Fields[0]);
    const std::string& key = answer.Fields[0];
    const std::size_t count = answer.Fields.size();
    // Keys are compared with their exact letter case, unlike the marks. The counts guarantee that
    // Fields[1], or Fields[2] for the other keys, exists for the caller.
    if (key == "#Current" && count >= 2) {
        answer.What = VersionAnswer::Kind::Current;
    } else if (key == "#Update" && count >= 3) {
        answer.What = VersionAnswer::Kind::Update;
    } else if (key == "#OldinDB" && count >= 3) {
        answer.What = VersionAnswer::Kind::OldInDb;
    } else if (key == "#Patch" && count >= 3) {
        answer.What = VersionAnswer::Kind::Patch;
    } else {
        answer.What = VersionAnswer::Kind::Unusable;
    }
    return answer;
}

std::optional<ReplyStatus> ReplyStatusOf(std::string_view reply)
{
    static constexpr std::string_view Protocol = "HTTP/";
    // Without a line end the whole reply so far is the line: "HTTP/1.0 404 No" already gives code
    // 404 with the text "404 No".
    const std::string_view line = reply.substr(0, std::min(reply.find_first_of("\r\n"), reply.size()));
    const std::size_t blank = line.find(' ');
    if (line.substr(0, Protocol.size()) != Protocol || blank == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view status = line.substr(blank + 1);
    const bool threeDigits = status.size() >= 3 && std::all_of(status.begin(), status.begin() + 3,
                                                               [](char c) { return c >= '0' && c <= '9'; });
    // A fourth character must be a blank, so "4040" is refused, while a bare "404" passes.
    if (!threeDigits || (status.size() > 3 && status[3] != ' ')) {
        return std::nullopt;
    }
    return ReplyStatus{(status[0] - '0') * 100 + (status[1] - '0') * 10 + (status[2] - '0'), std::string(status)};
}

OldInDbMail OldInDbReport(const std::string& applicationName, const ProductVersion& installed,
                          const std::string& siteVersion, const QDateTime& now)
{
    // The C locale keeps the month name English whatever the user's settings.
    std::string stamp = QLocale::c().toString(now, QStringLiteral("dd MMM yyyy, h:mm:ss")).toStdString();
    std::replace(stamp.begin(), stamp.end(), ',', '.');
    OldInDbMail mail;
    mail.Subject = applicationName + " OldinDB Error";
    mail.Body = "An OldinDB Error occurred. Error Details:\n\nProgram Name and version - " + applicationName + " v" +
                VersionText(installed) + "\nDB version - " + Trim(siteVersion) + "\nTimeStamp - " + stamp +
                "\n\nEnter possible comments below\n-------------------------------------------\n-";
    return mail;
}

std::int32_t SocketErrorNumber(QAbstractSocket::SocketError error)
{
    // Errors without a case of their own, such as a failed TLS handshake, share the default
    // number.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return 10061;
    case QAbstractSocket::RemoteHostClosedError:
        return 10054;
    case QAbstractSocket::HostNotFoundError:
        return 11001;
    case QAbstractSocket::SocketAccessError:
        return 10013;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::SocketTimeoutError:
        return 10060;
    case QAbstractSocket::NetworkError:
        return 10050;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045;
    default:
        return 10053; // the connection was aborted
    }
}
