// Dates of the tapes: days since 30 December 1899 with the time of day as the fraction, read and written
// as local date and time; the tape's file name; the gap between two frames.
#pragma once

#include <QDateTime>

#include <cstdint>
#include <optional>
#include <string>

double ToTapeDate(const QDateTime& local);
// An invalid QDateTime when the value is no date (not finite, or outside the years 100 to 9999).
QDateTime FromTapeDate(double days);
// "dd-mm-yy_hhnnss" of a local date and time, without the extension.
std::string TapeFileStem(const QDateTime& local);
// Milliseconds from one frame time to the next, to the nearest millisecond; nullopt when either time is no
// date.
std::optional<std::int64_t> TapeGapMs(double from, double to);
// The frame's date "dd/mm/yyyy" and time "hh:nn:ss" as shown by the player.
std::string TapeDateText(double days);
std::string TapeTimeText(double days);
