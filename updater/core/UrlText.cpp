/*
 * Cuts up and rewrites plain text: address parts, text between two marks, line ends and file
 * names. Every function works on the characters as given, with no percent-decoding. The public
 * functions share no state and can be called in any order; the search and the port check in the
 * unnamed namespace serve the marks and the address split.
 */
#include "updater/core/UrlText.h"

#include "updater/core/TextPieces.h"

#include <cctype>

namespace {

std::size_t Find(std::string_view text, std::string_view mark, std::size_t from, bool caseSensitive)
{
    if (caseSensitive) {
        return text.find(mark, from);
    }
    if (mark.empty()) {
        return from <= text.size() ? from : std::string_view::npos;
    }
    // tolower takes an unsigned char value; a negative char, such as an accented Windows-1252
    // letter, would be undefined behaviour.
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    for (std::size_t i = from; i + mark.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < mark.size() && same; ++k) {
            same = lower(text[i + k]) == lower(mark[k]);
        }
        if (same) {
            return i;
        }
    }
    return std::string_view::npos;
}

// A port written in an address: a whole number from 1 to 65535, else 0.
std::int32_t PortNumber(std::string_view text)
{
    const auto value = WholeNumberText(text);
    return value && *value >= 1 && *value <= 65535 ? static_cast<std::int32_t>(*value) : 0;
}

} // namespace

UrlParts SplitURL(std::string_view address)
{
    UrlParts parts;
    std::string_view rest = address;
    if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
        parts.Protocol = std::string(rest.substr(0, scheme));
        rest.remove_prefix(scheme + 3);
    }
    const std::size_t colon = rest.find(':');
    const std::size_t slash = rest.find('/');
    // A colon counts as the port's only before the first slash, so one inside the path is left
    // alone. In "host:8080/a?x=1" the colon is at 4 and the slash at 9, which gives the four
    // characters "8080".
    if (colon != std::string_view::npos && slash != std::string_view::npos && colon < slash) {
        parts.Host = std::string(rest.substr(0, colon));
        parts.Port = PortNumber(rest.substr(colon + 1, slash - colon - 1));
    } else if (slash == std::string_view::npos) {
        // Without a slash the whole rest becomes the host, a colon or question mark included;
        // port, path and query keep their defaults.
        parts.Host = std::string(rest);
        return parts;
    } else {
        parts.Host = std::string(rest.substr(0, slash));
    }
    const std::string_view path = rest.substr(slash);
    if (const std::size_t question = path.find('?'); question != std::string_view::npos) {
        parts.Path = std::string(path.substr(0, question));
        parts.Query = std::string(path.substr(question + 1));
    } else {
        parts.Path = std::string(path);
    }
    return parts;
}

bool GetBetween(std::size_t start, std::string_view text, std::string& found, std::string_view openMark,
                std::string_view closeMark, bool caseSensitive)
{
    // Cleared first, so a false return leaves it empty; text must therefore not view found's own
    // characters.
    found.clear();
    // start counts from 1, and 0 means the same as 1.
    const std::size_t from = start > 0 ? start - 1 : 0;
    if (from > text.size()) {
        return false;
    }
    const std::size_t open = Find(text, openMark, from, caseSensitive);
    if (open == std::string_view::npos) {
        return false;
    }
    const std::size_t inside = open + openMark.size();
    const std::size_t close = Find(text, closeMark, inside, caseSensitive);
    if (close == std::string_view::npos) {
        return false;
    }
    found = std::string(text.substr(inside, close - inside));
    return true;
}

std::string NormalizeLineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            // Looks back in the input, so an existing "\r\n" is not doubled; "a\nb\rc" becomes
            // "a\r\nb\r\nc".
            if (i == 0 || text[i - 1] != '\r') {
                out += '\r';
            }
            out += '\n';
        } else if (c == '\r') {
            out += '\r';
            // A "\r" that ends the text is kept as it is.
            if (i + 1 < text.size() && text[i + 1] != '\n') {
                out += '\n';
            }
        } else {
            out += c;
        }
    }
    return out;
}

std::string FileNameOf(std::string_view path, bool useBackslash)
{
    const std::size_t at = path.rfind(useBackslash ? '\\' : '/');
    // A path that ends in the separator gives an empty name.
    return at == std::string_view::npos ? std::string(path) : std::string(path.substr(at + 1));
}
