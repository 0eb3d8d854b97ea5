#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zeva {

// The product's time unit: 100-ns ticks since 0001-01-01 00:00:00. A tick
// value carries no zone; whether it is UTC or local is said by its name.
// Zero is the minimum time, which stores use for "never".
using Ticks = int64_t;

constexpr Ticks kTicksPerSecond = 10'000'000;
constexpr Ticks kTicksPerMinute = 60 * kTicksPerSecond;
constexpr Ticks kTicksPerHour = 60 * kTicksPerMinute;
constexpr Ticks kTicksPerDay = 24 * kTicksPerHour;
constexpr Ticks kMinTime = 0;
constexpr Ticks kUnixEpochTicks = 621'355'968'000'000'000;

struct CivilTime {
  int year = 1, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int fraction = 0;  // 100-ns units, 0..9999999
  int dayOfWeek = 1; // Sunday = 0; 0001-01-01 was a Monday
};

CivilTime ToCivil(Ticks t);
// REQUIRES: fields in range; returns the tick value of that calendar time.
Ticks FromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                int fraction = 0);
int DaysInMonth(int year, int month);

// Stored form: 2026-12-16T07:58:10.1234567Z with trailing fraction zeros
// dropped; the minimum time is written 0001-01-01T00:00:00 without zone.
std::string FormatIsoUtc(Ticks utc);
// Accepts the stored form, surrounding white space, a missing zone (taken as
// UTC), "Z", or a +hh:mm / -hh:mm offset (converted to UTC).
std::optional<Ticks> ParseIsoUtc(const std::string& text);

// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", "dd.MM HH:mm", "dd.MM.yyyy HH:mm:ss".
std::string FormatDate(Ticks t);
std::string FormatDateTime(Ticks t);
std::string FormatDayMonthTime(Ticks t);
std::string FormatTurkishDateTime(Ticks t);

}  // namespace zeva
