/*
 * Tests the Linux clock classes. LinuxTimeZone::ToLocal turns UTC ticks into local ticks using the
 * rules of the zone named in TZ, including daylight-saving changes. LinuxClock::UtcNow counts
 * ticks from kUnixEpochTicks. ZoneOverride keeps TZ changes from outliving the test. The results
 * are compared through FormatIsoUtc, so a failure prints readable times.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

#include "Platform/linux/LinuxClock.h"

namespace zeva::platform::linux_impl {
namespace {

// Sets TZ for one test and puts the previous value back.
class ZoneOverride {
 public:
  ZoneOverride() {
    if (const char* tz = ::getenv("TZ")) previous_ = tz;
  }
  // tzset after restoring makes later time calls in the process see the old zone again.
  ~ZoneOverride() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  // The cases switch zones through Set alone, without tzset, so ToLocal is expected to pick up TZ
  // on each call.
  void Set(const char* zone) { ::setenv("TZ", zone, 1); }

 private:
  std::optional<std::string> previous_;
};

// In the Berlin cases, 00:59:59 UTC is +1 and 01:00 UTC is +2. In October, 00:30 UTC (+2) and
// 01:30 UTC (+1) both give local 02:30. For New York, kMinTime maps to itself instead of going
// below it.
TEST(LinuxTimeZone, FollowsTheZoneAndItsDaylightSavingRules) {
  struct Case {
    const char* zone;
    Ticks utc;
    Ticks local;
  } cases[] = {
      // Berlin switches to summer time on 2024-03-31 at 01:00 UTC and back on 2024-10-27 at 01:00
      // UTC.
      {"Europe/Berlin", FromCivil(2024, 3, 31, 0, 59, 59), FromCivil(2024, 3, 31, 1, 59, 59)},
      {"Europe/Berlin", FromCivil(2024, 3, 31, 1, 0, 0), FromCivil(2024, 3, 31, 3, 0, 0)},
      {"Europe/Berlin", FromCivil(2024, 10, 27, 0, 30, 0), FromCivil(2024, 10, 27, 2, 30, 0)},
      {"Europe/Berlin", FromCivil(2024, 10, 27, 1, 30, 0), FromCivil(2024, 10, 27, 2, 30, 0)},
      {"Europe/Berlin", FromCivil(2026, 12, 16, 7, 58, 10, 1234567),
       FromCivil(2026, 12, 16, 8, 58, 10, 1234567)},
      // Istanbul keeps +03:00 all year.
      {"Europe/Istanbul", FromCivil(2024, 1, 15, 12, 0, 0), FromCivil(2024, 1, 15, 15, 0, 0)},
      {"Europe/Istanbul", FromCivil(2024, 7, 15, 12, 0, 0), FromCivil(2024, 7, 15, 15, 0, 0)},
      {"Europe/Istanbul", FromCivil(2024, 12, 31, 22, 30, 0), FromCivil(2025, 1, 1, 1, 30, 0)},
      {"UTC", FromCivil(2024, 7, 15, 12, 0, 0), FromCivil(2024, 7, 15, 12, 0, 0)},
      // West of Greenwich the minimum time cannot go earlier.
      {"America/New_York", kMinTime, kMinTime},
  };
  ZoneOverride zone;
  LinuxTimeZone timeZone;
  for (const auto& c : cases) {
    zone.Set(c.zone);
    EXPECT_EQ(FormatIsoUtc(timeZone.ToLocal(c.utc)), FormatIsoUtc(c.local))
        << c.zone << " " << FormatIsoUtc(c.utc);
  }
}

TEST(LinuxClock, UtcNowCountsFromTheUnixEpochInTicks) {
  LinuxClock clock;
  // time() drops the fraction, so the bounds are the whole second before the call and one second
  // after the later reading.
  Ticks before = kUnixEpochTicks + static_cast<Ticks>(::time(nullptr)) * kTicksPerSecond;
  Ticks now = clock.UtcNow();
  Ticks after = kUnixEpochTicks + static_cast<Ticks>(::time(nullptr) + 1) * kTicksPerSecond;
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace zeva::platform::linux_impl
