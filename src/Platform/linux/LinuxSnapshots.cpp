#include "Platform/linux/LinuxSnapshots.h"

namespace zeva::platform::linux_impl {

bool LinuxSnapshots::Supports(const std::string&) { return false; }

SnapshotProvider::Snapshot LinuxSnapshots::Create(const std::string& volumeRoot) {
  ThrowSystemError(winerr::kNotSupported, volumeRoot);
}

void LinuxSnapshots::Delete(const std::string& id) { ThrowSystemError(winerr::kNotSupported, id); }

}  // namespace zeva::platform::linux_impl
