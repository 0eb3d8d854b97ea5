/*
 * Simulates a Windows-style file system in memory for tests. Every path is parsed into a root plus
 * names, then normalised into a display path and an upper-case key that is looked up in the
 * ordered nodes_, whose key order lets folder contents be found by prefix scans. Each FileSystem
 * operation first calls Before, which runs the test hook and any matching injected fault. It then
 * takes mutex_ and checks root, parent, kind and exclusive holds before changing nodes_. Writers
 * from CreateNew hold their node exclusively until closed, and every write is metered against the
 * optional disk budget in Charge. Snapshot roots can be read, but the mutating operations here
 * refuse them.
 */
#include <algorithm>

#include "Common/Text.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva::platform::fake {
namespace {

// Parse tests for this prefix before the UNC case, since it also starts with two backslashes.
constexpr char kSnapshotDevicePrefix[] = "\\\\?\\GLOBALROOT\\";

// Characters refused in path names and in UNC server and share names: control characters below 32
// and the listed punctuation. A backslash never reaches here because Parse splits on it.
bool IsInvalidNameChar(unsigned char c) {
  return c < 32 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' ||
         c == '*';
}

// "\\?\UNC\s\x" -> "\\s\x", "\\?\C:\x" -> "C:\x", "/" -> "\". A device path
// ("\\?\GLOBALROOT\...") has no shorter form and keeps its prefix.
std::string StripExtendedPrefix(std::string s) {
  // Forward slashes become backslashes first, so every later test and Parse's splitting see one
  // separator.
  std::replace(s.begin(), s.end(), '/', '\\');
  if (StartsWithIgnoreCase(s, kSnapshotDevicePrefix)) return s;
  if (StartsWithIgnoreCase(s, "\\\\?\\UNC\\")) return "\\\\" + s.substr(8);
  if (s.rfind("\\\\?\\", 0) == 0) return s.substr(4);
  return s;
}

std::string ChildPath(const std::string& parent, const std::string& name) {
  return parent.back() == '\\' ? parent + name : parent + "\\" + name;
}

[[noreturn]] void Fail(int code, const std::string& path) { ThrowSystemError(code, path); }

}  // namespace

// Readable name of each operation; "?" is returned for a value outside the listed cases.
const char* ToString(FsOp op) {
  switch (op) {
    case FsOp::kStat: return "Stat";
    case FsOp::kCreateDirectories: return "CreateDirectories";
    case FsOp::kList: return "List";
    case FsOp::kReadAll: return "ReadAll";
    case FsOp::kCreateNew: return "CreateNew";
    case FsOp::kWrite: return "Write";
    case FsOp::kFlush: return "Flush";
    case FsOp::kClose: return "Close";
    case FsOp::kAppendExclusive: return "AppendExclusive";
    case FsOp::kReplace: return "Replace";
    case FsOp::kRename: return "Rename";
    case FsOp::kDelete: return "Delete";
    case FsOp::kRemoveDirectory: return "RemoveDirectory";
    case FsOp::kOpenRead: return "OpenRead";
    case FsOp::kRead: return "Read";
    case FsOp::kOpenAppend: return "OpenAppend";
    case FsOp::kSetLastWriteTime: return "SetLastWriteTime";
    case FsOp::kFreeSpace: return "FreeSpace";
    case FsOp::kCopyAccessList: return "CopyAccessList";
    case FsOp::kMoveOverKeeping: return "MoveOverKeeping";
  }
  return "?";
}

// A file made by CreateNew; holds the file unshared until closed.
class FakeFileSystem::File : public WritableFile {
 public:
  // key is the upper-case lookup key and display is the path shown in errors. The creator has
  // already raised the node's exclusiveHolders, and this object gives that hold back once.
  File(FakeFileSystem& fs, std::string key, std::string display)
      : fs_(fs), key_(std::move(key)), display_(std::move(display)) {}
  // An unclosed writer releases its hold directly, without Before, so no hook or injected Close
  // fault runs from a destructor. A node that no longer exists is skipped.
  ~File() override {
    if (!closed_) {
      std::lock_guard lock(fs_.mutex_);
      if (Node* n = fs_.Find(key_)) --n->exclusiveHolders;
    }
  }
  void Write(const void* data, size_t size) override {
    if (closed_) Fail(winerr::kInvalidHandle, display_);
    fs_.FileWrite(key_, display_, data, size);
  }
  void Flush() override {
    if (closed_) Fail(winerr::kInvalidHandle, display_);
    fs_.FileFlush(display_);
  }
  // closed_ is set before FileClose, so a Close that throws from an injected fault is not repeated
  // and the destructor does not release a second time.
  void Close() override {
    if (closed_) return;
    closed_ = true;
    fs_.FileClose(key_, display_);
  }

