#pragma once

// In-memory platform for unit tests: a Windows-like file system with fault
// injection, a settable clock and time zone, an in-process table of named
// objects, a scripted console and fixed folders.
//
//   zeva::platform::fake::FakeEnv env;
//   zeva::platform::Env::Scope scope(env);
//   env.files.FailNext(FsOp::kCreateNew, "*.tmp", zeva::winerr::kAccessDenied);
//
// Every part is safe for concurrent use; hooks run without any fake lock held.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Platform.h"

namespace zeva::platform::fake {

// Windows error code the fake answers for a folder given where a file is
// expected and the reverse (ERROR_DIRECTORY).
constexpr int kDirectoryNameInvalid = 267;
// ReleaseMutex by a handle that does not own the mutex (ERROR_NOT_OWNER).
constexpr int kNotOwner = 288;

class FakeClock : public Clock {
 public:
  // 2026-01-15 10:00:00 UTC unless set otherwise.
  FakeClock();
  Ticks UtcNow() override;
  // Advances the clock by the time slept and records it; nothing waits.
  void SleepMs(int milliseconds) override;

  void Set(Ticks utc);
  void Advance(Ticks delta);
  // Each UtcNow() call moves the clock on by `step` after answering (0 = off).
  void SetAutoAdvance(Ticks step);
  // Called after each SleepMs with the milliseconds slept.
  void SetSleepHook(std::function<void(int)> hook);
  std::vector<int> Sleeps();

 private:
  std::mutex mutex_;
  Ticks now_;
  Ticks autoAdvance_ = 0;
  std::vector<int> sleeps_;
  std::function<void(int)> sleepHook_;
};

class FakeTimeZone : public TimeZone {
 public:
  // UTC+03:00 unless set otherwise.
  FakeTimeZone();
  Ticks ToLocal(Ticks utc) override;
  void SetOffset(Ticks offset);
  // For daylight saving tests: any mapping from UTC to local time.
  void SetRule(std::function<Ticks(Ticks)> toLocal);

 private:
  std::mutex mutex_;
  std::function<Ticks(Ticks)> rule_;
};

// The operations of FakeFileSystem a fault can be attached to. kWrite, kFlush
// and kClose are the calls on a file returned by CreateNew.
enum class FsOp {
  kStat,
  kCreateDirectories,
  kList,
  kReadAll,
  kCreateNew,
  kWrite,
  kFlush,
  kClose,
  kAppendExclusive,
  kReplace,
  kRename,
  kDelete,
  kRemoveDirectory,
};
const char* ToString(FsOp op);

struct FakeEntry {
  std::string path;  // normalised Windows form in the case it was created with
  bool isDirectory = false;
  bool isLink = false;
  int64_t size = 0;
  Ticks lastWriteUtc = kMinTime;
};

// Windows semantics: names compare case-insensitively, "/" and "\\?\" forms are
// accepted, "." and ".." are resolved, parents must exist. Drive C: exists;
// other drives and UNC shares ("\\server\share") exist once added. A missing
// drive fails with kPathNotFound, a share that was not added with kBadNetPath.
// Invalid name characters (<>:"|?* and control characters) fail with kInvalidName.
class FakeFileSystem : public FileSystem {
 public:
  explicit FakeFileSystem(Clock& clock);
  ~FakeFileSystem() override;

