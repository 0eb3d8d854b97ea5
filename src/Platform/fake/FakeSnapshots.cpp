/*
 * Fakes volume snapshots over FakeFileSystem. Create freezes the volume's current files under a
 * new device path and records the snapshot as live; Delete removes it and drops the frozen copy.
 * Failures are scripted by counts that TakeFailure consumes. The file system calls run outside the
 * mutex.
 */
#include <algorithm>

#include "Common/Text.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva::platform::fake {
namespace {

constexpr char kDevicePrefix[] = "\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy";

// Takes one of the remaining injected failures, if any.
bool TakeFailure(int& times) {
  // Zero means no failures are left. A positive count is used up one call at a time, and a
  // negative count never runs out, so every call fails.
  if (times == 0) return false;
  if (times > 0) --times;
  return true;
}

}  // namespace

FakeSnapshots::FakeSnapshots(FakeFileSystem& files) : files_(files) {}

bool FakeSnapshots::Supports(const std::string& volumeRoot) {
  std::string key;
  try {
    key = FakeFileSystem::RootKeyOf(volumeRoot);
  } catch (const ZevaError&) {
    return false;
  }
  // Only keys of three characters with a colon in second place qualify; any such key is supported
  // unless SetSupported marked it false.
  if (key.size() != 3 || key[1] != ':') return false;  // shares and devices
  std::lock_guard lock(mutex_);
  auto it = supported_.find(key);
  return it == supported_.end() || it->second;
}

SnapshotProvider::Snapshot FakeSnapshots::Create(const std::string& volumeRoot) {
  {
    std::lock_guard lock(mutex_);
    // Counted before any check, so refused and failed creates are counted too.
    ++createCalls_;
  }
  if (!Supports(volumeRoot)) ThrowSystemError(winerr::kNotSupported, volumeRoot);
  Snapshot snapshot;
  bool losePath;
  {
    std::lock_guard lock(mutex_);
    if (TakeFailure(createFailTimes_)) ThrowSystemError(createFailCode_, volumeRoot);
    int number = next_++;
    snapshot.id = "{FAKE-SHADOW-" + std::to_string(number) + "}";
    snapshot.devicePath = kDevicePrefix + std::to_string(number);
    losePath = TakeFailure(lostDevicePaths_);
  }
  files_.Freeze(volumeRoot, snapshot.devicePath);
  std::lock_guard lock(mutex_);
  live_.push_back(snapshot);
  // Cleared only in the returned copy; live_ keeps the path, so Delete can still drop the frozen
  // files.
  if (losePath) snapshot.devicePath.clear();
  return snapshot;
}

void FakeSnapshots::Delete(const std::string& id) {
  std::string devicePath;
  {
    std::lock_guard lock(mutex_);
    auto it =
        std::find_if(live_.begin(), live_.end(), [&](const Snapshot& s) { return s.id == id; });
    // An unknown id fails before an armed delete failure is consumed, and an injected failure
    // leaves the snapshot live.
    if (it == live_.end()) ThrowSystemError(winerr::kInvalidParameter, id);
    if (TakeFailure(deleteFailTimes_)) ThrowSystemError(deleteFailCode_, id);
    devicePath = it->devicePath;
    live_.erase(it);
  }
  files_.DropFrozen(devicePath);
}

void FakeSnapshots::SetSupported(const std::string& volumeRoot, bool supported) {
  std::string key = FakeFileSystem::RootKeyOf(volumeRoot);
  std::lock_guard lock(mutex_);
  supported_[key] = supported;
}

void FakeSnapshots::FailCreate(int code, int times) {
  std::lock_guard lock(mutex_);
  createFailCode_ = code;
  createFailTimes_ = times;
}

void FakeSnapshots::FailDelete(int code, int times) {
  std::lock_guard lock(mutex_);
  deleteFailCode_ = code;
  deleteFailTimes_ = times;
}

void FakeSnapshots::LoseDevicePathNext(int times) {
  std::lock_guard lock(mutex_);
  lostDevicePaths_ = times;
}

std::vector<SnapshotProvider::Snapshot> FakeSnapshots::Live() {
  std::lock_guard lock(mutex_);
  return live_;
}

int FakeSnapshots::CreateCalls() {
  std::lock_guard lock(mutex_);
  return createCalls_;
}

}  // namespace zeva::platform::fake
