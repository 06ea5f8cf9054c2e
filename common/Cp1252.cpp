/*
 * Converts text between Windows-1252 and UTF-8 by way of code points, and changes letter case byte
 * by byte. Both directions share the HighControls table, one by index and the other by search, so
 * they stay each other's inverse. The case functions use no locale and expect Windows-1252 text:
 * applied to UTF-8 they could alter bytes inside a multi-byte sequence.
 */
#include "common/Cp1252.h"

#include <array>
#include <cstdint>

namespace {

// Code points of the bytes 0x80..0x9F; the other bytes are their own code points.
constexpr std::array<char32_t, 32> HighControls = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The first byte tells the length and the following ones carry 6 bits each: 0x20AC becomes E2 82
// AC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[pos]; advances pos past it. Returns nothing for a malformed sequence
// (pos then stands after the lead byte and the continuation bytes that followed it).
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos)
{
    // pos must be inside the text. At least this one byte is consumed whatever follows, so the
    // loop in Utf8ToCp1252 ends.
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) {
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length. It exposes overlong forms: C0 80 decodes to
    // 0, which is below 0x80.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A stray continuation byte or an invalid lead: skip the continuation bytes that follow.
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
            ++pos;
        }
        return std::nullopt;
    }
    for (int i = 0; i < extra; ++i) {
        // The byte that breaks the sequence is not consumed, so the next call starts with it: a
        // cut-off lead before "A" gives "?" and then "A".
        if (pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3F);
    }
    // Besides overlong forms this refuses values beyond Unicode and the surrogates, which UTF-8
    // may not encode.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    return cp;
}

constexpr unsigned char LowerByte(unsigned char c)
{
    // Capitals and small letters lie 0x20 apart in these ranges. 0xD7 is the multiplication sign
    // in the midst of the letters and has no small form.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return static_cast<unsigned char>(c + 0x20);
    }
    // The letters in 0x80..0x9F follow other distances: three pairs lie 0x10 apart, and the small
    // form of 0x9F is 0xFF.
    switch (c) {
    case 0x8A:
    case 0x8C:
    case 0x8E:
        return static_cast<unsigned char>(c + 0x10);
    case 0x9F:
        return 0xFF;
    default:
        return c;
    }
}

constexpr unsigned char UpperByte(unsigned char c)
{
    // The mirror of LowerByte. 0xF7 is the division sign, and 0xDF, the sharp s, stays as it is
    // because the code page has no capital for it.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
        return static_cast<unsigned char>(c - 0x20);
    }
    switch (c) {
    case 0x9A:
    case 0x9C:
    case 0x9E:
        return static_cast<unsigned char>(c - 0x10);
    case 0xFF:
        return 0x9F;
    default:
        return c;
    }
}

} // namespace

char32_t Cp1252ToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0) {
        return HighControls[byte - 0x80];
    }
    return byte;
}

std::optional<unsigned char> UnicodeToCp1252(char32_t codePoint)
{
    // Code points 0x80..0x9F are left to the table, since most bytes there stand for something
    // else: 0x81 is found as itself, while 0x80 has no byte.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return static_cast<unsigned char>(codePoint);
    }
    for (std::size_t i = 0; i < HighControls.size(); ++i) {
        if (HighControls[i] == codePoint) {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    return std::nullopt;
}

std::string Cp1252ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The cast comes first because a plain char may be negative from 0x80 up, which would miss
        // the table range.
        AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto cp = DecodeUtf8(text, pos);
        // A malformed sequence and a character without a byte in the code page both become a
        // single "?", so this direction can lose text.
        const auto byte = cp ? UnicodeToCp1252(*cp) : std::nullopt;
        out += byte ? static_cast<char>(*byte) : '?';
    }
    return out;
}

char Cp1252Lower(char c)
{
    return static_cast<char>(LowerByte(static_cast<unsigned char>(c)));
}

char Cp1252Upper(char c)
{
    return static_cast<char>(UpperByte(static_cast<unsigned char>(c)));
}

std::string Cp1252Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = Cp1252Lower(c);
    }
    return out;
}

std::string Cp1252Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = Cp1252Upper(c);
    }
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // Case changes map one byte to one byte, so texts of different lengths cannot be equal.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Cp1252Lower(a[i]) != Cp1252Lower(b[i])) {
            return false;
        }
    }
    return true;
}
