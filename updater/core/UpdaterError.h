// The errors that stop an update or a download: a number and a description, logged as
// "An error occurred. Err number <n> with description: <text>". The numbers are the classic run-time
// error numbers of the same kind of failure.
#pragma once

#include <cstdint>
#include <string>

struct UpdaterError {
    std::int32_t Number = 0;
    std::string Description;
    bool operator==(const UpdaterError&) const = default;
};

namespace UpdaterErrorNumber {
inline constexpr std::int32_t OutOfMemory = 7;
inline constexpr std::int32_t SubscriptOutOfRange = 9;
inline constexpr std::int32_t TypeMismatch = 13;
inline constexpr std::int32_t BadFileName = 52;
inline constexpr std::int32_t FileNotFound = 53;
inline constexpr std::int32_t InputPastEnd = 62;
inline constexpr std::int32_t FileAccess = 75;
} // namespace UpdaterErrorNumber
