// CreateNew: the exclusive, unshared file that a store save writes first.
#include <fcntl.h>

#include <cerrno>

#include "Platform/linux/ExclusiveWriter.h"
#include "Platform/linux/FileIo.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LocalFileSystem.h"
#include "Platform/linux/SystemErrors.h"

namespace zeva::platform::linux_impl {

std::unique_ptr<WritableFile> LocalFileSystem::CreateNew(const std::string& path) {
  std::string host = ToHostPath(path);
  UniqueFd fd(::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.valid()) ThrowErrno(errno, FileOp::kCreateNew, path, host);
  if (int err = LockExclusiveNow(fd.get())) ThrowErrno(err, FileOp::kLock, path, host);
  return std::make_unique<ExclusiveWriter>(std::move(fd), path, host);
}

// O_APPEND: every write lands at the end whatever the offset, so a resumed
// transfer can never overwrite the part it continues.
std::unique_ptr<WritableFile> LocalFileSystem::OpenAppend(const std::string& path) {
  std::string host = ToHostPath(path);
  UniqueFd fd(::open(host.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (!fd.valid()) ThrowErrno(errno, FileOp::kOther, path, host);
  if (int err = LockExclusiveNow(fd.get())) ThrowErrno(err, FileOp::kLock, path, host);
  return std::make_unique<ExclusiveWriter>(std::move(fd), path, host);
}

}  // namespace zeva::platform::linux_impl