 private:
  FakeFileSystem& fs_;
  std::string key_, display_;
  bool closed_ = false;
};

std::unique_ptr<WritableFile> FakeFileSystem::NewWriter(const std::string& key,
                                                        const std::string& display) {
  return std::make_unique<File>(*this, key, display);
}

// Every fake starts with drive C: present as an empty root folder.
FakeFileSystem::FakeFileSystem(Clock& clock) : clock_(clock) { AddDrive("C:"); }
FakeFileSystem::~FakeFileSystem() = default;

// Resolves ".", ".." and empty segments. For example, "c:/a/./b/../x" gives root C:\, names a and
// x, display C:\a\x and key C:\A\X. A ".." at the root is dropped, not rejected.
FakeFileSystem::ParsedPath FakeFileSystem::Parse(const std::string& path) {
  const std::string s = StripExtendedPrefix(path);
  ParsedPath p;
  size_t pos;
  if (StartsWithIgnoreCase(s, kSnapshotDevicePrefix)) {
    // "\\?\GLOBALROOT\Device\<name>" is the root of a snapshot.
    size_t deviceEnd = s.find('\\', sizeof kSnapshotDevicePrefix - 1);
    // deviceEnd closes the first segment after the prefix; a missing or empty segment is an
    // invalid name.
    if (deviceEnd == std::string::npos || deviceEnd == sizeof kSnapshotDevicePrefix - 1)
      Fail(winerr::kInvalidName, path);
    size_t nameEnd = s.find('\\', deviceEnd + 1);
    if (nameEnd == std::string::npos) nameEnd = s.size();
    // The next segment must be non-empty too, and both segments form the root:
    // \\?\GLOBALROOT\Device\S\x has root \\?\GLOBALROOT\Device\S and the single name x.
    if (nameEnd == deviceEnd + 1) Fail(winerr::kInvalidName, path);
    p.snapshot = true;
    p.rootDisplay = s.substr(0, nameEnd);
    pos = nameEnd;
  } else if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') {
    size_t serverEnd = s.find('\\', 2);
    // Server and share must both be non-empty: \\srv\share\dir gives root \\srv\share, with pos on
    // the backslash before dir.
    if (serverEnd == std::string::npos || serverEnd == 2) Fail(winerr::kInvalidName, path);
    size_t shareEnd = s.find('\\', serverEnd + 1);
    if (shareEnd == std::string::npos) shareEnd = s.size();
    if (shareEnd == serverEnd + 1) Fail(winerr::kInvalidName, path);
    p.unc = true;
    p.rootDisplay = s.substr(0, shareEnd);
    // Checks server and share characters, skipping the separator at serverEnd.
    for (size_t i = 2; i < shareEnd; ++i)
      if (i != serverEnd && IsInvalidNameChar(static_cast<unsigned char>(s[i])))
        Fail(winerr::kInvalidName, path);
    pos = shareEnd;
  } else if (s.size() >= 2 && s[1] == ':' &&
             ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) {
    // A letter and colon must be followed by a backslash or by nothing; "C:" alone is the root.
    if (s.size() > 2 && s[2] != '\\') Fail(winerr::kInvalidName, path);  // drive-relative
    // Clearing bit 0x20 upper-cases an ASCII letter ('c' becomes 'C'), so a drive root is always
    // shown in upper case.
    p.rootDisplay = std::string(1, static_cast<char>(s[0] & ~0x20)) + ":\\";
    pos = 2;
  } else {
    Fail(winerr::kInvalidName, path);
  }
  // pos always sits on a separator or at the end, so each name runs from pos+1 up to the next
  // backslash.
  while (pos < s.size()) {
    size_t next = s.find('\\', pos + 1);
    if (next == std::string::npos) next = s.size();
    std::string name = s.substr(pos + 1, next - pos - 1);
    pos = next;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!p.names.empty()) p.names.pop_back();
      continue;
    }
    // Only names that are kept are checked, so "." and ".." never fail here.
    for (unsigned char c : name)
      if (IsInvalidNameChar(c)) Fail(winerr::kInvalidName, path);
    p.names.push_back(name);
  }
  // display is rebuilt from the resolved names, so no key holds ".", ".." or doubled separators.
  // Since key and rootKey are upper case, all lookups ignore case.
  p.display = p.rootDisplay;
  for (const auto& name : p.names) p.display = ChildPath(p.display, name);
  p.key = UpperInvariant(p.display);
  p.rootKey = UpperInvariant(p.rootDisplay);
  return p;
}

