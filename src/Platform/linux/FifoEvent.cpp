#include "Platform/linux/FifoEvent.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/linux/SystemErrors.h"
#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {
namespace {

class FifoListener : public EventListener {
 public:
  explicit FifoListener(UniqueFd fd) : fd_(std::move(fd)) {}

  // With no writer attached the FIFO reads as end of file: not set.
  bool TryTake() override {
    bool taken = false;
    char buffer[256];
    for (;;) {
      ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
      if (got > 0) {
        taken = true;
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      return taken;
    }
  }

 private:
  UniqueFd fd_;
};

bool IsFifo(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// One byte into the FIFO. The listener may close between our open and the
// write; the resulting SIGPIPE is kept from ending the process.
bool WriteSignalByte(int fd) {
  sigset_t pipeOnly, previousMask;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previousMask);

  char one = 1;
  ssize_t written;
  do {
    written = ::write(fd, &one, 1);
  } while (written < 0 && errno == EINTR);
  // A full FIFO holds unread signals already: the event is set.
  bool set = written == 1 || (written < 0 && errno == EAGAIN);
  if (written < 0 && errno == EPIPE && !wasPending) {
    struct timespec noWait {
      0, 0
    };
    while (sigtimedwait(&pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  return set;
}

}  // namespace

std::unique_ptr<EventListener> ListenOnFifo(const std::string& hostPath, const std::string& name) {
  const bool made = ::mkfifo(hostPath.c_str(), 0600) == 0;
  if (!made && errno != EEXIST) ThrowErrno(errno, FileOp::kOther, name);
  UniqueFd fd(::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) ThrowErrno(errno, FileOp::kOther, name);
  if (!IsFifo(fd.get())) ThrowErrno(EBADF, FileOp::kOther, name);
  // Set on the FIFO we opened, past the umask: every local user may set the event.
  if (made && ::fchmod(fd.get(), 0666) != 0) ThrowErrno(errno, FileOp::kOther, name);
  return std::make_unique<FifoListener>(std::move(fd));
}

bool SignalFifo(const std::string& hostPath) {
  // ENXIO: a FIFO nobody reads. ENOENT, EACCES, ELOOP: no event for us.
  UniqueFd fd(::open(hostPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid() || !IsFifo(fd.get())) return false;
  return WriteSignalByte(fd.get());
}

}  // namespace zeva::platform::linux_impl
