#include "display/link/TapeTime.h"

#include "common/NumberText.h"

#include <cmath>

namespace {

const QDate& DayZero()
{
    static const QDate zero(1899, 12, 30);
    return zero;
}

constexpr double MsPerDay = 86400000.0;
// 1 January 100 and 31 December 9999, the range of a date.
constexpr double FirstDay = -657434.0;
constexpr double LastDay = 2958466.0;

bool IsDate(double days)
{
    return std::isfinite(days) && days >= FirstDay && days < LastDay;
}

} // namespace

double ToTapeDate(const QDateTime& local)
{
    const double days = static_cast<double>(DayZero().daysTo(local.date()));
    return days + static_cast<double>(local.time().msecsSinceStartOfDay()) / MsPerDay;
}

QDateTime FromTapeDate(double days)
{
    if (!IsDate(days)) {
        return {};
    }
    // Before day zero the whole part counts back while the fraction still counts forward in the day.
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    auto ms = static_cast<int>(RoundHalfEven(fraction * MsPerDay));
    QDate date = DayZero().addDays(static_cast<qint64>(whole));
    if (ms >= 86400000) {
        ms -= 86400000;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(ms));
}

std::string TapeFileStem(const QDateTime& local)
{
    return local.toString(QStringLiteral("dd-MM-yy_HHmmss")).toStdString();
}

std::optional<std::int64_t> TapeGapMs(double from, double to)
{
    if (!IsDate(from) || !IsDate(to)) {
        return std::nullopt;
    }
    // Plain arithmetic on the day counts: a change of daylight saving time between two frames does not
    // make a gap of an hour.
    return static_cast<std::int64_t>(RoundHalfEven((to - from) * MsPerDay));
}

std::string TapeDateText(double days)
{
    const QDateTime t = FromTapeDate(days);
    return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy")).toStdString() : std::string();
}

std::string TapeTimeText(double days)
{
    const QDateTime t = FromTapeDate(days);
    return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")).toStdString() : std::string();
}
