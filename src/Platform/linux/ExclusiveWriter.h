#pragma once

#include <string>

#include "Platform/Platform.h"
#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {

// The WritableFile of CreateNew and OpenAppend. The descriptor comes already
// holding flock(LOCK_EX) and keeps it for its whole life: no other process of
// the product can append to the file or take it as a lock while it is written.
// Write errors carry the Windows code (ENOSPC: kDiskFull); Flush is fsync.
class ExclusiveWriter : public WritableFile {
 public:
  ExclusiveWriter(UniqueFd fd, std::string windowsPath, std::string hostPath);

  void Write(const void* data, size_t size) override;
  void Flush() override;
  void Close() override;

 private:
  void RequireOpen();
  [[noreturn]] void Fail(int err);

  UniqueFd fd_;
  std::string windowsPath_;
  std::string hostPath_;
};

}  // namespace zeva::platform::linux_impl
