/*
 * Forwards each write, flush and close to the locked descriptor, turning any errno into ThrowErrno
 * with the Windows path and the host path. Once the descriptor is closed, Write and Flush throw
 * EBADF with the Windows path alone.
 */
#include "Platform/linux/ExclusiveWriter.h"

#include <unistd.h>

#include <cerrno>

#include "Platform/linux/FileIo.h"
#include "Platform/linux/SystemErrors.h"

namespace zeva::platform::linux_impl {

ExclusiveWriter::ExclusiveWriter(UniqueFd fd, std::string windowsPath, std::string hostPath)
    : fd_(std::move(fd)), windowsPath_(std::move(windowsPath)), hostPath_(std::move(hostPath)) {}

void ExclusiveWriter::Write(const void* data, size_t size) {
  RequireOpen();
  if (int err = WriteAll(fd_.get(), data, size)) Fail(err);
}

void ExclusiveWriter::Flush() {
  RequireOpen();
  if (::fsync(fd_.get()) != 0) Fail(errno);
}

void ExclusiveWriter::Close() {
  // A Close failure throws, but only after fd_.Close has run.
  if (int err = fd_.Close()) Fail(err);
}

void ExclusiveWriter::RequireOpen() {
  if (!fd_.valid()) ThrowErrno(EBADF, FileOp::kOther, windowsPath_);
}

void ExclusiveWriter::Fail(int err) { ThrowErrno(err, FileOp::kOther, windowsPath_, hostPath_); }

}  // namespace zeva::platform::linux_impl
