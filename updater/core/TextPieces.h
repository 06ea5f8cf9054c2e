// Cutting the updater's text files into lines and fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The pieces of text between separators: n separators give n + 1 pieces (an empty text gives one empty
// piece).
std::vector<std::string> SplitAt(std::string_view text, char separator);

// The lines of a text file. A line ends at CR LF, LF or CR; a last line without an end counts.
std::vector<std::string> SplitLines(std::string_view text);
