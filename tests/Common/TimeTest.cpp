/*
 * Tests the Common/Time.h conversions between Ticks, calendar fields and text. FromCivil builds
 * Ticks from a year, month and day plus an optional hour, minute, second and tick fraction.
 * ToCivil splits Ticks back into those fields and adds the weekday. FormatIsoUtc and ParseIsoUtc
 * write and read the stored ISO form, and the display formatters pad each field. The tests compare
 * against fixed tables, round-trip values through both directions, and walk every day from 1900
 * through 2100.
 */
#include <gtest/gtest.h>

#include "Common/Time.h"

namespace zeva {
namespace {

struct FormatCase {
  Ticks utc;
  const char* text;
};

TEST(IsoUtc, FormatsTheStoredForm) {
  // The fraction is written with up to seven digits, and trailing zeros are cut. So 5000000 ticks
  // gives ".5", 10 ticks gives ".000001", and a zero fraction writes nothing. In this table,
  // kMinTime is the only value written without "Z".
  const FormatCase cases[] = {
      {kMinTime, "0001-01-01T00:00:00"},  // "never" has no zone
      {FromCivil(2026, 12, 16, 7, 58, 10), "2026-12-16T07:58:10Z"},
      {FromCivil(2026, 12, 16, 7, 58, 10, 1234567), "2026-12-16T07:58:10.1234567Z"},
      {FromCivil(2026, 12, 16, 7, 58, 10, 5000000), "2026-12-16T07:58:10.5Z"},
      {FromCivil(2026, 12, 16, 7, 58, 10, 10), "2026-12-16T07:58:10.000001Z"},
      {FromCivil(2024, 2, 29, 23, 59, 59, 9999999), "2024-02-29T23:59:59.9999999Z"},
      {FromCivil(9999, 12, 31, 23, 59, 59), "9999-12-31T23:59:59Z"},
      {1, "0001-01-01T00:00:00.0000001Z"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(FormatIsoUtc(c.utc), c.text);
}

struct ParseCase {
  const char* text;
  std::optional<Ticks> utc;
};

TEST(IsoUtc, ParsesZonesOffsetsAndRefusesMalformedText) {
  // t is the reference instant. Every row that parses to t is the same moment spelled another way.
  const Ticks t = FromCivil(2026, 12, 16, 7, 58, 10);
  // An offset is subtracted to reach UTC: 10:58:10+03:00 minus 3 h is 07:58:10, and 06:28:10-01:30
  // plus 1 h 30 is also 07:58:10. Digits past the seventh are truncated, not rounded, so
  // .123456789 gives 1234567 ticks. Fields have a fixed width, "T" is required, and whitespace
  // around the text is trimmed. The result must lie within kMinTime and the last tick: 23:00-00:59
  // lands on 23:59 and is accepted, while one hour before year 1 is refused.
  const ParseCase cases[] = {
      {"2026-12-16T07:58:10Z", t},
      {"  2026-12-16T07:58:10Z\r\n", t},
      {"2026-12-16T07:58:10", t},  // no zone: UTC
      {"2026-12-16T10:58:10+03:00", t},
      {"2026-12-16T06:28:10-01:30", t},
      {"2026-12-16T07:58:10.1234567Z", t + 1234567},
      {"2026-12-16T07:58:10.5Z", t + 5000000},
      {"2026-12-16T07:58:10.123456789Z", t + 1234567},  // beyond 100 ns dropped
      {"0001-01-01T00:00:00", kMinTime},
      {"2024-02-29T00:00:00Z", FromCivil(2024, 2, 29)},
      {"2000-02-29T00:00:00Z", FromCivil(2000, 2, 29)},
      {"2026-02-29T00:00:00Z", std::nullopt},
      {"1900-02-29T00:00:00Z", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-00-01T00:00:00Z", std::nullopt},
      {"2026-04-31T00:00:00Z", std::nullopt},
      {"2026-12-16T24:00:00Z", std::nullopt},
      {"2026-12-16T07:60:00Z", std::nullopt},
      {"2026-12-16T07:58:60Z", std::nullopt},
      {"0000-12-31T00:00:00Z", std::nullopt},
      {"2026-1-16T07:58:10Z", std::nullopt},
      {"2026-12-16 07:58:10Z", std::nullopt},
      {"2026-12-16T07:58:10.Z", std::nullopt},
      {"2026-12-16T07:58:10ZZ", std::nullopt},
      {"2026-12-16T07:58:10+3:00", std::nullopt},
      {"2026-12-16T07:58:10+03:00x", std::nullopt},
      {"0001-01-01T00:00:00+01:00", std::nullopt},  // before the minimum time
      {"9999-12-31T23:00:00-00:59", FromCivil(9999, 12, 31, 23, 59)},
      {"9999-12-31T23:59:59.9999999-00:01", std::nullopt},  // after the last tick
      {"9999-12-31T20:00:00-14:00", std::nullopt},
      {"", std::nullopt},
      {"yarın", std::nullopt},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(ParseIsoUtc(c.text), c.utc) << c.text;
}

TEST(IsoUtc, RoundTripsEveryFormattedValue) {
  const Ticks values[] = {kMinTime,
                          1,
                          FromCivil(1999, 12, 31, 23, 59, 59, 9999999),
                          FromCivil(2000, 2, 29, 12),
                          FromCivil(2026, 1, 15, 10, 0, 0, 1000),
                          FromCivil(9999, 12, 31, 23, 59, 59, 9999999)};
  // Formatting and then parsing returns each value exactly, including the last fraction tick and
  // kMinTime written without a zone.
  for (Ticks v : values) EXPECT_EQ(ParseIsoUtc(FormatIsoUtc(v)), v) << FormatIsoUtc(v);
}

// Walks day by day across four centuries around the 1900 (not leap), 2000
// (leap) and 2100 (not leap) rules: every date survives the round trip, days
// follow each other by exactly one day and the weekday advances by one.
TEST(Civil, RoundTripsEveryDayAcrossLeapYearRules) {
  // Starts on the day before the loop's first date, so the very first iteration already checks a
  // one-day step.
  Ticks previous = FromCivil(1899, 12, 31);
  int previousWeekday = ToCivil(previous).dayOfWeek;
  int leapDays = 0;
  for (int year = 1900; year <= 2100; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= DaysInMonth(year, month); ++day) {
        // A fixed time of day and fraction on each date checks that ToCivil splits the whole tick
        // count, not only the date.
        const Ticks t = FromCivil(year, month, day, 13, 14, 15, 1234567);
        const CivilTime c = ToCivil(t);
        ASSERT_EQ(c.year, year);
        ASSERT_EQ(c.month, month);
        ASSERT_EQ(c.day, day);
        ASSERT_EQ(c.hour, 13);
        ASSERT_EQ(c.minute, 14);
        ASSERT_EQ(c.second, 15);
        ASSERT_EQ(c.fraction, 1234567);
        const Ticks midnight = FromCivil(year, month, day);
        // Each midnight must be exactly kTicksPerDay after the one before it. This catches any
        // date mapped twice or skipped.
        ASSERT_EQ(midnight - previous, kTicksPerDay) << year << "-" << month << "-" << day;
        // The modulo wraps Saturday (6) round to Sunday (0).
        ASSERT_EQ(c.dayOfWeek, (previousWeekday + 1) % 7);
        previous = midnight;
        previousWeekday = c.dayOfWeek;
        if (month == 2 && day == 29) ++leapDays;
      }
    }
  }
  // 1904..2096 every fourth year except 1900 and 2100: 49 leap days.
  EXPECT_EQ(leapDays, 49);
}

struct WeekdayCase {
  int year, month, day;
  int dayOfWeek;  // Sunday = 0
};

TEST(Civil, KnownWeekdays) {
  const WeekdayCase cases[] = {
      {1, 1, 1, 1},       {2000, 1, 1, 6},  {2000, 2, 29, 2}, {2024, 2, 29, 4},
      {2026, 1, 15, 4},   {2026, 1, 18, 0}, {1970, 1, 1, 4},  {9999, 12, 31, 5},
  };
  for (const WeekdayCase& c : cases)
    EXPECT_EQ(ToCivil(FromCivil(c.year, c.month, c.day)).dayOfWeek, c.dayOfWeek)
        << c.year << "-" << c.month << "-" << c.day;
  // The Unix epoch constant must equal the tick value of 1970-01-01, which the table above gives
  // as a Thursday (4).
  EXPECT_EQ(FromCivil(1970, 1, 1), kUnixEpochTicks);
}

TEST(Civil, DaysInFebruaryFollowTheGregorianRule) {
  // Years divisible by 100 but not by 400 are not leap years, so 1900 and 2100 get 28 days while
  // 2000 gets 29.
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2100, 2), 28);
  EXPECT_EQ(DaysInMonth(2026, 4), 30);
  EXPECT_EQ(DaysInMonth(2026, 12), 31);
}

TEST(Civil, DisplayFormatsPadEveryField) {
  // A fraction of 9999999 is just under one second. The expected texts show it is dropped, not
  // rounded up to 07:08:10.
  const Ticks t = FromCivil(2026, 3, 5, 7, 8, 9, 9999999);
  EXPECT_EQ(FormatDate(t), "2026-03-05");
  EXPECT_EQ(FormatDateTime(t), "2026-03-05 07:08:09");
  // Day and month are separated by a dot, with no year and no seconds.
  EXPECT_EQ(FormatDayMonthTime(t), "05.03 07:08");
  EXPECT_EQ(FormatTurkishDateTime(t), "05.03.2026 07:08:09");
}

}  // namespace
}  // namespace zeva
