/*
 * POSIX helpers that return errno instead of throwing: full writes, a non-blocking exclusive
 * flock, folder fsync, and turning stat results into FileInfo.
 */
#include "Platform/linux/FileIo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {

int WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  // write may take fewer bytes than asked, so the rest is retried from where it stopped; EINTR
  // retries the same bytes.
  while (size > 0) {
    ssize_t written = ::write(fd, p, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

int LockExclusiveNow(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int SyncFolder(const std::string& hostFolder) {
  UniqueFd folder(::open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return errno;
  // A folder that cannot be synced (EINVAL) is treated as success; an open failure is still
  // returned.
  if (::fsync(folder.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

Ticks TicksFromTimespec(const struct timespec& ts) {
  // Ticks are 100 ns, so nanoseconds divide by 100 and truncate: 1,550 ns gives 15 ticks.
  return kUnixEpochTicks + static_cast<Ticks>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100;
}

FileInfo InfoFromStat(const struct stat& st, dev_t parentDevice, bool linkTargetIsDirectory) {
  FileInfo info;
  info.exists = true;
  info.lastWriteUtc = TicksFromTimespec(st.st_mtim);
  if (S_ISLNK(st.st_mode)) {
    // Windows shows a link to a folder as a folder with a reparse point.
    info.isLink = true;
    info.isDirectory = linkTargetIsDirectory;
  } else if (S_ISDIR(st.st_mode)) {
    info.isDirectory = true;
    // A folder whose device differs from its parent's is a mount point and is reported as a link.
    info.isLink = st.st_dev != parentDevice;
  } else {
    info.size = static_cast<int64_t>(st.st_size);
    info.isSpecial = !S_ISREG(st.st_mode);
  }
  return info;
}

}  // namespace zeva::platform::linux_impl
