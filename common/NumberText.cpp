#include "common/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "common/TextUtil.h"

namespace {

constexpr int MaxFractionDigits = 1074;

bool IsSkipped(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Walks a text while skipping the blanks that may stand anywhere in a number.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) { SkipBlanks(); }
    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    void Next()
    {
        ++pos_;
        SkipBlanks();
    }

private:
    void SkipBlanks()
    {
        while (pos_ < text_.size() && IsSkipped(text_[pos_])) {
            ++pos_;
        }
    }
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The value of a digit of any radix up to 16; a character that is none counts as too large for all.
int DigitValue(char c)
{
    const int value = HexDigitValue(c);
    return value < 0 ? 99 : value;
}

// The integer after "&H" or "&O": 16-bit signed up to 0xFFFF, 32-bit signed up to 0xFFFFFFFF, else 0.
double ParseRadixInteger(Cursor& cur, int radix)
{
    std::uint64_t value = 0;
    bool overflow = false;
    while (DigitValue(cur.Peek()) < radix) {
        value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(DigitValue(cur.Peek()));
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0;
        }
        cur.Next();
    }
    if (overflow) {
        return 0;
    }
    if (value <= 0xFFFF) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Digits of a fixed-point text of magnitude value with the given number of fraction digits, rounded half
// away from zero at the last one. Returns the whole and fraction digits separately.
void RoundedDigits(double magnitude, int fractionDigits, std::string& whole, std::string& fraction)
{
    // Printed with extra digits (rounded at the last of them), the digit after the last place is the exact
    // one unless a carry from the extra digits reached it. Such a carry leaves the extra digits all zero, and
    // then the full exact expansion is printed instead.
    constexpr int Extra = 20;
    constexpr int ExactDigits = MaxFractionDigits + Extra + 1;
    std::string text(400 + ExactDigits, '\0');
    auto print = [&](int precision) {
        const auto r =
            std::to_chars(text.data(), text.data() + text.size(), magnitude, std::chars_format::fixed, precision);
        return std::string(text.data(), r.ptr);
    };
    std::string printed = print(fractionDigits + Extra + 1);
    auto point = printed.find('.');
    if (printed.find_first_not_of('0', point + static_cast<std::size_t>(fractionDigits) + 2) == std::string::npos) {
        printed = print(ExactDigits);
        point = printed.find('.');
    }
    std::string digits = printed.substr(0, point) + printed.substr(point + 1, static_cast<std::size_t>(fractionDigits));
    const bool roundUp = printed[point + 1 + static_cast<std::size_t>(fractionDigits)] >= '5';
    if (roundUp) {
        std::size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
            if (i == 0) {
                digits.insert(digits.begin(), '1');
                break;
            }
        }
    }
    const std::size_t wholeCount = digits.size() - static_cast<std::size_t>(fractionDigits);
    whole = digits.substr(0, wholeCount);
    fraction = digits.substr(wholeCount);
}

} // namespace

double ParseNumber(std::string& text)
{
    for (char& c : text) {
        if (c == ',') {
            c = '.';
        }
    }
    return ParseLeadingNumber(text);
}

double ParseLeadingNumber(std::string_view text)
{
    Cursor cur(text);
    if (cur.Peek() == '&') {
        cur.Next();
        const char kind = cur.Peek();
        if (kind == 'H' || kind == 'h') {
            cur.Next();
            return ParseRadixInteger(cur, 16);
        }
        if (kind == 'O' || kind == 'o') {
            cur.Next();
            return ParseRadixInteger(cur, 8);
        }
        return 0;
    }

    // The number is collected in the plain form that std::from_chars reads (no locale involved).
    std::string clean;
    bool negative = false;
    if (cur.Peek() == '+' || cur.Peek() == '-') {
        negative = cur.Peek() == '-';
        cur.Next();
    }
    bool anyDigit = false;
    while (IsDigit(cur.Peek())) {
        clean += cur.Peek();
        anyDigit = true;
        cur.Next();
    }
    if (cur.Peek() == '.') {
        clean += '.';
        cur.Next();
        while (IsDigit(cur.Peek())) {
            clean += cur.Peek();
            anyDigit = true;
            cur.Next();
        }
    }
    if (!anyDigit) {
        return 0;
    }
    if (clean.front() == '.') {
        clean.insert(clean.begin(), '0');
    }
    const char e = cur.Peek();
    if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
        cur.Next();
        std::string exponent = "e";
        if (cur.Peek() == '+' || cur.Peek() == '-') {
            if (cur.Peek() == '-') {
                exponent += '-';
            }
            cur.Next();
        }
        bool expDigit = false;
        while (IsDigit(cur.Peek())) {
            exponent += cur.Peek();
            expDigit = true;
            cur.Next();
        }
        if (expDigit) {
            clean += exponent;
        }
    }
    double value = 0;
    const auto r = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (r.ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

std::optional<double> WholeTextNumber(std::string_view text)
{
    const std::string t = TrimBlanks(text);
    std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    std::size_t digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') {
            ++digits;
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0 || i != t.size()) {
        return std::nullopt;
    }
    return ParseLeadingNumber(t);
}

double RoundHalfEven(double value)
{
    if (!std::isfinite(value)) {
        return value;
    }
    const double below = std::floor(value);
    const double diff = value - below;
    if (diff < 0.5) {
        return below;
    }
    if (diff > 0.5) {
        return below + 1;
    }
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

namespace {

template <typename T> T RoundToInteger(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    const double r = RoundHalfEven(value);
    if (r <= static_cast<double>(std::numeric_limits<T>::min())) {
        return std::numeric_limits<T>::min();
    }
    if (r >= static_cast<double>(std::numeric_limits<T>::max())) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(r);
}

} // namespace

std::int16_t RoundToInt16(double value)
{
    return RoundToInteger<std::int16_t>(value);
}

std::int32_t RoundToInt32(double value)
{
    return RoundToInteger<std::int32_t>(value);
}

std::string FormatNumberDot(double value, std::string_view pattern)
{
    if (!std::isfinite(value)) {
        value = 0;
    }
    // Whole places: the count of '0's. Fraction places: every '0' or '#' after the point; the last '0'
    // among them is the last place always shown.
    int wholeMin = 0;
    int fractionMin = 0;
    int fractionMax = 0;
    bool inFraction = false;
    for (char c : pattern) {
        if (c == '.' && !inFraction) {
            inFraction = true;
        } else if (c == '0' && !inFraction) {
            ++wholeMin;
        } else if ((c == '0' || c == '#') && inFraction) {
            ++fractionMax;
            if (c == '0') {
                fractionMin = fractionMax;
            }
        }
    }
    // A double's exact expansion has at most 1074 fraction digits; places beyond show zeros at most.
    fractionMax = std::min(fractionMax, MaxFractionDigits);
    fractionMin = std::min(fractionMin, MaxFractionDigits);

    std::string whole;
    std::string fraction;
    RoundedDigits(std::fabs(value), fractionMax, whole, fraction);

    const auto firstSignificant = whole.find_first_not_of('0');
    whole = firstSignificant == std::string::npos ? std::string() : whole.substr(firstSignificant);
    if (static_cast<int>(whole.size()) < wholeMin) {
        whole.insert(0, static_cast<std::size_t>(wholeMin) - whole.size(), '0');
    }
    while (static_cast<int>(fraction.size()) > fractionMin && fraction.back() == '0') {
        fraction.pop_back();
    }

    std::string out = whole;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    if (out.empty()) {
        return "0";
    }
    if (std::signbit(value) && out.find_first_not_of("0.") != std::string::npos) {
        out.insert(out.begin(), '-');
    }
    return out;
}
