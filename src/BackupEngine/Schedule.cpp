#include "BackupEngine/BackupEngine.h"
#include "Platform/Platform.h"

namespace zeva::BackupEngine {
namespace {

Ticks LocalDate(Ticks local) {
  const CivilTime c = ToCivil(local);
  return FromCivil(c.year, c.month, c.day);
}

Ticks TimeOfDayTicks(int hour, int minute) { return hour * kTicksPerHour + minute * kTicksPerMinute; }

}  // namespace

// Schedule state is the job's status alone (the last attempt, stamped when a
// run is recorded), so a restart of the service loses nothing. Daily and
// weekly slots are local wall-clock times and move with the zone and its
// daylight saving rules.
bool IsDue(const BackupJob& job, const JobStatus* status, Ticks nowUtc) {
  if (!job.Enabled) return false;
  const bool neverRun = status == nullptr || status->LastAttemptUtc == kMinTime;
  if (neverRun && job.ScheduleMode == ScheduleMode::Interval) return true;
  if (job.ScheduleMode == ScheduleMode::Interval) {
    // Whole ticks compare exactly what minutes with fractions would.
    return nowUtc - status->LastAttemptUtc >= int64_t{job.IntervalMinutes} * kTicksPerMinute;
  }

  int hour = 0, minute = 0;
  if (!ParseTimeOfDay(job.TimeOfDay, hour, minute)) return false;
  platform::TimeZone& zone = platform::Env::Current().Zone();
  const Ticks now = zone.ToLocal(nowUtc);
  const int today = ToCivil(now).dayOfWeek;
  const int weekDay = static_cast<int>(job.WeekDay);

  if (neverRun) {
    if (job.ScheduleMode == ScheduleMode::Weekly && weekDay != today) return false;
    return now - LocalDate(now) >= TimeOfDayTicks(hour, minute);
  }

  Ticks slot = LocalDate(now) + TimeOfDayTicks(hour, minute);
  if (job.ScheduleMode == ScheduleMode::Weekly) slot -= ((today - weekDay + 7) % 7) * kTicksPerDay;
  return now >= slot && zone.ToLocal(status->LastAttemptUtc) < slot;
}

}  // namespace zeva::BackupEngine
