// Windows-1252 text: the single-byte character set of every file, registry value and message of the system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The Unicode code point of a Windows-1252 byte. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the control points U+0081.. of the same number, as Windows maps them.
char32_t Cp1252ToUnicode(unsigned char byte);

// The Windows-1252 byte of a code point, or nothing when the code page has no such character.
std::optional<unsigned char> UnicodeToCp1252(char32_t codePoint);

// Windows-1252 text to UTF-8.
std::string Cp1252ToUtf8(std::string_view text);

// UTF-8 text to Windows-1252. A character the code page lacks, and every malformed UTF-8 sequence,
// becomes one '?'.
std::string Utf8ToCp1252(std::string_view text);

// Lower and upper case of Windows-1252 text by Windows' ANSI rules, independent of the locale:
// A-Z, the accented capitals 0xC0-0xDE (not 0xD7, the multiplication sign) and the pairs
// 0x8A/0x9A (S caron), 0x8C/0x9C (OE), 0x8E/0x9E (Z caron), 0x9F/0xFF (Y diaeresis). The sharp s (0xDF) and
// the micro sign (0xB5) have no upper case in the code page and stay.
char Cp1252Lower(char c);
char Cp1252Upper(char c);
std::string Cp1252Lower(std::string_view text);
std::string Cp1252Upper(std::string_view text);

// Whether two Windows-1252 texts are equal without regard to case (the rules above).
bool EqualsNoCase(std::string_view a, std::string_view b);
