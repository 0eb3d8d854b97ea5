// The calls a file copy makes: sequential reads with full sharing, resumed
// appends, times, free space and access lists; and their fault rules.

#include <algorithm>
#include <cstring>

#include "Common/Text.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva::platform::fake {
namespace {

[[noreturn]] void Fail(int code, const std::string& path) { ThrowSystemError(code, path); }

// Free space reported for a root that has no SetFreeSpace entry.
constexpr int64_t kDefaultFreeSpace = int64_t{1} << 40;

}  // namespace

// Reads the data of the file it opened: later writes to that file show, a
// delete or replace of its name does not take the data away.
class FakeFileSystem::Reader : public ReadableFile {
 public:
  // failAfter counts delivered bytes, not the read offset. Once that many bytes have been read,
  // failCode is thrown. OpenRead has already counted this reader in openReaders_.
  Reader(FakeFileSystem& fs, std::shared_ptr<std::string> content, std::string key,
         std::string display, int64_t failAfter, int failCode)
      : fs_(fs),
        content_(std::move(content)),
        key_(std::move(key)),
        display_(std::move(display)),
        failAfter_(failAfter),
        failCode_(failCode) {}
  // Erasing the entry at zero lets OpenReaders report 0 for a key that is no longer open.
  ~Reader() override {
    std::lock_guard lock(fs_.mutex_);
    if (--fs_.openReaders_[key_] == 0) fs_.openReaders_.erase(key_);
  }

  // The read hook runs before Before, so it also sees reads that a fault rule then fails.
  size_t Read(void* buffer, size_t size) override {
    std::function<void(const std::string&, int64_t, size_t)> hook;
    {
      std::lock_guard lock(fs_.mutex_);
      hook = fs_.readHook_;
    }
    if (hook) hook(display_, offset_, size);
    fs_.Before(FsOp::kRead, {display_});
    // The content is read under mutex_ because writers append to the same shared string.
    std::lock_guard lock(fs_.mutex_);
    // A read is trimmed to the bytes left before the failure. With failAfter 100 and 60 delivered,
    // a 64-byte request returns 40, and the next read throws failCode.
    if (failAfter_ >= 0) {
      if (delivered_ >= failAfter_) Fail(failCode_, display_);
      size = static_cast<size_t>(
          std::min<int64_t>(static_cast<int64_t>(size), failAfter_ - delivered_));
    }
    const int64_t length = static_cast<int64_t>(content_->size());
    // An offset at or past the end, left by Seek, simply reads 0 bytes.
    if (offset_ >= length || size == 0) return 0;
    size_t got =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), length - offset_));
    std::memcpy(buffer, content_->data() + offset_, got);
    offset_ += static_cast<int64_t>(got);
    delivered_ += static_cast<int64_t>(got);
    return got;
  }

  // Seeking does not reset delivered_, so re-reading still counts toward an injected failure.
  void Seek(int64_t offset) override {
    if (offset < 0) Fail(winerr::kInvalidParameter, display_);
    offset_ = offset;
  }

 private:
  FakeFileSystem& fs_;
  std::shared_ptr<std::string> content_;
  std::string key_, display_;
  int64_t failAfter_;  // < 0: no injected failure
  int failCode_;
  int64_t offset_ = 0;
  int64_t delivered_ = 0;
};

// Other readers do not block this one, but a file held by a writer does. The first matching read
// fault that is not used up arms this reader and spends one of its count.
std::unique_ptr<ReadableFile> FakeFileSystem::OpenRead(const std::string& path) {
  Before(FsOp::kOpenRead, {path});
  ParsedPath p = Parse(path);
  std::lock_guard lock(mutex_);
  CheckRoot(p);
  Node* n = Find(p.key);
  if (!n) ThrowMissing(p);
  if (n->isDirectory) Fail(winerr::kAccessDenied, p.display);
  if (n->exclusiveHolders > 0) Fail(winerr::kSharingViolation, p.display);
  int64_t failAfter = -1;
  int failCode = 0;
  for (auto& fault : readFaults_) {
    if (fault.remaining == 0 || !Matches(fault.pattern, p.key)) continue;
    if (fault.remaining > 0) --fault.remaining;
    failAfter = fault.bytes;
    failCode = fault.code;
    break;
  }
  ++openReaders_[p.key];
  return std::make_unique<Reader>(*this, n->content, p.key, p.display, failAfter, failCode);
}

// Returns a writer that appends to an existing file and holds it exclusively until closed, as
// CreateNew does.
std::unique_ptr<WritableFile> FakeFileSystem::OpenAppend(const std::string& path) {
  Before(FsOp::kOpenAppend, {path});
  ParsedPath p = Parse(path);
  RequireWritable(p);
  std::lock_guard lock(mutex_);
  CheckRoot(p);
  Node* n = Find(p.key);
  if (!n) ThrowMissing(p);
  if (n->isDirectory) Fail(winerr::kAccessDenied, p.display);
  if (n->exclusiveHolders > 0) Fail(winerr::kSharingViolation, p.display);
  ++n->exclusiveHolders;
  return NewWriter(p.key, p.display);
}

// SetFileTime needs a handle: a file held without sharing refuses it.
void FakeFileSystem::SetLastWriteTime(const std::string& path, Ticks utc) {
  Before(FsOp::kSetLastWriteTime, {path});
  ParsedPath p = Parse(path);
  RequireWritable(p);
  std::lock_guard lock(mutex_);
  CheckRoot(p);
  Node* n = Find(p.key);
  if (!n) ThrowMissing(p);
  if (n->exclusiveHolders > 0) Fail(winerr::kSharingViolation, p.display);
  n->lastWriteUtc = utc;
}

