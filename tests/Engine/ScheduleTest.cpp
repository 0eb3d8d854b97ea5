/*
 * Table test for BackupEngine::IsDue. Each case builds a job with a schedule mode, time of day,
 * weekday, interval and enabled flag, plus an optional status carrying the last attempt, and asks
 * whether a run is due at a UTC instant. The fake environment's zone turns UTC instants into
 * wall-clock time. It uses either a fixed UTC+03:00 offset or a per-case rule, so slots are
 * matched in local time while stored times stay UTC.
 */
#include <gtest/gtest.h>

#include <functional>

#include "BackupEngine/BackupEngine.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva {
namespace {

// Three hours in ticks; this fixed offset is installed whenever a case brings no zone rule of its
// own.
constexpr Ticks kIstanbul = 3 * kTicksPerHour;

// UTC instant of a wall-clock time in the fixed UTC+03:00 zone of the fake.
Ticks Local(int y, int mo, int d, int h, int mi, int s = 0) {
  // For example, Local(2026, 1, 14, 2, 0) is 2026-01-13 23:00 UTC.
  return FromCivil(y, mo, d, h, mi, s) - kIstanbul;
}

// A zone with daylight saving: UTC+02:00 until 2026-03-29 01:00 UTC, then
// UTC+03:00 (local 03:00 becomes 04:00 that night).
Ticks SpringForward(Ticks utc) {
  // Example: 2026-03-29 00:59 UTC reads as 02:59 local, and a minute later reads as 04:00, so no
  // local time from 03:00 to 04:00 exists that night.
  return utc + (utc < FromCivil(2026, 3, 29, 1, 0) ? 2 : 3) * kTicksPerHour;
}

// The defaults describe an enabled daily job at 02:00 with a status whose last attempt is
// kMinTime, that is, never run. An empty zone means the fixed Istanbul offset.
struct DueCase {
  const char* what;
  ScheduleMode mode = ScheduleMode::Daily;
  const char* time = "02:00";
  DayOfWeek day = DayOfWeek::Sunday;
  int interval = 60;
  bool enabled = true;
  bool hasStatus = true;
  Ticks lastUtc = kMinTime;
  Ticks nowUtc = 0;
  bool due = false;
  std::function<Ticks(Ticks)> zone = {};
};

// 2026-01-14 is a Wednesday, 2026-01-11 the Sunday before it.
const Ticks kEnd = Local(2026, 1, 14, 9, 0);  // end of the last interval run

// Interval jobs are due once the whole interval has passed since the last attempt, boundary
// included; they ignore the time text and wait while the clock reads earlier than the last
// attempt. Daily jobs look at today's local slot, which must have passed and be later than the
// last attempt, so days of misses give one due answer. Weekly jobs use the latest occurrence of
// their weekday up to today, even if its time is still ahead. Time texts not in exact HH:MM range
// are never due there.
const DueCase kCases[] = {
    {.what = "disabled interval never run", .mode = ScheduleMode::Interval, .enabled = false,
     .hasStatus = false, .nowUtc = kEnd, .due = false},
    {.what = "disabled daily past its slot", .enabled = false,
     .lastUtc = Local(2026, 1, 13, 2, 5), .nowUtc = Local(2026, 1, 14, 10, 0), .due = false},

    {.what = "interval without status", .mode = ScheduleMode::Interval, .hasStatus = false,
     .nowUtc = kEnd, .due = true},
    {.what = "interval never run", .mode = ScheduleMode::Interval, .nowUtc = kEnd, .due = true},
    {.what = "interval 59 minutes", .mode = ScheduleMode::Interval, .lastUtc = kEnd,
     .nowUtc = kEnd + 59 * kTicksPerMinute, .due = false},
    {.what = "interval a tick short of 60", .mode = ScheduleMode::Interval, .lastUtc = kEnd,
     .nowUtc = kEnd + 60 * kTicksPerMinute - 1, .due = false},
    {.what = "interval 60 minutes", .mode = ScheduleMode::Interval, .lastUtc = kEnd,
     .nowUtc = kEnd + 60 * kTicksPerMinute, .due = true},
    {.what = "interval of a year", .mode = ScheduleMode::Interval, .interval = 525600,
     .lastUtc = kEnd, .nowUtc = kEnd + 364 * kTicksPerDay, .due = false},
    {.what = "interval ignores a malformed time", .mode = ScheduleMode::Interval, .time = "x",
     .lastUtc = kEnd, .nowUtc = kEnd + 2 * kTicksPerHour, .due = true},
    {.what = "interval, clock set back", .mode = ScheduleMode::Interval, .lastUtc = kEnd,
     .nowUtc = kEnd - 3 * kTicksPerHour, .due = false},
    {.what = "interval, clock set back, passed again", .mode = ScheduleMode::Interval,
     .lastUtc = kEnd, .nowUtc = kEnd + 60 * kTicksPerMinute, .due = true},

    {.what = "daily never run, created at 14:00 for 02:00", .hasStatus = false,
     .nowUtc = Local(2026, 1, 14, 14, 0), .due = true},
    {.what = "daily never run, 01:59", .nowUtc = Local(2026, 1, 14, 1, 59), .due = false},
    {.what = "daily never run, 02:00 sharp", .nowUtc = Local(2026, 1, 14, 2, 0), .due = true},
    {.what = "daily never run, malformed time", .time = "2:00", .hasStatus = false,
     .nowUtc = Local(2026, 1, 14, 14, 0), .due = false},
    {.what = "daily ran 02:05 today", .lastUtc = Local(2026, 1, 14, 2, 5),
     .nowUtc = Local(2026, 1, 14, 23, 59), .due = false},
    {.what = "daily ran 02:05, next day 01:59", .lastUtc = Local(2026, 1, 14, 2, 5),
     .nowUtc = Local(2026, 1, 15, 1, 59), .due = false},
    {.what = "daily ran 02:05, next day 02:00", .lastUtc = Local(2026, 1, 14, 2, 5),
     .nowUtc = Local(2026, 1, 15, 2, 0), .due = true},
    {.what = "daily ran yesterday, service starts 10:00", .lastUtc = Local(2026, 1, 13, 2, 5),
     .nowUtc = Local(2026, 1, 14, 10, 0), .due = true},
    {.what = "daily ran by hand after today's slot", .lastUtc = Local(2026, 1, 14, 8, 0),
     .nowUtc = Local(2026, 1, 14, 10, 0), .due = false},
    {.what = "daily missed for days: one run", .lastUtc = Local(2026, 1, 9, 2, 5),
     .nowUtc = Local(2026, 1, 14, 10, 0), .due = true},
    {.what = "daily malformed time", .time = "24:00", .lastUtc = Local(2026, 1, 9, 2, 5),
     .nowUtc = Local(2026, 1, 14, 10, 0), .due = false},
    {.what = "daily, clock set back before the last run",
     .lastUtc = Local(2026, 1, 14, 2, 5), .nowUtc = Local(2026, 1, 13, 3, 0), .due = false},
    {.what = "daily, set-back clock reaches the next slot",
     .lastUtc = Local(2026, 1, 14, 2, 5), .nowUtc = Local(2026, 1, 15, 2, 0), .due = true},
    // The slot is local: 23:30 UTC on the 14th is 02:30 on the 15th in Istanbul.
    {.what = "daily slot in local time", .lastUtc = FromCivil(2026, 1, 14, 10, 0),
     .nowUtc = FromCivil(2026, 1, 14, 23, 30), .due = true},
    {.what = "daily slot in local time, UTC zone", .lastUtc = FromCivil(2026, 1, 14, 10, 0),
     .nowUtc = FromCivil(2026, 1, 14, 23, 30), .due = false,
     .zone = [](Ticks utc) { return utc; }},

    {.what = "weekly Sunday never run, asked Wednesday", .mode = ScheduleMode::Weekly,
     .hasStatus = false, .nowUtc = Local(2026, 1, 14, 14, 0), .due = false},
    {.what = "weekly Sunday never run, Sunday 01:59", .mode = ScheduleMode::Weekly,
     .nowUtc = Local(2026, 1, 11, 1, 59), .due = false},
    {.what = "weekly Sunday never run, Sunday 02:00", .mode = ScheduleMode::Weekly,
     .nowUtc = Local(2026, 1, 11, 2, 0), .due = true},
    {.what = "weekly Sunday, last before Sunday's slot, asked Wednesday",
     .mode = ScheduleMode::Weekly, .lastUtc = Local(2026, 1, 10, 12, 0),
     .nowUtc = Local(2026, 1, 14, 12, 0), .due = true},
    {.what = "weekly Sunday, ran on Sunday, asked Wednesday", .mode = ScheduleMode::Weekly,
     .lastUtc = Local(2026, 1, 11, 2, 10), .nowUtc = Local(2026, 1, 14, 12, 0), .due = false},
    {.what = "weekly Wednesday before its time, last week's slot missed",
     .mode = ScheduleMode::Weekly, .time = "10:00", .day = DayOfWeek::Wednesday,
     .lastUtc = Local(2025, 12, 31, 10, 5), .nowUtc = Local(2026, 1, 14, 9, 59), .due = false},
    {.what = "weekly Wednesday at its time", .mode = ScheduleMode::Weekly, .time = "10:00",
     .day = DayOfWeek::Wednesday, .lastUtc = Local(2026, 1, 7, 10, 5),
     .nowUtc = Local(2026, 1, 14, 10, 0), .due = true},
    // Saturday's slot missed; asked on Sunday the slot is one day back.
    {.what = "weekly Saturday made up on Sunday", .mode = ScheduleMode::Weekly, .time = "22:00",
     .day = DayOfWeek::Saturday, .lastUtc = Local(2026, 1, 9, 12, 0),
     .nowUtc = Local(2026, 1, 11, 1, 0), .due = true},
    {.what = "weekly Monday asked on Sunday: six days back", .mode = ScheduleMode::Weekly,
     .day = DayOfWeek::Monday, .lastUtc = Local(2026, 1, 5, 12, 0),
     .nowUtc = Local(2026, 1, 11, 1, 0), .due = false},
    {.what = "weekly malformed time", .mode = ScheduleMode::Weekly, .time = "02:00 ",
     .lastUtc = Local(2025, 12, 1, 0, 0), .nowUtc = Local(2026, 1, 11, 12, 0), .due = false},

    // Daylight saving: each instant is read with its own offset. 03:30 does
    // not exist on the night of the change; the slot is passed at 04:00.
    {.what = "DST: nonexistent slot, 02:59 local", .time = "03:30",
     .lastUtc = FromCivil(2026, 3, 28, 1, 35), .nowUtc = FromCivil(2026, 3, 29, 0, 59),
     .due = false, .zone = SpringForward},
    {.what = "DST: nonexistent slot, 04:00 local", .time = "03:30",
     .lastUtc = FromCivil(2026, 3, 28, 1, 35), .nowUtc = FromCivil(2026, 3, 29, 1, 0),
     .due = true, .zone = SpringForward},
    // 09:00 local is 07:00 UTC before the change and 06:00 UTC after it.
    {.what = "DST: slot moves with the local clock", .time = "09:00",
     .lastUtc = FromCivil(2026, 3, 28, 7, 5), .nowUtc = FromCivil(2026, 3, 29, 6, 0),
     .due = true, .zone = SpringForward},
    {.what = "DST: an hour before the moved slot", .time = "09:00",
     .lastUtc = FromCivil(2026, 3, 28, 7, 5), .nowUtc = FromCivil(2026, 3, 29, 5, 59),
     .due = false, .zone = SpringForward},
};

TEST(IsDue, FollowsTheScheduleRules) {
  platform::fake::FakeEnv env;
  // The scope makes the fake the current environment for the whole test, so IsDue reads its zone.
  platform::Env::Scope scope(env);
  for (const DueCase& c : kCases) {
    // The zone is set for every case, because a rule left by an earlier case would otherwise stay
    // in force.
    if (c.zone)
      env.zone.SetRule(c.zone);
    else
      env.zone.SetOffset(kIstanbul);
    BackupJob job;
    job.ScheduleMode = c.mode;
    job.TimeOfDay = c.time;
    job.WeekDay = c.day;
    job.IntervalMinutes = c.interval;
    job.Enabled = c.enabled;
    // The status carries the job's id so it belongs to this job; with hasStatus false, IsDue gets
    // a null pointer instead.
    JobStatus status;
    status.JobId = job.Id;
    status.LastAttemptUtc = c.lastUtc;
    EXPECT_EQ(BackupEngine::IsDue(job, c.hasStatus ? &status : nullptr, c.nowUtc), c.due)
        << c.what;
  }
}

}  // namespace
}  // namespace zeva
