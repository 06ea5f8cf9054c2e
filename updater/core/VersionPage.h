// The version check's request and the answer of the update site's version page.
//
// Request (one per connection): "GET <path>?Maj=<major>&Min=<minor>&Rev=<revision> HTTP/1.0" CR LF,
// "Host: <host>" CR LF, CR LF. A query of the page's address comes first and the version follows with "&".
// Answer: the page's title, between "<title>" and "</title>" (marks in any case), must be
// "<APPLICATION> version check"; its body, between "<body>" and "</body>", is a list of fields separated
// by "*" whose first field is the key: "#Current*x", "#Update*x*label", "#OldinDB*x*version" or
// "#Patch*address*label".
#pragma once

#include "updater/core/UpdaterConfig.h"
#include "updater/core/UrlText.h"

#include <QAbstractSocket>
#include <QDateTime>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The request for the version page at parts, asking about the installed version.
std::string VersionRequestText(const UrlParts& parts, const ProductVersion& installed);

struct VersionAnswer {
    enum class Kind {
        Incomplete, // the title or the body has not arrived yet
        WrongTitle, // a title, but not this product's version check
        Current,    // "#Current"
        Update,     // "#Update": a major update (Fields[2] its label)
        OldInDb,    // "#OldinDB": the site holds an older version (Fields[2])
        Patch,      // "#Patch": a package at Fields[1] (untrimmed), Fields[2] its label
        Unusable,   // any other key, or too few fields for the key
    };
    Kind What = Kind::Incomplete;
    std::vector<std::string> Fields; // the body's fields; Fields[0] is the trimmed key
};

// Reads the reply received so far (its line ends already normalised as a whole).
VersionAnswer ParseVersionReply(std::string_view reply, const std::string& applicationName);

// The status of an HTTP reply as its first line gives it: "HTTP/1.0 404 Not Found" has the code 404 and the text
// "404 Not Found" (the line after the protocol's version, as the site sent it). Nothing while the reply does not
// begin with such a line: too little has come, or the site sent no status line at all. The version page is read
// whatever its status; the status tells what a reply that held no answer was.
struct ReplyStatus {
    int Code = 0;
    std::string Text;
    bool Success() const { return Code >= 200 && Code <= 299; }
};
std::optional<ReplyStatus> ReplyStatusOf(std::string_view reply);

// The mail that reports an "#OldinDB" answer to the maker: its subject and its body (plain text with line
// feeds; the mail link encodes it).
struct OldInDbMail {
    std::string Subject;
    std::string Body;
};
OldInDbMail OldInDbReport(const std::string& applicationName, const ProductVersion& installed,
                          const std::string& siteVersion, const QDateTime& now);

// The number of a socket error as the classic socket control gave it (10061 refused, 11001 host not
// found, ...).
std::int32_t SocketErrorNumber(QAbstractSocket::SocketError error);
