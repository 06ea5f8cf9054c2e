// Conversion of memory-reader batches into the fixed-width AI records that display clients read.
#pragma once

#include <string>
#include <string_view>

// Width of one converted AI record: name 10, bearing 3, range 3, value 2.
inline constexpr std::size_t AIWireRecordSize = 18;
// Width of one record a memory reader sends.
inline constexpr std::size_t MolvyScanRecordSize = 60;

// Converts the data of one AIUPDT (side digit, then 60-character records) into the side digit followed by
// 18-character records. Windows that cannot give a whole record (too few lines, a bearing and range line
// of an unknown length, an empty value) are left out; a value longer than two characters is cut to two.
// Returns an empty text when the data does not begin with a decimal digit: such a batch goes nowhere.
std::string MolvyTxtToAWACSTxt(std::string_view data);
