#pragma once

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

// No Linux volume is snapshotted yet: Supports is false everywhere and
// Create/Delete fail with kNotSupported.
class LinuxSnapshots : public SnapshotProvider {
 public:
  bool Supports(const std::string& volumeRoot) override;
  Snapshot Create(const std::string& volumeRoot) override;
  void Delete(const std::string& id) override;
};

}  // namespace zeva::platform::linux_impl
