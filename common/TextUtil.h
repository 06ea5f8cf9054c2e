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

// Text from outside (an update site, a peer, a file) as it is shown on a terminal, in a log or in a window: every
// control character becomes the visible "\xHH" of its byte, so that none of them acts there (moves the cursor,
// clears the screen, sets a title, starts a line of its own). Control characters are the C0 range 0x00-0x1F, DEL
// 0x7F and the five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D), which convert to the
// C1 controls of the same number; the rest of the code page, 0x80-0x9F included, is printable and converts to UTF-8
// as such. The characters of keep stay as they are (line ends in a multi-line text, a tab in a read-me). A text
// whose shown form is longer than maxChars is cut there, before a whole character or "\xHH", and the mark
// "... (cut: N characters in all)" follows, N being the length of text. Windows-1252 in and out.
std::string PrintableText(std::string_view text, std::size_t maxChars = std::string_view::npos,
                          std::string_view keep = {});
// The bounds of PrintableText for a value within a sentence (a version, a status, a name) and for a whole line of a
// list or a log.
inline constexpr std::size_t MaxShownValueChars = 100;
inline constexpr std::size_t MaxShownLineChars = 2000;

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
