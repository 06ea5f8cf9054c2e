// Time for the programs: the local date and time for time stamps, and millisecond counts.
#pragma once

#include <QDateTime>

#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time.
    virtual QDateTime Now() const = 0;
    // Milliseconds since an arbitrary fixed start, as a signed 32-bit count that wraps around
    // (about every 49.7 days, passing from 2147483647 to -2147483648).
    virtual std::int32_t TickCount() const = 0;
    // Milliseconds since an arbitrary fixed start, from a monotonic 64-bit count that never wraps; intervals
    // are measured with it.
    virtual std::int64_t Milliseconds() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime Now() const override;
    std::int32_t TickCount() const override;
    std::int64_t Milliseconds() const override;
};

// A clock that moves only when told to.
class ManualClock : public Clock {
public:
    ManualClock();
    QDateTime Now() const override { return now_; }
    std::int32_t TickCount() const override { return tick_; }
    std::int64_t Milliseconds() const override { return ms_; }
    void SetNow(const QDateTime& now) { now_ = now; }
    void SetTickCount(std::int32_t tick) { tick_ = tick; }
    // A machine that has been up for ms milliseconds: the 64-bit count, and the tick count wrapped from it.
    void SetUptime(std::int64_t ms);
    // Moves both the date-time and the tick count forward; the tick count wraps like the real one.
    void Advance(std::int64_t ms);

private:
    QDateTime now_;
    std::int32_t tick_ = 1;
    std::int64_t ms_ = 1;
};
