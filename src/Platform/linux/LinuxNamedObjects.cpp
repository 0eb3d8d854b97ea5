#include "Platform/linux/LinuxNamedObjects.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

#include <cerrno>

#include "Platform/linux/FifoEvent.h"
#include "Platform/linux/LockFileMutex.h"
#include "Platform/linux/SystemErrors.h"

namespace zeva::platform::linux_impl {
namespace {

// MutexExists holds a shared lock for an instant. A creator that meets one
// tries again for this long before it believes another owner is there.
constexpr int kProbeRetries = 10;
constexpr long kProbeRetryNs = 5'000'000;

std::unique_ptr<LockFileMutex> OpenLockFileMutex(const ObjectFolders& folders,
                                                 const std::string& name) {
  std::string path = folders.PathOf(ParseObjectName(name), true);
  LockFile file;
  if (int err = OpenLockFile(path, true, file)) ThrowErrno(err, FileOp::kOther, name);
  return std::make_unique<LockFileMutex>(std::move(file), name);
}

}  // namespace

LinuxNamedObjects::LinuxNamedObjects(std::string base) : folders_(std::move(base)) {}

std::unique_ptr<NamedMutex> LinuxNamedObjects::OpenMutex(const std::string& name) {
  return OpenLockFileMutex(folders_, name);
}

std::unique_ptr<NamedMutex> LinuxNamedObjects::CreateOwnedMutex(const std::string& name,
                                                                bool& existed) {
  auto mutex = OpenLockFileMutex(folders_, name);
  for (int attempt = 0; attempt < kProbeRetries; ++attempt) {
    if (mutex->TryTake()) {
      existed = false;
      return mutex;
    }
    struct timespec pause {
      0, kProbeRetryNs
    };
    ::nanosleep(&pause, nullptr);
  }
  existed = true;
  return nullptr;
}

bool LinuxNamedObjects::MutexExists(const std::string& name) {
  const ObjectName parsed = ParseObjectName(name);
  std::string path;
  try {
    path = folders_.PathOf(parsed, false);
  } catch (const ZevaError& error) {
    // An untrusted folder: there may be such a mutex, but it is not ours to open.
    if (error.code() == winerr::kAccessDenied) return true;
    throw;
  }
  LockFile file;
  int err = OpenLockFile(path, false, file);
  if (err == EACCES || err == EPERM) return true;  // there, but not ours to open
  if (err != 0) return false;
  // A shared lock, so that two probes at the same instant never see each other.
  if (::flock(file.fd.get(), LOCK_SH | LOCK_NB) == 0) {
    ::flock(file.fd.get(), LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

std::unique_ptr<EventListener> LinuxNamedObjects::CreateEvent(const std::string& name) {
  return ListenOnFifo(folders_.PathOf(ParseObjectName(name), true), name);
}

bool LinuxNamedObjects::SetEvent(const std::string& name) {
  const ObjectName parsed = ParseObjectName(name);
  try {
    return SignalFifo(folders_.PathOf(parsed, false));
  } catch (const ZevaError&) {
    return false;  // no event we may trust
  }
}

}  // namespace zeva::platform::linux_impl
