// Test-side set-up, fault rules and inspection of FakeFileSystem.

#include "Common/Text.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva::platform::fake {
namespace {
[[noreturn]] void Fail(int code, const std::string& path) { ThrowSystemError(code, path); }
}  // namespace

// --- Set-up and inspection -------------------------------------------------------

void FakeFileSystem::AddDrive(const std::string& drive) {
  // A drive such as "D:" or a share such as \\srv\share becomes a root key and an empty root
  // folder. Adding an existing root again keeps its children.
  ParsedPath p = Parse(drive.size() == 2 ? drive + "\\" : drive);
  std::lock_guard lock(mutex_);
  roots_.insert(p.rootKey);
  Node& root = nodes_[p.rootKey];
  root.path = p.rootDisplay;
  root.isDirectory = true;
}

// Shares and drives are stored alike; Parse tells them apart by their form.
void FakeFileSystem::AddShare(const std::string& share) { AddDrive(share); }

// Skips Before, so no hook or fault rule applies. It also ignores exclusive holds, creates missing
// parent folders and overwrites an existing file's content.
void FakeFileSystem::PutFile(const std::string& path, const std::string& content) {
  ParsedPath p = Parse(path);
  RequireWritable(p);
  std::lock_guard lock(mutex_);
  CheckRoot(p);
  if (p.names.empty()) Fail(winerr::kAccessDenied, p.display);
  ParsedPath parentPath = p;
  parentPath.names.pop_back();
  Node& parent = EnsureFolders(parentPath);
  Node* n = Find(p.key);
  if (n && n->isDirectory) Fail(winerr::kAccessDenied, p.display);
  if (!n) n = &AddNode(parent, p.names.back(), false);
  *n->content = content;
  n->lastWriteUtc = clock_.UtcNow();
}

void FakeFileSystem::SetLastWrite(const std::string& path, Ticks utc) {
  // These set-up calls skip CheckRoot, so a path on an unknown root is reported through
  // ThrowMissing as path not found.
  ParsedPath p = Parse(path);
  std::lock_guard lock(mutex_);
  Node* n = Find(p.key);
  if (!n) ThrowMissing(p);
  n->lastWriteUtc = utc;
}

void FakeFileSystem::SetLink(const std::string& path, bool isLink) {
  ParsedPath p = Parse(path);
  std::lock_guard lock(mutex_);
  Node* n = Find(p.key);
  if (!n) ThrowMissing(p);
  n->isLink = isLink;
}

void FakeFileSystem::SetSecurity(const std::string& path, const std::string& security) {
  ParsedPath p = Parse(path);
  std::lock_guard lock(mutex_);
  Node* n = Find(p.key);
  if (!n) ThrowMissing(p);
  n->security = security;
}

std::string FakeFileSystem::Security(const std::string& path) {
  ParsedPath p = Parse(path);
  std::lock_guard lock(mutex_);
  Node* n = Find(p.key);
  if (!n) ThrowMissing(p);
  return n->security;
}

void FakeFileSystem::HoldExclusive(const std::string& path) {
  ParsedPath p = Parse(path);
  std::lock_guard lock(mutex_);
  Node* n = Find(p.key);
  if (!n) ThrowMissing(p);
  ++n->exclusiveHolders;
}

// An unknown path or a count already at zero is ignored, so extra releases do no harm.
void FakeFileSystem::ReleaseExclusive(const std::string& path) {
  ParsedPath p = Parse(path);
  std::lock_guard lock(mutex_);
  Node* n = Find(p.key);
  if (n && n->exclusiveHolders > 0) --n->exclusiveHolders;
}

// times is how many matching calls fail. -1 never runs out and 0 never fires, because Before skips
// zero and decrements only positive counts.
void FakeFileSystem::FailNext(FsOp op, const std::string& pattern, int code, int times) {
  std::lock_guard lock(mutex_);
  faults_.push_back(Fault{op, NormalisePattern(pattern), code, times});
}

void FakeFileSystem::FailAlways(FsOp op, const std::string& pattern, int code) {
  FailNext(op, pattern, code, -1);
}

// Also lifts the disk budget; both hooks stay installed.
void FakeFileSystem::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  readFaults_.clear();
  diskBudget_ = -1;
}

void FakeFileSystem::SetDiskFullAfter(int64_t bytes) {
  std::lock_guard lock(mutex_);
  diskBudget_ = bytes;
}

void FakeFileSystem::SetOperationHook(std::function<void(FsOp, const std::string&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

// Reports nodes in key order with their stored spelling.
std::vector<FakeEntry> FakeFileSystem::Entries() {
  std::lock_guard lock(mutex_);
  std::vector<FakeEntry> entries;
  for (const auto& [key, n] : nodes_) {
    if (roots_.count(key) || key.rfind("\\\\?\\GLOBALROOT\\", 0) == 0) continue;  // snapshots
    entries.push_back(FakeEntry{n.path, n.isDirectory, n.isLink,
                                static_cast<int64_t>(n.content->size()), n.lastWriteUtc});
  }
  return entries;
}

// Returns every file at any depth below folder, not just direct children. The folder need not
// exist, and in that case nothing is found.
std::vector<std::string> FakeFileSystem::FilesBelow(const std::string& folder) {
  ParsedPath p = Parse(folder);
  std::string prefix = p.key.back() == '\\' ? p.key : p.key + "\\";
  std::lock_guard lock(mutex_);
  std::vector<std::string> files;
  for (auto it = nodes_.lower_bound(prefix);
       it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
    if (!it->second.isDirectory) files.push_back(it->second.path);
  return files;
}

std::string FakeFileSystem::Content(const std::string& path) {
  ParsedPath p = Parse(path);
  std::lock_guard lock(mutex_);
  CheckRoot(p);
  Node* n = Find(p.key);
  if (!n) ThrowMissing(p);
  if (n->isDirectory) Fail(winerr::kAccessDenied, p.display);
  return *n->content;
}

// Counts only bytes that Charge accepted, from all writers and appends.
int64_t FakeFileSystem::BytesWritten() {
  std::lock_guard lock(mutex_);
  return bytesWritten_;
}

}  // namespace zeva::platform::fake
