/*
 * Converts between tick counts and the proleptic Gregorian calendar, and writes and reads the
 * product's text forms of times. ToCivil and FromCivil rest on day-count routines that count years
 * from March, which puts the leap day at the end of each year. Every formatter goes through
 * ToCivil. ParseIsoUtc range-checks each field before handing it to FromCivil.
 */
#include "Common/Time.h"

#include <cstdio>

#include "Common/Text.h"

namespace zeva {
namespace {

// 9999-12-31T23:59:59.9999999, the last time the stored form can write.
constexpr Ticks kLastTick = 3'155'378'975'999'999'999;

// Days since 0001-01-01 for a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February count in the previous year. For 0001-01-01, y becomes 0, doy is 306 and
  // the result is 306 - 306 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // era/doe are relative to 0000-03-01; 0001-01-01 is day 306 of that.
  return era * 146097 + doe - 306;
}

void CivilFromDays(int64_t days, int& y, int& m, int& d) {
  // The inverse shift: days 0 gives z 306, era 0, doy 306 and mp 10, hence day 1, month 1, year 1.
  int64_t z = days + 306;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Reads exactly count digits. pos moves only when all of them are digits, so a failed read leaves
// it unchanged.
bool ReadDigits(const std::string& s, size_t& pos, size_t count, int& out) {
  if (pos + count > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  pos += count;
  out = v;
  return true;
}

bool Expect(const std::string& s, size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

std::string Pad(int v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  return buf;
}

}  // namespace

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    // Gregorian rule: 1900 has 28 February days, 2000 has 29. Other months index the table, so
    // month must be 1 to 12.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

CivilTime ToCivil(Ticks t) {
  CivilTime c;
  int64_t days = t / kTicksPerDay;
  int64_t rest = t % kTicksPerDay;
  // Moves a negative remainder into the previous day, so times before the epoch still give hours
  // from 0 to 23.
  if (rest < 0) {
    rest += kTicksPerDay;
    --days;
  }
  CivilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(rest / kTicksPerHour);
  c.minute = static_cast<int>(rest / kTicksPerMinute % 60);
  c.second = static_cast<int>(rest / kTicksPerSecond % 60);
  c.fraction = static_cast<int>(rest % kTicksPerSecond);
  // Day 0 was a Monday, and (0 + 1) % 7 gives 1; the added 7 keeps the result non-negative for
  // negative day counts.
  c.dayOfWeek = static_cast<int>(((days + 1) % 7 + 7) % 7);
  return c;
}

Ticks FromCivil(int year, int month, int day, int hour, int minute, int second, int fraction) {
  return DaysFromCivil(year, month, day) * kTicksPerDay + hour * kTicksPerHour +
         minute * kTicksPerMinute + second * kTicksPerSecond + fraction;
}

std::string FormatIsoUtc(Ticks utc) {
  CivilTime c = ToCivil(utc);
  std::string s = Pad(c.year, 4) + "-" + Pad(c.month, 2) + "-" + Pad(c.day, 2) + "T" +
                  Pad(c.hour, 2) + ":" + Pad(c.minute, 2) + ":" + Pad(c.second, 2);
  if (utc == kMinTime) return s;
  if (c.fraction != 0) {
    // Trailing zeros are cut: a fraction of 1200000 is written ".12".
    std::string f = Pad(c.fraction, 7);
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return s + "Z";
}

std::optional<Ticks> ParseIsoUtc(const std::string& text) {
  const std::string s = Trim(text);
  size_t p = 0;
  int y, mo, d, h, mi, se;
  if (!ReadDigits(s, p, 4, y) || !Expect(s, p, '-') || !ReadDigits(s, p, 2, mo) ||
      !Expect(s, p, '-') || !ReadDigits(s, p, 2, d) || !Expect(s, p, 'T') ||
      !ReadDigits(s, p, 2, h) || !Expect(s, p, ':') || !ReadDigits(s, p, 2, mi) ||
      !Expect(s, p, ':') || !ReadDigits(s, p, 2, se))
    return std::nullopt;
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 ||
      se > 59)
    return std::nullopt;
  int fraction = 0;
  if (Expect(s, p, '.')) {
    int digits = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      // Digits after the seventh are read but dropped, so the value is truncated to 100-ns ticks,
      // not rounded.
      if (digits < 7) fraction = fraction * 10 + (s[p] - '0');
      ++digits;
      ++p;
    }
    if (digits == 0) return std::nullopt;
    // Scales a short fraction up to seven digits: ".5" becomes 5000000, which is half a second.
    for (int i = digits; i < 7; ++i) fraction *= 10;
  }
  Ticks t = FromCivil(y, mo, d, h, mi, se, fraction);
  // No zone, or a final Z, takes the time as UTC; anything else after the seconds must be an
  // offset.
  if (p == s.size() || (s[p] == 'Z' && p + 1 == s.size())) return t;
  if (s[p] == '+' || s[p] == '-') {
    int sign = s[p] == '+' ? 1 : -1;
    ++p;
    int oh, om;
    if (!ReadDigits(s, p, 2, oh) || !Expect(s, p, ':') || !ReadDigits(s, p, 2, om) ||
        p != s.size() || oh > 14 || om > 59)
      return std::nullopt;
    // Subtracting the offset turns local time into UTC: 10:00+03:00 becomes 07:00.
    t -= sign * (oh * kTicksPerHour + om * kTicksPerMinute);
    // Either side of the calendar: a time that FormatIsoUtc could not write back.
    if (t < kMinTime || t > kLastTick) return std::nullopt;
    return t;
  }
  return std::nullopt;
}

std::string FormatDate(Ticks t) {
  CivilTime c = ToCivil(t);
  return Pad(c.year, 4) + "-" + Pad(c.month, 2) + "-" + Pad(c.day, 2);
}

std::string FormatDateTime(Ticks t) {
  CivilTime c = ToCivil(t);
  return FormatDate(t) + " " + Pad(c.hour, 2) + ":" + Pad(c.minute, 2) + ":" + Pad(c.second, 2);
}

std::string FormatDayMonthTime(Ticks t) {
  CivilTime c = ToCivil(t);
  return Pad(c.day, 2) + "." + Pad(c.month, 2) + " " + Pad(c.hour, 2) + ":" + Pad(c.minute, 2);
}

std::string FormatTurkishDateTime(Ticks t) {
  CivilTime c = ToCivil(t);
  return Pad(c.day, 2) + "." + Pad(c.month, 2) + "." + Pad(c.year, 4) + " " + Pad(c.hour, 2) +
         ":" + Pad(c.minute, 2) + ":" + Pad(c.second, 2);
}

}  // namespace zeva
