#include "Platform/linux/ServicePidFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Common/Text.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LinuxFolders.h"
#include "Platform/linux/SystemErrors.h"

namespace zeva::platform::linux_impl {
namespace {

constexpr size_t kRecordWidth = 40;  // "<pid> <state>", blank-padded, "\n"

struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

std::optional<ServiceState> ParseState(const std::string& word) {
  for (ServiceState state :
       {ServiceState::kStopped, ServiceState::kStartPending, ServiceState::kStopPending,
        ServiceState::kRunning, ServiceState::kContinuePending, ServiceState::kPausePending,
        ServiceState::kPaused}) {
    if (word == ToString(state)) return state;
  }
  return std::nullopt;
}

// The process was started with "--service" (any letter case) as an argument:
// a pid reused by an unrelated process is not taken for the service.
bool RunsAsService(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string argument;
  bool first = true;
  while (std::getline(in, argument, '\0')) {
    if (!first && EqualsIgnoreCase(argument, "--service")) return true;
    first = false;
  }
  return false;
}

bool SameFile(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

[[noreturn]] void ThrowAlreadyRunning() {
  throw ZevaError("Hizmetin bir örneği zaten çalışıyor.", service_errors::kAlreadyRunning);
}

}  // namespace

std::string ServicePidFilePath(const std::string& serviceName) {
  const std::string file = serviceName + ".pid";
  if (std::getenv("ProgramData") == nullptr) return "/run/" + file;
  return ToHostPath(LinuxFolders().CommonAppData()) + "/" + file;
}

std::optional<PidFileState> ReadLivePidFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return std::nullopt;
  // Asks without taking: a reader never keeps a starting service out.
  struct flock probe = WholeFile(F_RDLCK);
  if (::fcntl(fd.get(), F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) {
    return std::nullopt;  // nobody holds it: the service that wrote it is gone
  }
  char buffer[kRecordWidth + 1] = {};
  ssize_t size = ::pread(fd.get(), buffer, kRecordWidth, 0);
  if (size <= 0) return PidFileState{0, ServiceState::kStartPending};  // held, not written yet
  std::istringstream record(std::string(buffer, static_cast<size_t>(size)));
  PidFileState result;
  std::string word;
  if (!(record >> result.pid >> word) || result.pid <= 0) {
    return PidFileState{0, ServiceState::kStartPending};
  }
  if (!RunsAsService(result.pid)) return std::nullopt;
  result.state = ParseState(word).value_or(ServiceState::kRunning);
  return result;
}

ServicePidFile ServicePidFile::Claim(const std::string& path) {
  // The previous owner may remove the file between our open and our lock;
  // the lock then sits on a name nobody finds, so the open is repeated.
  for (int attempt = 0; attempt < 10; ++attempt) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) ThrowErrno(errno, FileOp::kOther, path, path);
    struct flock lock = WholeFile(F_WRLCK);
    if (::fcntl(fd.get(), F_OFD_SETLK, &lock) != 0) {
      if (errno == EAGAIN || errno == EACCES) ThrowAlreadyRunning();
      ThrowErrno(errno, FileOp::kLock, path, path);
    }
    if (!SameFile(fd.get(), path)) continue;
    // Readable by every caller whatever umask the service runs under (the
    // unit's is 0077): an unprivileged caller asking whether it runs must get
    // the answer root gets.
    if (::fchmod(fd.get(), 0644) != 0) ThrowErrno(errno, FileOp::kOther, path, path);
    // A stale record of a killed service goes; the new one is written whole.
    if (::ftruncate(fd.get(), 0) != 0) ThrowErrno(errno, FileOp::kOther, path, path);
    ServicePidFile file(path, std::move(fd));
    file.SetState(ServiceState::kStartPending);
    return file;
  }
  ThrowAlreadyRunning();
}

void ServicePidFile::SetState(ServiceState state) {
  std::string record = std::to_string(::getpid()) + " " + ToString(state);
  record.resize(kRecordWidth - 1, ' ');
  record += '\n';
  // One write of the whole record at offset 0: readers see the old or the
  // new record, and the length never changes after the first write.
  if (::pwrite(fd_.get(), record.data(), record.size(), 0) < 0) {
    ThrowErrno(errno, FileOp::kOther, path_, path_);
  }
}

void ServicePidFile::Remove() {
  ::unlink(path_.c_str());
  fd_.Reset();
}

}  // namespace zeva::platform::linux_impl