// Patterns are matched against keys, so they get the same separators and case. A trailing
// backslash is dropped unless the pattern is a bare root such as C:\, whose key keeps it;
// "c:\logs\" becomes C:\LOGS.
std::string FakeFileSystem::NormalisePattern(const std::string& pattern) {
  std::string s = UpperInvariant(StripExtendedPrefix(pattern));
  if (s.size() > 3 && s.back() == '\\') s.pop_back();
  return s;
}

bool FakeFileSystem::Matches(const std::string& pattern, const std::string& key) {
  if (pattern.empty()) return true;
  size_t p = 0, k = 0, starP = std::string::npos, starK = 0;
  while (k < key.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == key[k])) {
      ++p;
      ++k;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starK = k;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      k = ++starK;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The hook sees only the first path. Then the first rule for op whose pattern matches any named
// path throws, using that path's display form. The hook is copied under mutex_ but called without
// it, so it runs before any checks, even when a fault follows.
void FakeFileSystem::Before(FsOp op, const std::vector<std::string>& paths) {
  std::function<void(FsOp, const std::string&)> hook;
  {
    std::lock_guard lock(mutex_);
    hook = hook_;
  }
  if (hook) hook(op, paths.empty() ? std::string() : paths.front());
  std::vector<std::string> keys;
  // An invalid path throws here, after the hook but before the fault rules.
  for (const auto& path : paths) keys.push_back(Parse(path).key);
  std::lock_guard lock(mutex_);
  for (auto& fault : faults_) {
    // remaining 0 means the rule is used up. A negative count never reaches 0, because it is only
    // decremented while positive.
    if (fault.op != op || fault.remaining == 0) continue;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!Matches(fault.pattern, keys[i])) continue;
      if (fault.remaining > 0) --fault.remaining;
      Fail(fault.code, Parse(paths[i]).display);
    }
  }
}

void FakeFileSystem::RequireWritable(const ParsedPath& p) {
  if (p.snapshot) Fail(winerr::kAccessDenied, p.display);
}

// Returns the upper-case root key; "d:" and "D:\x" both give D:\.
std::string FakeFileSystem::RootKeyOf(const std::string& root) {
  return Parse(root.size() == 2 ? root + "\\" : root).rootKey;
}

// A root not added by AddDrive, AddShare or Freeze fails: UNC with bad net path, any other with
// path not found.
void FakeFileSystem::CheckRoot(const ParsedPath& p) const {
  if (!roots_.count(p.rootKey)) Fail(p.unc ? winerr::kBadNetPath : winerr::kPathNotFound, p.display);
}

FakeFileSystem::Node* FakeFileSystem::Find(const std::string& key) {
  auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : &it->second;
}

// Rebuilds the parent's display path from all names but the last. A root has no parent, so the
// result is null.
FakeFileSystem::Node* FakeFileSystem::FindParent(const ParsedPath& p) {
  if (p.names.empty()) return nullptr;
  std::string parent = p.rootDisplay;
  for (size_t i = 0; i + 1 < p.names.size(); ++i) parent = ChildPath(parent, p.names[i]);
  return Find(UpperInvariant(parent));
}

// A root cannot act as a file, so it gives access denied. A missing parent, or a file in its
// place, gives path not found.
FakeFileSystem::Node& FakeFileSystem::RequireParentFolder(const ParsedPath& p) {
  if (p.names.empty()) Fail(winerr::kAccessDenied, p.display);
  Node* parent = FindParent(p);
  if (!parent || !parent->isDirectory) Fail(winerr::kPathNotFound, p.display);
  return *parent;
}

