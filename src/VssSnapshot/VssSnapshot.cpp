#include "VssSnapshot/VssSnapshot.h"

#include <exception>
#include <utility>

#include "BackupEngine/BackupEngine.h"
#include "Common/Error.h"
#include "Common/Text.h"
#include "Models/Log.h"
#include "Platform/Platform.h"

namespace zeva {
namespace {

// Full path of a local drive path ("D:" for the root, "D:\x\y" below it);
// nothing when it has no drive-letter root.
std::optional<std::string> LocalFullPath(const std::string& localPath) {
  try {
    std::string full = BackupEngine::Normalize(localPath);
    if (full.size() >= 2 && full[1] == ':') return full;
  } catch (const ZevaError&) {
  }
  return std::nullopt;
}

std::string WithoutTrailingBackslashes(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

void DeleteQuietly(platform::SnapshotProvider& provider, const std::string& id) {
  try {
    provider.Delete(id);
  } catch (...) {
  }
}

}  // namespace

VssSnapshot VssSnapshot::Create(const std::string& localPath) {
  if (IsBlank(localPath) || localPath.starts_with("\\\\"))
    throw ZevaError(
        "VSS yalnızca bu Windows bilgisayarındaki yerel disklerde kullanılabilir. NAS/UNC için "
        "kaynak cihaz snapshot'u gerekir.");
  const std::optional<std::string> full = LocalFullPath(localPath);
  if (!full) throw ZevaError("VSS için yerel Windows disk harfi gerekiyor.");
  const std::string root = full->substr(0, 2) + "\\";

  auto& provider = platform::Env::Current().Snapshots();
  if (!provider.Supports(root))
    throw ZevaError("Bu VSS uygulaması yalnızca yerel NTFS birimlerini destekler.");
  const platform::SnapshotProvider::Snapshot snapshot = provider.Create(root);

  // From here on the snapshot exists: a failure must not leave it behind.
  try {
    if (snapshot.devicePath.empty()) throw ZevaError("VSS DeviceObject bulunamadı.");
    const std::string below = full->size() > 3 ? full->substr(3) : std::string();
    std::string sourcePath = WithoutTrailingBackslashes(snapshot.devicePath) + "\\" + below;
    return VssSnapshot(snapshot.id, std::move(sourcePath));
  } catch (...) {
    DeleteQuietly(provider, snapshot.id);
    throw;
  }
}

VssSnapshot::VssSnapshot(std::string id, std::string sourcePath)
    : id_(std::move(id)), sourcePath_(std::move(sourcePath)) {}

VssSnapshot::VssSnapshot(VssSnapshot&& other) noexcept
    : id_(std::exchange(other.id_, std::nullopt)), sourcePath_(std::move(other.sourcePath_)) {}

void VssSnapshot::Dispose() {
  if (!id_) return;
  const std::string id = std::exchange(id_, std::nullopt).value();
  try {
    platform::Env::Current().Snapshots().Delete(id);
  } catch (const std::exception& e) {
    Log::Write(std::nullopt, std::string("VSS TEMİZLEME HATASI: ") + e.what());
  }
}

}  // namespace zeva