  FileInfo Stat(const std::string& path) override;
  void CreateDirectories(const std::string& path) override;
  std::vector<DirEntry> List(const std::string& folder) override;
  std::string ReadAll(const std::string& path) override;
  std::unique_ptr<WritableFile> CreateNew(const std::string& path) override;
  void AppendExclusive(const std::string& path, const std::string& data) override;
  void Replace(const std::string& replaced, const std::string& replacement,
               const std::string& backup) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Delete(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override;

  // --- Set-up -------------------------------------------------------------
  void AddDrive(const std::string& drive);  // "D:"
  void AddShare(const std::string& share);  // "\\server\share"
  // Writes a file, creating its folders; replaces an existing file's content.
  void PutFile(const std::string& path, const std::string& content);
  void SetLastWrite(const std::string& path, Ticks utc);
  // Marks an existing file or folder as a symbolic link / mount point.
  void SetLink(const std::string& path, bool isLink);
  // Opaque stand-in for a file's owner, mode and access list: Replace hands the
  // replaced file's value to the replacement, Rename keeps the moved file's.
  void SetSecurity(const std::string& path, const std::string& security);
  std::string Security(const std::string& path);
  // Another process holds the file open without sharing: every open, replace,
  // rename and delete of it fails with kSharingViolation until released.
  void HoldExclusive(const std::string& path);
  void ReleaseExclusive(const std::string& path);

  // --- Fault injection ----------------------------------------------------
  // The next `times` calls of `op` naming a path that matches `pattern` fail
  // with `code` before doing anything (times < 0: every call). The pattern is
  // a path in any accepted form with "*" and "?" wildcards, compared without
  // regard to case; an empty pattern matches every path. Replace and Rename
  // match any path they name. Rules are tried in the order they were added.
  void FailNext(FsOp op, const std::string& pattern, int code, int times = 1);
  void FailAlways(FsOp op, const std::string& pattern, int code);
  void ClearFaults();
  // The disk takes `bytes` more bytes through Write and AppendExclusive; the
  // write that crosses the limit stores what still fits and then fails with
  // kDiskFull, as does every later write. Negative: no limit (the start).
  void SetDiskFullAfter(int64_t bytes);
  // Called before each operation with the operation and its first path.
  void SetOperationHook(std::function<void(FsOp, const std::string&)> hook);

  // --- Inspection ---------------------------------------------------------
  // Every file and folder (roots excluded) in path order.
  std::vector<FakeEntry> Entries();
  // Paths of the files (not folders) below `folder`, at any depth.
  std::vector<std::string> FilesBelow(const std::string& folder);
  std::string Content(const std::string& path);  // throws like ReadAll, ignores sharing
  int64_t BytesWritten();                         // through Write and AppendExclusive

 private:
  struct Node {
    std::string path;
    bool isDirectory = false;
    bool isLink = false;
    std::string content;
    Ticks lastWriteUtc = kMinTime;
    int exclusiveHolders = 0;
    std::string security;
  };
  struct Fault {
    FsOp op;
    std::string pattern;  // normalised upper case, wildcards kept
    int code;
    int remaining;        // < 0: forever
  };
  class File;
  friend class File;

  struct ParsedPath {
    std::string display;            // normalised form as given
    std::string key;                // upper case of display
    std::string rootKey;            // "C:\" or "\\SERVER\SHARE"
    std::string rootDisplay;
    bool unc = false;
    std::vector<std::string> names;  // components below the root
  };
  // Normalised path; kInvalidName for relative paths and invalid characters.
  static ParsedPath Parse(const std::string& path);

  // The helpers below expect mutex_ held.
  void CheckRoot(const ParsedPath& p) const;
  Node* Find(const std::string& key);
  Node* FindParent(const ParsedPath& p);
  Node& RequireParentFolder(const ParsedPath& p);
  [[noreturn]] void ThrowMissing(const ParsedPath& p);  // 2 or 3 by the parent
  Node& AddNode(Node& parent, const std::string& name, bool isDirectory);
  Node& EnsureFolders(const ParsedPath& p);
  size_t Charge(size_t size, bool& full);

  // Calls the hook, then fails when a fault rule matches; without mutex_ held.
  void Before(FsOp op, const std::vector<std::string>& paths);
  void FileWrite(const std::string& key, const std::string& display, const void* data,
                 size_t size);
  void FileFlush(const std::string& display);
  void FileClose(const std::string& key, const std::string& display);
  static bool Matches(const std::string& pattern, const std::string& key);
  static std::string NormalisePattern(const std::string& pattern);

  Clock& clock_;
  std::mutex mutex_;
  std::set<std::string> roots_;  // keys: "C:", "\\SERVER\SHARE"
  std::map<std::string, Node> nodes_;
  std::vector<Fault> faults_;
  int64_t diskBudget_ = -1;
  int64_t bytesWritten_ = 0;
  std::function<void(FsOp, const std::string&)> hook_;
};

// Named objects of this process only. Mutex ownership is per handle, as with
// the Linux lock files: a second handle in the same thread does not own it.
// A wait on a mutex held elsewhere does not block: it moves the fake clock on
// by the timeout and answers kTimeout.
class FakeNamedObjects : public NamedObjects {
 public:
  explicit FakeNamedObjects(FakeClock& clock);
  ~FakeNamedObjects() override;

