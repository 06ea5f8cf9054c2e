// Small text helpers on Windows-1252 text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Removes spaces (character 32 only) from both ends, the left or the right end.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// Removes blanks (spaces and tabs) from both ends.
std::string TrimBlanks(std::string_view text);

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other character.
int HexDigitValue(char c);

// The lines of a text, ended by CR LF, LF or CR (files prepared by hand come with any of them). A last
// line without an end counts; an end at the very end adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text);

// text with every CR and LF turned into a space: a name or value written as one line of a file cannot
// start lines of its own.
std::string OneLine(std::string_view text);

// Name with the characters that a file name cannot hold removed: the double quote and | > < ? * : \ /.
// When nothing is left the result is "New". Blanks, dots and every other character stay.
std::string SanitizeFileName(std::string_view name);

// Whether line carries data: after trimming spaces it is not empty and does not begin with prefix (case
// matters). An empty prefix matches every line, so nothing is data then.
bool IsDataLine(std::string_view line, std::string_view prefix);

// A "KEY=VALUE" line cut at its '=' characters, as the shared "update.txt" is read.
struct KeyEqualsValue {
    bool HasEquals = false; // false when the line holds no '=' (it then has no value)
    std::string Key;        // the text before the first '=', blanks (spaces, tabs) trimmed
    std::string Value;      // the text between the first and the second '=' (or the end), untrimmed
};
KeyEqualsValue SplitAtEquals(std::string_view line);

// Text as a NUL-terminated byte array for the simulator data library: the bytes of text followed by one 0
// (an empty text gives the single byte 0). The text is already Windows-1252, so the bytes are its own.
std::vector<std::uint8_t> StringToAnsiBytes(std::string_view text);

// The bytes up to, not including, the first 0 (all of them when there is none) as Windows-1252 text.
std::string AnsiBytesToString(std::span<const std::uint8_t> bytes);
