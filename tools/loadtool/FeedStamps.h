// The time a feeder's report left (the monotonic clock in milliseconds), carried in the report itself so that
// a display that shows it can tell how old it is.
#pragma once

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// A player flies due north at 100 feet per second on a row of its own: its north position is a whole number
// of rows plus one tenth of a foot per millisecond of the time modulo FeedPositionPeriodMs.
inline constexpr double FeedRowFeet = 200000;
inline constexpr long long FeedPositionPeriodMs = 1000000;
// The first aircraft of a batch is named "T" and the time modulo FeedNamePeriodMs in nine digits.
inline constexpr long long FeedNamePeriodMs = 1000000000;

inline double FeedNorthFeet(int row, long long ms)
{
    return row * FeedRowFeet + static_cast<double>(ms % FeedPositionPeriodMs) / 10.0;
}

inline long long FeedStampOfNorthFeet(double north)
{
    return std::llround(std::fmod(north, FeedRowFeet) * 10) % FeedPositionPeriodMs;
}

inline std::string FeedAircraftName(long long ms)
{
    char name[16];
    std::snprintf(name, sizeof name, "T%09lld", ms % FeedNamePeriodMs);
    return name;
}

inline std::optional<long long> FeedStampOfAircraftName(std::string_view name)
{
    if (name.size() < 10 || name[0] != 'T') {
        return std::nullopt;
    }
    long long stamp = 0;
    for (char c : name.substr(1, 9)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        stamp = stamp * 10 + (c - '0');
    }
    return stamp;
}

// How long ago, in ms, a stamp taken modulo period was taken, at the time now (not modulo).
inline long long FeedAgeMs(long long now, long long stamp, long long period)
{
    return ((now - stamp) % period + period) % period;
}
