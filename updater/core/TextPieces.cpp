/*
 * Cuts a line into fields, reads a field as a number and words a time in milliseconds for a
 * reader. The functions are independent and keep no state.
 */
#include "updater/core/TextPieces.h"

#include <charconv>

std::vector<std::string> SplitAt(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            // The rest after the last separator is a piece too, even when empty: "a;;" gives "a",
            // "" and "".
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::optional<std::int64_t> WholeNumberText(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    // std::from_chars accepts a minus sign but no plus, so the plus is taken off here.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first non-digit, so "12a" is refused because end falls short of the
    // text's end.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string SecondsText(int ms)
{
    if (ms == 1000) {
        return "1 second";
    }
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 keeps the leading zeros: 1050 ms gives "1050", then "050", then "05", and so
        // "1.05 seconds".
        const std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        // Single characters go into strings as chars: g++ 12 at -O3 warns falsely (-Wrestrict) about a one-character
        // literal copied into a string.
        text += '.' + fraction.substr(0, fraction.find_last_not_of('0') + 1);
    }
    return text + " seconds";
}
