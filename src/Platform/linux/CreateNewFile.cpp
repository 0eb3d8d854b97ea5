// CreateNew: the exclusive, unshared file that a store save writes first.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/linux/FileIo.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LinuxFileSystem.h"
#include "Platform/linux/SystemErrors.h"
#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {
namespace {

// Held with flock(LOCK_EX) for its whole life: no other process of the
// product can append to it or take it as a lock while it is being written.
class LinuxWritableFile : public WritableFile {
 public:
  LinuxWritableFile(UniqueFd fd, std::string windowsPath, std::string hostPath)
      : fd_(std::move(fd)), windowsPath_(std::move(windowsPath)), hostPath_(std::move(hostPath)) {}

  void Write(const void* data, size_t size) override {
    RequireOpen();
    if (int err = WriteAll(fd_.get(), data, size)) Fail(err);
  }

  void Flush() override {
    RequireOpen();
    if (::fsync(fd_.get()) != 0) Fail(errno);
  }

  void Close() override {
    if (int err = fd_.Close()) Fail(err);
  }

 private:
  void RequireOpen() {
    if (!fd_.valid()) ThrowErrno(EBADF, FileOp::kOther, windowsPath_);
  }
  [[noreturn]] void Fail(int err) { ThrowErrno(err, FileOp::kOther, windowsPath_, hostPath_); }

  UniqueFd fd_;
  std::string windowsPath_;
  std::string hostPath_;
};

}  // namespace

std::unique_ptr<WritableFile> LinuxFileSystem::CreateNew(const std::string& path) {
  std::string host = ToHostPath(path);
  UniqueFd fd(::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.valid()) ThrowErrno(errno, FileOp::kCreateNew, path, host);
  if (int err = LockExclusiveNow(fd.get())) ThrowErrno(err, FileOp::kLock, path, host);
  return std::make_unique<LinuxWritableFile>(std::move(fd), path, host);
}

}  // namespace zeva::platform::linux_impl
