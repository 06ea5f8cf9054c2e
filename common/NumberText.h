// Numbers as text: a full stop as decimal separator whatever the user's locale, in files, ini values and
// on the wire.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Turns every ',' of text into '.' (text is changed, as the caller expects), then returns the leading
// number of text (ParseLeadingNumber).
double ParseNumber(std::string& text);

// The leading number of text, without the comma change:
// - blanks, tabs and line feeds are skipped wherever they stand, also between digits;
// - an optional sign, digits with at most one '.' as decimal point, and an optional exponent introduced
//   by E or D (either case) with its own optional sign and digits;
// - "&H" and "&O" (either case) read a hexadecimal or octal integer: a value up to 0xFFFF is taken as a
//   16-bit signed number and one up to 0xFFFFFFFF as a 32-bit signed number (so "&HFFFF" is -1 and
//   "&H10000" is 65536); a larger one gives 0;
// - reading stops at the first character that cannot continue the number;
// - a text without a leading number gives 0; a number too large for a double gives 0.
double ParseLeadingNumber(std::string_view text);

// The number a whole text holds, as a conversion of a text to a number takes it: blanks and tabs around
// it, an optional sign, then digits with at most one '.' among them and nothing else. Nothing for any
// other text (empty, letters, a second point, characters after the number).
std::optional<double> WholeTextNumber(std::string_view text);

// value rounded to a whole number, a half going to the even neighbour (0.5 -> 0, 1.5 -> 2, -2.5 -> -2).
double RoundHalfEven(double value);

// RoundHalfEven into an integer type; values beyond the type's range give its limit, NaN gives 0.
std::int16_t RoundToInt16(double value);
std::int32_t RoundToInt32(double value);

// value formatted by a pattern of digit places: '0' is a digit always shown, '#' a digit shown only when
// significant, and one optional '.' separates the whole part from the fraction ("0", "0.00",
// "0.00000000", "0.0#####", "#0.0"). The exact binary value is rounded half away from zero at the last
// place of the pattern. The decimal separator is always '.', digits are never grouped, and a result whose
// digits are all zero carries no minus sign. NaN and infinities format as 0. Characters other than
// '0', '#' and the first '.' are ignored; fraction places beyond 1074 (more than any double has) are
// dropped.
std::string FormatNumberDot(double value, std::string_view pattern);
