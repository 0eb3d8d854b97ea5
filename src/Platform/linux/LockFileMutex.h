#pragma once

// A named mutex as a lock file held with flock(LOCK_EX). The kernel drops the
// lock when the holding process ends, however it ends. To tell that case
// ("abandoned") from an orderly release, the holder writes its pid into the
// file after taking it and empties the file before letting go: whoever takes
// the lock and finds a pid there knows the previous owner died holding it.

#include <optional>
#include <string>

#include "Platform/Platform.h"
#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {

struct LockFile {
  UniqueFd fd;
  bool writable = false;  // false: opened read-only (another user's file); no pid record
};

// Opens the lock file, creating it (mode 0600) when `create` is set and it is
// missing. Never follows a link and refuses anything but a regular file
// (EBADF). Returns 0 or errno.
int OpenLockFile(const std::string& hostPath, bool create, LockFile& out);

// One handle of the mutex. Like a Windows mutex handle it is owned by the
// thread that waits on it; a thread that waits again while holding it just
// counts, and as many Release calls give it up. Not for concurrent use from
// several threads: each opens its own handle, and handles exclude each other.
class LockFileMutex : public NamedMutex {
 public:
  LockFileMutex(LockFile file, std::string name);
  ~LockFileMutex() override;

  // timeoutMs < 0 waits without limit; 0 tests once.
  WaitResult Wait(int timeoutMs) override;
  // Releasing a mutex that is not held does nothing.
  void Release() override;

  // Takes the mutex when nobody holds it at this instant.
  std::optional<WaitResult> TryTake();

 private:
  WaitResult TakeOver();

  LockFile file_;
  std::string name_;
  int depth_ = 0;
};

}  // namespace zeva::platform::linux_impl
