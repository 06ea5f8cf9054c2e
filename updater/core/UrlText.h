// Text utilities of the version check and the download: addresses, marked pieces of a reply, line ends
// and the last piece of a path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The pieces of an address.
struct UrlParts {
    std::string Protocol;   // the text before "://"; empty when there is none
    std::string Host;       // host name or address
    std::int32_t Port = 0;  // the number after the host and a colon; 0 when none is written or not a number
    std::string Path = "/"; // from the first "/" after the host up to "?"; "/" when there is no path
    std::string Query;      // the text after the first "?" of the path part
    bool operator==(const UrlParts&) const = default;
};

// Splits an address. After an optional "protocol://": when a ":" comes before the first "/", the host is
// the text before it and the text between ":" and "/" is the port when it is a number from 1 to 65535;
// without a "/" the whole rest is the host (a ":port" stays in it) and the path is "/".
UrlParts SplitURL(std::string_view address);

// Looks for openMark from position start (1-based) and for closeMark after it; when both are found,
// found is the text between them and the result is true. Without caseSensitive, the marks are found
// whatever the letter case of ASCII letters.
bool GetBetween(std::size_t start, std::string_view text, std::string& found, std::string_view openMark,
                std::string_view closeMark, bool caseSensitive);

// Every LF not preceded by CR becomes CR LF; a CR followed by a character other than LF gets an LF
// directly after it; CR LF pairs stay; a CR at the very end gets nothing.
std::string NormalizeLineEnds(std::string_view text);

// The part after the last separator ("\" with useBackslash, else "/"); the whole text without one.
std::string FileNameOf(std::string_view path, bool useBackslash);
