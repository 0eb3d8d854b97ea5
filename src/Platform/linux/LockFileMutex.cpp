/*
 * Implements the lock-file mutex. OpenLockFile opens or creates the file and hands its descriptor
 * to LockFileMutex, whose Wait polls TryTake until flock succeeds or the deadline passes. TakeOver
 * judges abandonment by whether the file still holds bytes, then writes this process's pid when
 * the handle is writable. Release empties the file before unlocking, so after an orderly release
 * the next taker finds it empty. depth_ counts nested holds of one handle.
 */
#include "Platform/linux/LockFileMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Platform/linux/FileIo.h"
#include "Platform/linux/SystemErrors.h"

namespace zeva::platform::linux_impl {
namespace {

constexpr int kPollMs = 10;
constexpr int kOpenAttempts = 8;

int64_t MonotonicMs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Monotonic milliseconds, so a change of the wall clock neither shortens nor stretches a wait.
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void SleepMs(int64_t ms) {
  struct timespec remaining {
    static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000
  };
  // nanosleep writes what is left back into the same struct, so an interrupted sleep resumes with
  // the remainder instead of restarting.
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

int Adopt(int fd, bool writable, LockFile& out) {
  struct stat st {};
  // A name that turns out to be a folder, FIFO or device is closed and reported as EBADF, so a
  // LockFile only ever holds a regular file.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return EBADF;
  }
  out.fd = UniqueFd(fd);
  out.writable = writable;
  return 0;
}

}  // namespace

int OpenLockFile(const std::string& hostPath, bool create, LockFile& out) {
  const char* path = hostPath.c_str();
  // Retries because the file can vanish between the failed open and the create, or appear before
  // O_EXCL (EEXIST). After 8 such races it gives EBUSY.
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    // Opening an existing file without O_CREAT also works in sticky folders
    // guarded by fs.protected_regular, where O_CREAT on another user's file fails.
    int fd = ::open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) return Adopt(fd, true, out);
    if (errno == EACCES) {
      // Another user's file: this handle can still take the lock but can record no pid.
      fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd >= 0) return Adopt(fd, false, out);
    }
    if (errno != ENOENT || !create) return errno;
    fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      // Only the owner (and root) may open it and so hold it, whatever the umask.
      if (::fchmod(fd, 0600) != 0) {
        int err = errno;
        ::close(fd);
        return err;
      }
      return Adopt(fd, true, out);
    }
    if (errno != EEXIST) return errno;
  }
  return EBUSY;
}

LockFileMutex::LockFileMutex(LockFile file, std::string name)
    : file_(std::move(file)), name_(std::move(name)) {}

LockFileMutex::~LockFileMutex() {
  if (depth_ > 0) {
    // Forcing the depth to 1 lets the single Release drop every nested hold at once.
    depth_ = 1;
    Release();
  }
}

NamedMutex::WaitResult LockFileMutex::Wait(int timeoutMs) {
  if (depth_ > 0) {
    ++depth_;
    return WaitResult::kAcquired;
  }
  // Example: with timeoutMs 50 each round sleeps min(10, left) until 50 ms have passed. With a
  // negative timeout the deadline is ignored and each round sleeps 10 ms.
  int64_t deadline = MonotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    if (auto result = TryTake()) return *result;
    int64_t left = deadline - MonotonicMs();
    if (timeoutMs >= 0 && left <= 0) return WaitResult::kTimeout;
    SleepMs(timeoutMs < 0 ? kPollMs : std::min<int64_t>(kPollMs, left));
  }
}

std::optional<NamedMutex::WaitResult> LockFileMutex::TryTake() {
  if (depth_ > 0) {
    ++depth_;
    return WaitResult::kAcquired;
  }
  int err = LockExclusiveNow(file_.fd.get());
  if (err == 0) return TakeOver();
  if (err == EWOULDBLOCK) return std::nullopt;
  ThrowErrno(err, FileOp::kLock, name_);
}

NamedMutex::WaitResult LockFileMutex::TakeOver() {
  char previous[32];
  ssize_t length = ::pread(file_.fd.get(), previous, sizeof previous, 0);
  // Any leftover byte means the last holder never emptied the file. A failed read (-1) counts as
  // not abandoned.
  bool abandoned = length > 0;
  if (file_.writable) {
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(file_.fd.get(), 0) == 0) {
      [[maybe_unused]] ssize_t written = ::pwrite(file_.fd.get(), pid.data(), pid.size(), 0);
    }
  }
  depth_ = 1;
  return abandoned ? WaitResult::kAbandoned : WaitResult::kAcquired;
}

void LockFileMutex::Release() {
  // Only the outermost Release unlocks: after two Waits, one Release leaves depth 1 and the lock
  // held.
  if (depth_ == 0 || --depth_ > 0) return;
  if (file_.writable) {
    [[maybe_unused]] int truncated = ::ftruncate(file_.fd.get(), 0);
  }
  ::flock(file_.fd.get(), LOCK_UN);
}

}  // namespace zeva::platform::linux_impl
