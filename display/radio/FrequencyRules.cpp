#include "display/radio/FrequencyRules.h"

#include "common/NumberText.h"

#include <array>

namespace {

// The leading decimal number of a frequency text, rounded. Only decimal numbers count: the "&H" and "&O"
// forms that the general number reader also knows give 0 here.
double FrequencyNumber(std::string_view text)
{
    for (char c : text) {
        if (c == '&') {
            return 0;
        }
        if (c != ' ' && c != '\t' && c != '\n') {
            break;
        }
    }
    return RoundHalfEven(ParseLeadingNumber(text));
}

// Characters from..from+count-1 (counted from 1) of text; fewer when the text is shorter.
std::string_view Mid(std::string_view text, std::size_t from, std::size_t count)
{
    if (text.size() < from) {
        return {};
    }
    return text.substr(from - 1, count);
}

bool IsValidChannel(std::string_view text, double low, double high)
{
    const double number = FrequencyNumber(text);
    if (number > high || number < low) {
        return text == "0";
    }
    constexpr std::array<std::string_view, 6> Endings = {"20", "70", "75", "50", "25", "00"};
    const std::string_view ending = Mid(text, 5, 2);
    for (std::string_view e : Endings) {
        if (ending == e) {
            return true;
        }
    }
    return false;
}

} // namespace

bool IsValidUhf(std::string_view text)
{
    return IsValidChannel(text, 225000, 399975);
}

bool IsValidVhf(std::string_view text)
{
    return IsValidChannel(text, 116000, 151975);
}

bool IsValidIls(std::string_view text)
{
    const double number = FrequencyNumber(text);
    if (number < 10810 || number > 11995) {
        return text == "0";
    }
    const std::string_view fifth = Mid(text, 5, 1);
    return fifth == "5" || fifth == "0";
}