// Gives file not found when the parent folder exists, and path not found when some folder above it
// is missing.
void FakeFileSystem::ThrowMissing(const ParsedPath& p) {
  Node* parent = FindParent(p);
  Fail(parent && parent->isDirectory ? winerr::kFileNotFound : winerr::kPathNotFound, p.display);
}

// Inserts under the upper-case key and replaces any entry with that key, so callers check absence
// first. The stored path keeps the caller's spelling of name.
FakeFileSystem::Node& FakeFileSystem::AddNode(Node& parent, const std::string& name,
                                              bool isDirectory) {
  Node node;
  node.path = ChildPath(parent.path, name);
  node.isDirectory = isDirectory;
  node.lastWriteUtc = clock_.UtcNow();
  std::string key = UpperInvariant(node.path);
  return nodes_[key] = std::move(node);
}

// Walks down from the root, creating each missing folder with the caller's spelling, and returns
// the deepest. A file on the way fails with already exists and that file's own path; folders made
// before the failure stay.
FakeFileSystem::Node& FakeFileSystem::EnsureFolders(const ParsedPath& p) {
  CheckRoot(p);
  Node* current = Find(p.rootKey);
  for (const auto& name : p.names) {
    Node* child = Find(UpperInvariant(ChildPath(current->path, name)));
    if (!child) child = &AddNode(*current, name, true);
    if (!child->isDirectory) Fail(winerr::kAlreadyExists, child->path);
    current = child;
  }
  return *current;
}

// A negative diskBudget_ means unlimited. Otherwise at most the remaining budget is accepted and
// full is set. With 10 bytes left, a 16-byte write takes 10 and leaves 0, and any later non-empty
// write takes 0 and reports full.
size_t FakeFileSystem::Charge(size_t size, bool& full) {
  full = false;
  size_t allowed = size;
  if (diskBudget_ >= 0) {
    if (static_cast<int64_t>(size) > diskBudget_) {
      allowed = static_cast<size_t>(diskBudget_);
      full = true;
    }
    diskBudget_ -= static_cast<int64_t>(allowed);
  }
  // bytesWritten_ counts only accepted bytes.
  bytesWritten_ += static_cast<int64_t>(allowed);
  return allowed;
}

// --- FileSystem ---------------------------------------------------------------

FileInfo FakeFileSystem::Stat(const std::string& path) {
  Before(FsOp::kStat, {path});
  ParsedPath p = Parse(path);
  std::lock_guard lock(mutex_);
  FileInfo info;
  // A missing local root is not an error here: it reads as an absent entry, and only a UNC root
  // fails. Exclusive holds do not block Stat.
  if (!roots_.count(p.rootKey)) {
    if (p.unc) Fail(winerr::kBadNetPath, p.display);
    return info;
  }
  if (Node* n = Find(p.key)) {
    info.exists = true;
    info.isDirectory = n->isDirectory;
    info.isLink = n->isLink;
    info.size = n->isDirectory ? 0 : static_cast<int64_t>(n->content->size());
    info.lastWriteUtc = n->lastWriteUtc;
  }
  return info;
}

// Existing folders are accepted, so repeating the call succeeds; only a file in the way fails.
void FakeFileSystem::CreateDirectories(const std::string& path) {
  Before(FsOp::kCreateDirectories, {path});
  ParsedPath p = Parse(path);
  RequireWritable(p);
  std::lock_guard lock(mutex_);
  EnsureFolders(p);
}

// Returns direct children only, in key order, by scanning nodes_ from the folder's key prefix.
std::vector<DirEntry> FakeFileSystem::List(const std::string& folder) {
  Before(FsOp::kList, {folder});
  ParsedPath p = Parse(folder);
  std::lock_guard lock(mutex_);
  CheckRoot(p);
  Node* dir = Find(p.key);
  if (!dir) Fail(winerr::kPathNotFound, p.display);
  if (!dir->isDirectory) Fail(kDirectoryNameInvalid, p.display);
  std::string prefix = p.key.back() == '\\' ? p.key : p.key + "\\";
  std::vector<DirEntry> entries;
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    // Skips deeper entries: with prefix C:\A\, the key C:\A\B\C has another backslash after the
    // prefix.
    if (it->first.find('\\', prefix.size()) != std::string::npos) continue;
    const Node& n = it->second;
    DirEntry e;
    // The name keeps the stored spelling, not the upper-case key.
    e.name = n.path.substr(n.path.rfind('\\') + 1);
    e.info.exists = true;
    e.info.isDirectory = n.isDirectory;
    e.info.isLink = n.isLink;
    e.info.size = n.isDirectory ? 0 : static_cast<int64_t>(n.content->size());
    e.info.lastWriteUtc = n.lastWriteUtc;
    entries.push_back(std::move(e));
  }
  return entries;
}

