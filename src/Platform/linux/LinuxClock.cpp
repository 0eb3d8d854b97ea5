#include "Platform/linux/LinuxClock.h"

#include <time.h>

#include <cerrno>
#include <mutex>

namespace zeva::platform::linux_impl {
namespace {

constexpr Ticks kMaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999

// tzset and the zone state of localtime_r are process-wide.
std::mutex g_zoneMutex;

}  // namespace

Ticks LinuxClock::UtcNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return kUnixEpochTicks + static_cast<Ticks>(now.tv_sec) * kTicksPerSecond + now.tv_nsec / 100;
}

void LinuxClock::SleepMs(int milliseconds) {
  if (milliseconds <= 0) return;
  struct timespec remaining {
    milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000
  };
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

Ticks LinuxTimeZone::ToLocal(Ticks utc) {
  Ticks sinceEpoch = utc - kUnixEpochTicks;
  time_t seconds = static_cast<time_t>(sinceEpoch / kTicksPerSecond);
  if (sinceEpoch % kTicksPerSecond < 0) --seconds;  // floor, so the fraction stays positive

  struct tm local {};
  {
    std::lock_guard<std::mutex> lock(g_zoneMutex);
    ::tzset();  // localtime_r alone need not look at TZ again
    if (::localtime_r(&seconds, &local) == nullptr) return utc;
  }
  Ticks result = utc + static_cast<Ticks>(local.tm_gmtoff) * kTicksPerSecond;
  if (result < 0) return 0;
  return result > kMaxTicks ? kMaxTicks : result;
}

}  // namespace zeva::platform::linux_impl