  std::unique_ptr<NamedMutex> OpenMutex(const std::string& name) override;
  std::unique_ptr<NamedMutex> CreateOwnedMutex(const std::string& name, bool& existed) override;
  bool MutexExists(const std::string& name) override;
  std::unique_ptr<EventListener> CreateEvent(const std::string& name) override;
  bool SetEvent(const std::string& name) override;

  // Another process takes the mutex (and keeps it until released here).
  void HoldElsewhere(const std::string& name);
  void ReleaseElsewhere(const std::string& name);
  // The holder elsewhere died while holding it: the next Wait gets kAbandoned.
  void AbandonElsewhere(const std::string& name);
  // SetEvent of this name answers false (access denied).
  void DenyEvent(const std::string& name, bool denied = true);
  bool EventIsSet(const std::string& name);
  int SetEventCalls(const std::string& name);

 private:
  struct MutexState {
    const void* owner = nullptr;  // a handle of this process
    int recursion = 0;
    bool heldElsewhere = false;
    bool abandoned = false;
  };
  struct EventState {
    int listeners = 0;
    bool set = false;
    bool denied = false;
    int setCalls = 0;
  };
  class Mutex;
  class Listener;
  friend class Mutex;
  friend class Listener;

  NamedMutex::WaitResult Wait(const std::string& name, const void* handle, int timeoutMs);
  void Release(const std::string& name, const void* handle, bool quiet);
  bool TakeEvent(const std::string& name);
  void DropListener(const std::string& name);

  FakeClock& clock_;
  std::mutex mutex_;
  std::map<std::string, MutexState> mutexes_;
  std::map<std::string, EventState> events_;
};

class FakeConsole : public Console {
 public:
  void Out(const std::string& text) override;
  void Err(const std::string& text) override;
  std::unique_ptr<KeyReader> OpenKeys() override;
  bool ErrIsTerminal() override;
  void ShowError(const std::string& title, const std::string& message) override;

  // Keys of the next OpenKeys calls, in order; after them ReadKey gives kEnter.
  void SetKeys(std::vector<Key> keys);
  // Each UTF-8 character becomes a key; "\n" is Enter, "\b" Backspace.
  void SetTypedText(const std::string& text);
  // OpenKeys answers null (input redirected, no console).
  void SetKeysUnavailable(bool unavailable = true);
  void SetErrIsTerminal(bool terminal);

  std::string OutText();
  std::string ErrText();
  std::vector<std::pair<std::string, std::string>> ShownErrors();  // (title, message)
  int KeyReadersOpened();
  int KeyReadersClosed();  // a closed reader has restored the terminal

 private:
  class Reader;
  friend class Reader;

  std::mutex mutex_;
  std::string out_, err_;
  std::vector<std::pair<std::string, std::string>> shown_;
  std::vector<Key> keys_;
  size_t nextKey_ = 0;
  bool unavailable_ = false;
  bool errIsTerminal_ = true;
  int opened_ = 0;
  int closed_ = 0;
};

class FakeFolders : public Folders {
 public:
  std::string CommonAppData() override;
  std::string ProgramFiles() override;
  std::string Temp() override;

  std::string commonAppData = "C:\\ProgramData";
  std::string programFiles = "C:\\Program Files";
  std::string temp = "C:\\Temp";
};

// The three folders of FakeFolders exist on drive C: from the start.
class FakeEnv : public Env {
 public:
  FakeEnv();

  FileSystem& Files() override { return files; }
  Clock& Time() override { return clock; }
  TimeZone& Zone() override { return zone; }
  NamedObjects& Objects() override { return objects; }
  Console& Terminal() override { return console; }
  Folders& Dirs() override { return folders; }

  FakeClock clock;
  FakeTimeZone zone;
  FakeFileSystem files{clock};
  FakeNamedObjects objects{clock};
  FakeConsole console;
  FakeFolders folders;
};

}  // namespace zeva::platform::fake
