// OpenRead: the source side of a file copy. The reader takes no lock, so
// writers, renames and deletes of other processes go on; after a rename or
// delete it keeps reading the file it opened.
//
// Only a regular file is read. Whoever may write in a source folder can put
// a FIFO where a file was listed a moment ago: the open neither waits for a
// writer (O_NONBLOCK) nor follows a link put there (O_NOFOLLOW), and what was
// opened is checked before the first read.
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

static_assert(sizeof(off_t) == 8, "files beyond 4 GiB need 64-bit offsets");

class SharedReader : public ReadableFile {
 public:
  SharedReader(UniqueFd fd, std::string windowsPath, std::string hostPath)
      : fd_(std::move(fd)), windowsPath_(std::move(windowsPath)), hostPath_(std::move(hostPath)) {}

  size_t Read(void* buffer, size_t size) override {
    for (;;) {
      ssize_t got = ::read(fd_.get(), buffer, size);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR) ThrowErrno(errno, FileOp::kOther, windowsPath_, hostPath_);
    }
  }

  void Seek(int64_t offset) override {
    if (offset < 0) ThrowErrno(EINVAL, FileOp::kOther, windowsPath_);
    if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
      ThrowErrno(errno, FileOp::kOther, windowsPath_, hostPath_);
  }

 private:
  UniqueFd fd_;
  std::string windowsPath_;
  std::string hostPath_;
};

}  // namespace

std::unique_ptr<ReadableFile> LocalFileSystem::OpenRead(const std::string& path) {
  std::string host = ToHostPath(path);
  UniqueFd fd(::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.valid()) ThrowErrno(errno, FileOp::kOther, path, host);
  // A folder, FIFO, socket or device opens on Linux but not as a file on
  // Windows (access denied).
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) ThrowErrno(errno, FileOp::kOther, path, host);
  if (!S_ISREG(st.st_mode)) ThrowErrno(EACCES, FileOp::kOther, path, host);
  // Reads of a regular file never wait anyway; the flag goes so that nothing
  // later reads EAGAIN as a failure.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    ThrowErrno(errno, FileOp::kOther, path, host);
  // Only a hint to the kernel's read-ahead: its failure changes nothing.
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::make_unique<SharedReader>(std::move(fd), path, host);
}

}  // namespace zeva::platform::linux_impl
