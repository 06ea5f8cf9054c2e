/*
 * Cuts, cleans and converts Windows-1252 text, where one byte is one character, so plain byte
 * loops and searches suffice. The functions keep no state and can be called in any order.
 * SplitLines returns views into the caller's text, which must outlive them; the other text results
 * are copies. IsDataLine builds on Trim, and SplitAtEquals on TrimBlanks.
 */
#include "common/TextUtil.h"

#include <algorithm>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::string TrimLeft(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string TrimRight(std::string_view text)
{
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    // A character other than a space was found above, so last is valid too: " ab " has first 1 and
    // last 2 and gives the 2 characters "ab".
    return std::string(text.substr(first, last - first + 1));
}

std::string TrimBlanks(std::string_view text)
{
    std::size_t first = 0;
    std::size_t end = text.size();
    while (first < end && IsBlank(text[first])) {
        ++first;
    }
    // Stops at first, so a text of blanks alone gives an empty string instead of a negative
    // length.
    while (end > first && IsBlank(text[end - 1])) {
        --end;
    }
    return std::string(text.substr(first, end - first));
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        // CR LF counts as one line end: "a\r\n\r\nb" gives "a", "" and "b", with no extra empty
        // lines.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
    }
    return lines;
}

std::string OneLine(std::string_view text)
{
    std::string line(text);
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return line;
}

std::string PrintableText(std::string_view text, std::size_t maxChars, std::string_view keep)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(std::min(text.size(), maxChars));
    for (const char c : text) {
        // char may be signed; without the cast, bytes from 0x80 up would be negative in the
        // comparisons and in the index into Hex.
        const auto byte = static_cast<unsigned char>(c);
        const bool control =
            byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
        const std::size_t width = control && keep.find(c) == std::string_view::npos ? 4 : 1;
        // shown never grows beyond maxChars, so the subtraction cannot wrap, while adding to the
        // default npos would. With maxChars 5, "ab" and a control byte leave 3 places for 4
        // characters, so the cut comes after "ab". The mark itself is not counted.
        if (maxChars - shown.size() < width) {
            return shown + "... (cut: " + std::to_string(text.size()) + " characters in all)";
        }
        if (width == 1) {
            shown += c;
        } else {
            shown += "\\x";
            shown += Hex[byte >> 4];
            shown += Hex[byte & 0x0F];
        }
    }
    return shown;
}

std::string SanitizeFileName(std::string_view name)
{
    constexpr std::string_view refused = "\"|><?*:\\/";
    std::string out;
    for (char c : name) {
        if (refused.find(c) == std::string_view::npos) {
            out += c;
        }
    }
    return out.empty() ? std::string("New") : out;
}

bool IsDataLine(std::string_view line, std::string_view prefix)
{
    const std::string trimmed = Trim(line);
    if (trimmed.empty()) {
        return false;
    }
    // substr stops at the end of a short line, so "/" is compared whole with a prefix "//",
    // differs, and is data.
    return std::string_view(trimmed).substr(0, prefix.size()) != prefix;
}

KeyEqualsValue SplitAtEquals(std::string_view line)
{
    KeyEqualsValue result;
    const auto first = line.find('=');
    if (first == std::string_view::npos) {
        result.Key = TrimBlanks(line);
        return result;
    }
    result.HasEquals = true;
    result.Key = TrimBlanks(line.substr(0, first));
    const std::string_view rest = line.substr(first + 1);
    // Without a second '=' find gives npos and substr takes the rest; "A=b=c" gives the value "b".
    result.Value = std::string(rest.substr(0, rest.find('=')));
    return result;
}

std::vector<std::uint8_t> StringToAnsiBytes(std::string_view text)
{
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

std::string AnsiBytesToString(std::span<const std::uint8_t> bytes)
{
    std::string out;
    for (std::uint8_t b : bytes) {
        if (b == 0) {
            break;
        }
        out += static_cast<char>(b);
    }
    return out;
}
