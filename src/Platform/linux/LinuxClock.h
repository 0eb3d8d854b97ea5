#pragma once

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

class LinuxClock : public Clock {
 public:
  Ticks UtcNow() override;
  // Sleeps the whole time even when signals interrupt; negative values do not sleep.
  void SleepMs(int milliseconds) override;
};

// The zone is the process's TZ environment value (else /etc/localtime), read
// again at every call so a changed TZ takes effect at once.
class LinuxTimeZone : public TimeZone {
 public:
  // Results are kept within 0001-01-01 .. 9999-12-31 as Windows does.
  Ticks ToLocal(Ticks utc) override;
};

}  // namespace zeva::platform::linux_impl
