// A failure told as the classic run-time errors are: the number of that kind of failure and a
// description.
#pragma once

#include <cstdint>
#include <string>

struct RunTimeError {
    std::int32_t Number = 0;
    std::string Description;
    bool operator==(const RunTimeError&) const = default;
};

namespace RunTimeErrorNumber {
inline constexpr std::int32_t Overflow = 6;
inline constexpr std::int32_t OutOfMemory = 7;
inline constexpr std::int32_t SubscriptOutOfRange = 9;
inline constexpr std::int32_t TypeMismatch = 13;
inline constexpr std::int32_t BadFileName = 52;
inline constexpr std::int32_t FileNotFound = 53;
inline constexpr std::int32_t InputPastEnd = 62;
inline constexpr std::int32_t FileAccess = 75;
} // namespace RunTimeErrorNumber
