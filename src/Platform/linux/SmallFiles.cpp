// The two calls on small files that other processes share: the log append
// that never fails because of another writer, and the checked read of a file
// that anybody with access to its folder could have replaced by something
// else (a link, a FIFO that would block the reader, a huge file).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LocalFileSystem.h"
#include "Platform/linux/SystemErrors.h"
#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {
namespace {

bool IsRegularFile(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// O_APPEND moves to the end and writes in one step under the file's lock in
// the kernel, so one write() is never interleaved with or overwritten by an
// append of another process. The line therefore goes out in exactly one
// call; a short write (disk full) is reported, never completed by a second
// write that could land after somebody else's line.
void LocalFileSystem::AppendAtomic(const std::string& path, const std::string& data) {
  const std::string host = ToHostPath(path);
  // O_NONBLOCK: a FIFO put in the file's place must not hold the writer.
  UniqueFd file(
      ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
             0666));
  if (!file.valid()) ThrowErrno(errno, FileOp::kOther, path, host);
  if (!IsRegularFile(file.get())) ThrowSystemError(winerr::kCantAccessFile, path);
  ssize_t written;
  do {
    written = ::write(file.get(), data.data(), data.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) ThrowErrno(errno, FileOp::kOther, path, host);
  if (static_cast<size_t>(written) != data.size()) ThrowErrno(ENOSPC, FileOp::kOther, path, host);
  if (int err = file.Close()) ThrowErrno(err, FileOp::kOther, path, host);
}

std::string LocalFileSystem::ReadRegularFile(const std::string& path, size_t maxBytes) {
  const std::string host = ToHostPath(path);
  // O_NONBLOCK: opening a FIFO for reading returns at once instead of
  // waiting for a writer; fstat then refuses it unread.
  UniqueFd file(::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) {
    if (errno == ELOOP) ThrowSystemError(winerr::kCantAccessFile, path);
    ThrowErrno(errno, FileOp::kOther, path, host);
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) ThrowErrno(errno, FileOp::kOther, path, host);
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes)
    ThrowSystemError(winerr::kCantAccessFile, path);
  std::string content(maxBytes + 1, '\0');
  size_t got = 0;
  while (got < content.size()) {
    ssize_t n = ::read(file.get(), content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno(errno, FileOp::kOther, path, host);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // Grown since the fstat: still too long.
  if (got > maxBytes) ThrowSystemError(winerr::kCantAccessFile, path);
  content.resize(got);
  return content;
}

}  // namespace zeva::platform::linux_impl
