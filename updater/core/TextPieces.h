// Cutting the updater's text lines into fields (the lines: SplitLines of common/TextUtil.h), and the updater's bounds
// as its lines tell them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pieces of text between separators: n separators give n + 1 pieces (an empty text gives one empty
// piece).
std::vector<std::string> SplitAt(std::string_view text, char separator);

// A whole number written alone: blanks and tabs around it, an optional sign, then digits only; nothing when
// the text is anything else or the number does not fit in 64 bits.
std::optional<std::int64_t> WholeNumberText(std::string_view text);

// "30 seconds", "1 second", "0.3 seconds": a bound of the updater as a person reads it.
std::string SecondsText(int ms);
