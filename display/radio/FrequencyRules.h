// Whether a frequency text is valid. Frequencies are texts: UHF and VHF kHz as six digits ("243000"),
// ILS in units of 10 kHz as five digits ("10810"). "0" passes every test.
#pragma once

#include <string_view>

// The number of the text (its leading decimal number, blanks anywhere skipped, taken to the nearest whole
// number with halves to even) lies in 225000..399975 and characters 5 and 6 of the text as it stands
// are one of the channel endings "20", "70", "75", "50", "25", "00"; or the text is exactly "0".
bool IsValidUhf(std::string_view text);
// The same with the range 116000..151975.
bool IsValidVhf(std::string_view text);
// The number lies in 10810..11995 and character 5 is "5" or "0"; or the text is exactly "0".
bool IsValidIls(std::string_view text);
