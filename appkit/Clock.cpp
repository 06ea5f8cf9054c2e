/*
 * Gives time either from the system or from counters moved by hand.
 */
#include "appkit/Clock.h"

#include <chrono>

QDateTime SystemClock::Now() const
{
    return QDateTime::currentDateTime();
}

std::int64_t SystemClock::Milliseconds() const
{
    // steady_clock ignores changes to the system's date and time, so measured intervals do not
    // jump.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int32_t SystemClock::TickCount() const
{
    const std::int64_t ms = Milliseconds();
    // Keep the low 32 bits and read them as a signed number, as the classic tick count wraps.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms)));
}

ManualClock::ManualClock() : now_(QDate(2000, 1, 1), QTime(12, 0)) {}

void ManualClock::Advance(std::int64_t ms)
{
    now_ = now_.addMSecs(ms);
    // Added as unsigned numbers, since signed overflow is undefined: 2147483647 plus 1 becomes
    // -2147483648.
    tick_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(tick_) + static_cast<std::uint32_t>(ms));
    ms_ += ms;
}

// Sets both counts together; the date and time stay as they are.
void ManualClock::SetUptime(std::int64_t ms)
{
    ms_ = ms;
    tick_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms)));
}
