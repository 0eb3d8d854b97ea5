#pragma once

// The fake platform with a scripted snapshot provider, and the daily log as
// one text, for the tests of this folder.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Common/Error.h"
#include "Models/Paths.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva::progresstest {

// Snapshots of whatever the test allows; each call is recorded as
// "Supports D:\", "Create D:\" or "Delete <id>".
class ScriptedSnapshots : public platform::SnapshotProvider {
 public:
  bool Supports(const std::string& volumeRoot) override {
    calls.push_back("Supports " + volumeRoot);
    return supported;
  }
  Snapshot Create(const std::string& volumeRoot) override {
    calls.push_back("Create " + volumeRoot);
    if (createError) throw *createError;
    const std::string id = "snap" + std::to_string(++created);
    live.insert(id);
    return Snapshot{id, devicePath};
  }
  void Delete(const std::string& id) override {
    calls.push_back("Delete " + id);
    if (deleteError) throw *deleteError;
    live.erase(id);
  }

  bool supported = true;
  std::string devicePath = R"(\\?\GLOBALROOT\Device\HarddiskVolumeShadowCopy7)";
  std::optional<ZevaError> createError;
  std::optional<ZevaError> deleteError;
  std::vector<std::string> calls;
  std::set<std::string> live;
  int created = 0;
};

class TestEnv : public platform::fake::FakeEnv {
 public:
  platform::SnapshotProvider& Snapshots() override { return snapshotsDouble; }

  std::string LogText() {
    std::string text;
    if (!files.Exists(Paths::LogDir())) return text;
    for (const std::string& file : files.FilesBelow(Paths::LogDir())) text += files.Content(file);
    return text;
  }

  ScriptedSnapshots snapshotsDouble;
};

inline int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace zeva::progresstest