// The folder itself must exist. The value is kept per root, and an entry set to no value reports
// none.
std::optional<int64_t> FakeFileSystem::FreeSpace(const std::string& folder) {
  Before(FsOp::kFreeSpace, {folder});
  ParsedPath p = Parse(folder);
  std::lock_guard lock(mutex_);
  CheckRoot(p);
  if (!Find(p.key)) Fail(winerr::kPathNotFound, p.display);
  auto it = freeSpace_.find(p.rootKey);
  return it == freeSpace_.end() ? std::optional<int64_t>(kDefaultFreeSpace) : it->second;
}

// Copies the source's security onto the target. A target root marked by
// SetStoresAccessLists(false) fails as not supported. Only the target must be writable, so a
// snapshot can be the source.
void FakeFileSystem::CopyAccessList(const std::string& from, const std::string& to) {
  Before(FsOp::kCopyAccessList, {from, to});
  ParsedPath source = Parse(from), target = Parse(to);
  RequireWritable(target);
  std::lock_guard lock(mutex_);
  CheckRoot(source);
  CheckRoot(target);
  Node* s = Find(source.key);
  if (!s) ThrowMissing(source);
  Node* t = Find(target.key);
  if (!t) ThrowMissing(target);
  if (rootsWithoutAcl_.count(target.rootKey)) Fail(winerr::kNotSupported, target.display);
  t->security = s->security;
}

// --- Set-up ------------------------------------------------------------------------

void FakeFileSystem::SetFreeSpace(const std::string& root, std::optional<int64_t> bytes) {
  // bytes may be empty, which makes FreeSpace report no value for this root.
  std::string key = RootKeyOf(root);
  std::lock_guard lock(mutex_);
  freeSpace_[key] = bytes;
}

// Reports the same count for every path.
int FakeFileSystem::ParallelTransfers(const std::string&) { return parallelTransfers_.load(); }

// Decides from the text alone, using exact prefixes: an extended path is remote only in its UNC
// form, and any other path is remote when it starts with two backslashes. The roots known to the
// fake are not consulted.
bool FakeFileSystem::IsNetworkVolume(const std::string& path) {
  const bool extended = path.starts_with("\\\\?\\");
  return extended ? path.starts_with("\\\\?\\UNC\\") : path.starts_with("\\\\");
}

void FakeFileSystem::SetParallelTransfers(int transfers) { parallelTransfers_.store(transfers); }

void FakeFileSystem::SetStoresAccessLists(const std::string& root, bool stores) {
  std::string key = RootKeyOf(root);
  std::lock_guard lock(mutex_);
  if (stores)
    rootsWithoutAcl_.erase(key);
  else
    rootsWithoutAcl_.insert(key);
}

// bytes is clamped at 0, so a negative value fails the first read. times follows the same rule as
// in FailNext.
void FakeFileSystem::FailReadAfter(const std::string& pattern, int64_t bytes, int code, int times) {
  std::lock_guard lock(mutex_);
  readFaults_.push_back(
      ReadFault{NormalisePattern(pattern), std::max<int64_t>(bytes, 0), code, times});
}

void FakeFileSystem::SetReadHook(std::function<void(const std::string&, int64_t, size_t)> hook) {
  std::lock_guard lock(mutex_);
  readHook_ = std::move(hook);
}

// Returns 0 for a path with no open reader.
int FakeFileSystem::OpenReaders(const std::string& path) {
  ParsedPath p = Parse(path);
  std::lock_guard lock(mutex_);
  auto it = openReaders_.find(p.key);
  return it == openReaders_.end() ? 0 : it->second;
}

// --- Snapshot copies -----------------------------------------------------------------

void FakeFileSystem::Freeze(const std::string& volumeRoot, const std::string& deviceRoot) {
  // Copies every node under the volume root to the device root, then registers the device as a
  // root.
  ParsedPath volume = Parse(volumeRoot.size() == 2 ? volumeRoot + "\\" : volumeRoot);
  ParsedPath device = Parse(deviceRoot);
  std::lock_guard lock(mutex_);
  CheckRoot(volume);
  std::vector<Node> frozen;
  const size_t rootLength = volume.rootKey.size() - 1;  // "D:\x" keeps "\x"
  for (auto it = nodes_.lower_bound(volume.rootKey);
       it != nodes_.end() && it->first.compare(0, volume.rootKey.size(), volume.rootKey) == 0;
       ++it) {
    Node copy = it->second;
    // The volume root itself maps onto the device root.
    copy.path = it->first == volume.rootKey ? device.rootDisplay
                                            : device.rootDisplay + copy.path.substr(rootLength);
    // Each copy gets its own content, so later writes to the volume do not show in the snapshot.
    copy.content = std::make_shared<std::string>(*it->second.content);
    copy.exclusiveHolders = 0;  // a shadow copy reads files others hold open
    frozen.push_back(std::move(copy));
  }
  for (auto& node : frozen) {
    std::string key = UpperInvariant(node.path);
    nodes_[key] = std::move(node);
  }
  roots_.insert(device.rootKey);
}

// Erases the device root and all nodes below it, then forgets the root, so later paths under it
// fail with path not found.
void FakeFileSystem::DropFrozen(const std::string& deviceRoot) {
  ParsedPath device = Parse(deviceRoot);
  std::lock_guard lock(mutex_);
  const std::string prefix = device.rootKey + "\\";
  for (auto it = nodes_.lower_bound(prefix);
       it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
    it = nodes_.erase(it);
  nodes_.erase(device.rootKey);
  roots_.erase(device.rootKey);
}

}  // namespace zeva::platform::fake