// Returns a copy of the content. A folder gives access denied, and a file held by a writer gives a
// sharing violation.
std::string FakeFileSystem::ReadAll(const std::string& path) {
  Before(FsOp::kReadAll, {path});
  ParsedPath p = Parse(path);
  std::lock_guard lock(mutex_);
  CheckRoot(p);
  Node* n = Find(p.key);
  if (!n) ThrowMissing(p);
  if (n->isDirectory) Fail(winerr::kAccessDenied, p.display);
  if (n->exclusiveHolders > 0) Fail(winerr::kSharingViolation, p.display);
  return *n->content;
}

// Creates an empty file in an existing folder. Any existing file or folder of that name fails with
// file exists.
std::unique_ptr<WritableFile> FakeFileSystem::CreateNew(const std::string& path) {
  Before(FsOp::kCreateNew, {path});
  ParsedPath p = Parse(path);
  RequireWritable(p);
  std::lock_guard lock(mutex_);
  CheckRoot(p);
  Node& parent = RequireParentFolder(p);
  if (Find(p.key)) Fail(winerr::kFileExists, p.display);
  Node& n = AddNode(parent, p.names.back(), false);
  // Until the writer is closed or destroyed, reads, appends, deletes, replaces and renames of this
  // file fail.
  n.exclusiveHolders = 1;
  return NewWriter(p.key, p.display);
}

// Fault rules run before the lock. Only what Charge accepts is appended; when the budget runs out,
// the partial data stays and disk full is thrown afterwards.
void FakeFileSystem::FileWrite(const std::string& key, const std::string& display,
                               const void* data, size_t size) {
  Before(FsOp::kWrite, {display});
  std::lock_guard lock(mutex_);
  Node* n = Find(key);
  if (!n) Fail(winerr::kInvalidHandle, display);
  bool full;
  size_t allowed = Charge(size, full);
  n->content->append(static_cast<const char*>(data), allowed);
  n->lastWriteUtc = clock_.UtcNow();
  if (full) Fail(winerr::kDiskFull, display);
}

// Writes already land in the node, so a flush only gives the hook and fault rules a chance to run.
void FakeFileSystem::FileFlush(const std::string& display) { Before(FsOp::kFlush, {display}); }

// The hold is released before Before, so an injected Close fault still leaves the file free for
// others.
void FakeFileSystem::FileClose(const std::string& key, const std::string& display) {
  {
    std::lock_guard lock(mutex_);
    if (Node* n = Find(key)) --n->exclusiveHolders;
  }
  Before(FsOp::kClose, {display});
}

// Appends in one step and creates the file if its folder exists, but refuses folders and files
// held by a writer. As in FileWrite, data beyond the disk budget is cut off and disk full is
// thrown after the partial append.
void FakeFileSystem::AppendExclusive(const std::string& path, const std::string& data) {
  Before(FsOp::kAppendExclusive, {path});
  ParsedPath p = Parse(path);
  RequireWritable(p);
  std::lock_guard lock(mutex_);
  CheckRoot(p);
  Node* n = Find(p.key);
  if (!n) {
    n = &AddNode(RequireParentFolder(p), p.names.back(), false);
  } else if (n->isDirectory) {
    Fail(winerr::kAccessDenied, p.display);
  } else if (n->exclusiveHolders > 0) {
    Fail(winerr::kSharingViolation, p.display);
  }
  bool full;
  size_t allowed = Charge(data.size(), full);
  n->content->append(data, 0, allowed);
  n->lastWriteUtc = clock_.UtcNow();
  if (full) Fail(winerr::kDiskFull, p.display);
}

// Puts the replacement's node at the replaced name, keeping that name's stored spelling and
// security, and can keep the old node under backup. Every check runs before nodes_ changes, so a
// failure leaves it untouched.
void FakeFileSystem::Replace(const std::string& replaced, const std::string& replacement,
                             const std::string& backup) {
  std::vector<std::string> named{replaced, replacement};
  // An empty backup means none. It is kept out of the list because Parse rejects an empty path.
  if (!backup.empty()) named.push_back(backup);
  Before(FsOp::kReplace, named);
  ParsedPath target = Parse(replaced), source = Parse(replacement);
  RequireWritable(target);
  RequireWritable(source);
  std::lock_guard lock(mutex_);
  CheckRoot(target);
  CheckRoot(source);
  Node* old = Find(target.key);
  Node* fresh = Find(source.key);
  if (!old) ThrowMissing(target);
  if (!fresh) ThrowMissing(source);
  if (old->isDirectory) Fail(winerr::kAccessDenied, target.display);
  if (fresh->isDirectory) Fail(winerr::kAccessDenied, source.display);
  if (old->exclusiveHolders > 0) Fail(winerr::kSharingViolation, target.display);
  if (fresh->exclusiveHolders > 0) Fail(winerr::kSharingViolation, source.display);
  if (target.rootKey != source.rootKey) Fail(17 /* ERROR_NOT_SAME_DEVICE */, source.display);
  if (target.key == source.key) Fail(winerr::kAccessDenied, source.display);

  Node oldCopy = *old;
  if (!backup.empty()) {
    ParsedPath b = Parse(backup);
    RequireWritable(b);
    CheckRoot(b);
    Node& parent = RequireParentFolder(b);
    if (Node* existing = Find(b.key)) {
      if (existing->isDirectory) Fail(winerr::kAccessDenied, b.display);
      if (existing->exclusiveHolders > 0) Fail(winerr::kSharingViolation, b.display);
      if (b.key == source.key) Fail(winerr::kAccessDenied, b.display);
      // A backup equal to the target is left alone, since the target entry is overwritten below;
      // any other existing backup file is dropped first.
      if (b.key != target.key) nodes_.erase(b.key);
    }
    // The backup gets the old node whole, content and security included, under the backup folder's
    // spelling.
    if (b.key != target.key) {
      Node moved = oldCopy;
      moved.path = ChildPath(parent.path, b.names.back());
      nodes_[b.key] = std::move(moved);
    }
  }
  Node next = *Find(source.key);
  next.path = oldCopy.path;
  // The new data takes over the old file's security, not its own.
  next.security = oldCopy.security;
  nodes_.erase(source.key);
  nodes_[target.key] = std::move(next);
}

// Moves from onto to, while the old node of to stays under keep, which must not exist yet. All
// three names must share one root, and that root must not be UNC. Unlike Replace, the moved node
// keeps its own security.
void FakeFileSystem::MoveOverKeeping(const std::string& from, const std::string& to,
                                     const std::string& keep) {
  Before(FsOp::kMoveOverKeeping, {from, to, keep});
  ParsedPath src = Parse(from), dst = Parse(to), second = Parse(keep);
  RequireWritable(src);
  RequireWritable(dst);
  RequireWritable(second);
  std::lock_guard lock(mutex_);
  CheckRoot(src);
  CheckRoot(dst);
  CheckRoot(second);
  if (dst.unc) Fail(winerr::kNotSupported, second.display);
  if (src.rootKey != dst.rootKey || dst.rootKey != second.rootKey)
    Fail(17 /* ERROR_NOT_SAME_DEVICE */, second.display);
  Node* fresh = Find(src.key);
  Node* old = Find(dst.key);
  if (!fresh) ThrowMissing(src);
  if (!old) ThrowMissing(dst);
  if (fresh->isDirectory || old->isDirectory || src.key == dst.key)
    Fail(winerr::kAccessDenied, dst.display);
  if (fresh->exclusiveHolders > 0) Fail(winerr::kSharingViolation, src.display);
  if (old->exclusiveHolders > 0) Fail(winerr::kSharingViolation, dst.display);
  Node& keepParent = RequireParentFolder(second);
  if (Find(second.key)) Fail(winerr::kAlreadyExists, second.display);

  Node kept = *Find(dst.key);  // the same content under a second name
  kept.path = ChildPath(keepParent.path, second.names.back());
  // The moved node takes the stored spelling of dst.
  Node next = *Find(src.key);
  next.path = Find(dst.key)->path;
  // keep cannot equal from or to, because both exist and an existing keep fails above.
  nodes_[second.key] = std::move(kept);
  nodes_.erase(src.key);
  nodes_[dst.key] = std::move(next);
}

// Moves a file or a whole folder tree into an existing folder. A case-only rename to the same key
// passes the exists check and changes the stored spelling.
void FakeFileSystem::Rename(const std::string& from, const std::string& to) {
  Before(FsOp::kRename, {from, to});
  ParsedPath src = Parse(from), dst = Parse(to);
  RequireWritable(src);
  RequireWritable(dst);
  std::lock_guard lock(mutex_);
  CheckRoot(src);
  CheckRoot(dst);
  Node* n = Find(src.key);
  if (!n) ThrowMissing(src);
  if (src.names.empty()) Fail(winerr::kAccessDenied, src.display);
  Node& parent = RequireParentFolder(dst);
  if (dst.key != src.key && Find(dst.key)) Fail(winerr::kAlreadyExists, dst.display);
  if (n->exclusiveHolders > 0) Fail(winerr::kSharingViolation, src.display);

  // Descendants are found by prefix in key order. Any held descendant refuses the whole move
  // before anything changes.
  const std::string srcPrefix = src.key + "\\";
  std::vector<std::string> moving{src.key};
  for (auto it = nodes_.lower_bound(srcPrefix);
       it != nodes_.end() && it->first.compare(0, srcPrefix.size(), srcPrefix) == 0; ++it) {
    if (it->second.exclusiveHolders > 0) Fail(winerr::kAccessDenied, src.display);
    moving.push_back(it->first);
  }
  if (dst.key.compare(0, srcPrefix.size(), srcPrefix) == 0)
    Fail(winerr::kAccessDenied, dst.display);  // a folder into itself

  // Each path is rewritten by swapping its oldBase prefix: renaming C:\a to C:\b turns C:\a\x into
  // C:\b\x.
  const std::string oldBase = n->path;
  const std::string newBase = ChildPath(parent.path, dst.names.back());
  std::vector<Node> moved;
  // Every old entry is erased before any new one is inserted. Otherwise a case-only rename, whose
  // new key equals the old one, would erase its own new entry.
  for (const auto& key : moving) {
    Node node = nodes_[key];
    node.path = newBase + node.path.substr(oldBase.size());
    moved.push_back(std::move(node));
    nodes_.erase(key);
  }
  for (auto& node : moved) {
    std::string key = UpperInvariant(node.path);
    nodes_[key] = std::move(node);
  }
}

// Removes files only; folders go through RemoveDirectory.
void FakeFileSystem::Delete(const std::string& path) {
  Before(FsOp::kDelete, {path});
  ParsedPath p = Parse(path);
  RequireWritable(p);
  std::lock_guard lock(mutex_);
  CheckRoot(p);
  Node* n = Find(p.key);
  if (!n) ThrowMissing(p);
  if (n->isDirectory) Fail(winerr::kAccessDenied, p.display);
  if (n->exclusiveHolders > 0) Fail(winerr::kSharingViolation, p.display);
  nodes_.erase(p.key);
}

// Removes an empty folder that is not a root. The first key at or after the prefix shows whether
// any child exists.
void FakeFileSystem::RemoveDirectory(const std::string& path) {
  Before(FsOp::kRemoveDirectory, {path});
  ParsedPath p = Parse(path);
  RequireWritable(p);
  std::lock_guard lock(mutex_);
  CheckRoot(p);
  Node* n = Find(p.key);
  if (!n) ThrowMissing(p);
  if (!n->isDirectory) Fail(kDirectoryNameInvalid, p.display);
  if (p.names.empty()) Fail(winerr::kAccessDenied, p.display);
  const std::string prefix = p.key + "\\";
  auto next = nodes_.lower_bound(prefix);
  if (next != nodes_.end() && next->first.compare(0, prefix.size(), prefix) == 0)
    Fail(winerr::kDirNotEmpty, p.display);
  nodes_.erase(p.key);
}

}  // namespace zeva::platform::fake
