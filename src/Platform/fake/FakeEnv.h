#pragma once

// In-memory platform for unit tests: a Windows-like file system with fault
// injection, a settable clock and time zone, an in-process table of named
// objects, a scripted console, fixed folders, sealing bound to a fake machine
// and a table of share connections.
//
//   zeva::platform::fake::FakeEnv env;
//   zeva::platform::Env::Scope scope(env);
//   env.files.FailNext(FsOp::kCreateNew, "*.tmp", zeva::winerr::kAccessDenied);
//
// Every part is safe for concurrent use; hooks run without any fake lock held.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Platform.h"
#include "Platform/fake/FakeMail.h"
#include "Platform/fake/FakeSealer.h"
#include "Platform/fake/FakeShareConnections.h"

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
// and kClose are the calls on a file returned by CreateNew or OpenAppend;
// kRead is a Read on a file returned by OpenRead.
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
  kOpenRead,
  kRead,
  kOpenAppend,
  kSetLastWriteTime,
  kFreeSpace,
  kCopyAccessList,
  kMoveOverKeeping,
};
const char* ToString(FsOp op);

// The security RestrictToAdministrators gives a folder, in the Windows
// descriptor notation: protected, full control for LocalSystem and
// Administrators, inherited by subfolders and files.
constexpr const char* kAdministratorsOnly = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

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
//
// Sharing: a file held by CreateNew, OpenAppend or HoldExclusive refuses every
// other open (OpenRead, ReadAll, OpenAppend, AppendExclusive), SetLastWriteTime,
// Replace, Rename and Delete with kSharingViolation. Readers of OpenRead block
// nobody: the file may be written, renamed, replaced and deleted under them,
// and they go on reading the data they opened (with later in-place writes).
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
  // Drives give files second names; shares, like SMB, do not (kNotSupported).
  void MoveOverKeeping(const std::string& from, const std::string& to,
                       const std::string& keep) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Delete(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override;
  std::unique_ptr<ReadableFile> OpenRead(const std::string& path) override;
  std::unique_ptr<WritableFile> OpenAppend(const std::string& path) override;
  void SetLastWriteTime(const std::string& path, Ticks utc) override;
  std::optional<int64_t> FreeSpace(const std::string& folder) override;
  void CopyAccessList(const std::string& from, const std::string& to) override;
  int ParallelTransfers(const std::string& path) override;
  // Shares, as on the real platform.
  bool IsNetworkVolume(const std::string& path) override;
  // Sets the folder's security to kAdministratorsOnly.
  void RestrictToAdministrators(const std::string& folder) override;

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
  // What FreeSpace answers for every folder of the drive ("D:") or share
  // ("\\server\share"); nullopt: the volume does not tell. Writes do not
  // change it (SetDiskFullAfter decides when writes fail). 1 TiB unless set.
  void SetFreeSpace(const std::string& root, std::optional<int64_t> bytes);
  // A volume that cannot store access lists (FAT, some NAS): CopyAccessList
  // onto it fails with kNotSupported.
  void SetStoresAccessLists(const std::string& root, bool stores);
  // What ParallelTransfers answers for every path; 1 unless set, so that a
  // fault injected after N bytes or calls meets a known file.
  void SetParallelTransfers(int transfers);

  // --- Fault injection ----------------------------------------------------
  // The next `times` calls of `op` naming a path that matches `pattern` fail
  // with `code` before doing anything (times < 0: every call). The pattern is
  // a path in any accepted form with "*" and "?" wildcards, compared without
  // regard to case; an empty pattern matches every path. Replace and Rename
  // match any path they name. Rules are tried in the order they were added.
  void FailNext(FsOp op, const std::string& pattern, int code, int times = 1);
  void FailAlways(FsOp op, const std::string& pattern, int code);
  void ClearFaults();
  // A dropped connection: each of the next `times` files opened by OpenRead
  // whose path matches `pattern` (times < 0: every one) delivers `bytes` bytes
  // through Read, wherever it was sought to, and then fails every further
  // Read with `code` (kNetNameDeleted for a lost share).
  void FailReadAfter(const std::string& pattern, int64_t bytes, int code, int times = 1);
  // Called before every Read with the path as opened, the file offset and the
  // size asked for, without any fake lock held: a test may change the file.
  void SetReadHook(std::function<void(const std::string&, int64_t, size_t)> hook);
  // The disk takes `bytes` more bytes through Write (files of CreateNew and
  // OpenAppend) and AppendExclusive; the write that crosses the limit stores
  // what still fits and then fails with kDiskFull, as does every later write.
  // Negative: no limit (the start).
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
  int OpenReaders(const std::string& path);       // files of OpenRead not yet destroyed

 private:
  struct Node {
    std::string path;
    bool isDirectory = false;
    bool isLink = false;
    // The file's data, shared by every name of it and by open readers: a
    // reader keeps reading it after the name is deleted or replaced.
    std::shared_ptr<std::string> content = std::make_shared<std::string>();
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
  struct ReadFault {
    std::string pattern;
    int64_t bytes;
    int code;
    int remaining;
  };
  class File;
  class Reader;
  friend class File;
  friend class Reader;
  friend class FakeSnapshots;

  struct ParsedPath {
    std::string display;            // normalised form as given
    std::string key;                // upper case of display
    std::string rootKey;            // "C:\" or "\\SERVER\SHARE"
    std::string rootDisplay;
    bool unc = false;
    bool snapshot = false;           // below a snapshot's device root: read-only
    std::vector<std::string> names;  // components below the root
  };
  // Normalised path; kInvalidName for relative paths and invalid characters.
  static ParsedPath Parse(const std::string& path);
  static void RequireWritable(const ParsedPath& p);  // kAccessDenied in a snapshot
  static std::string RootKeyOf(const std::string& root);  // "D:" or "\\s\x" -> key

  // For FakeSnapshots: copies the drive's files and folders below `deviceRoot`
  // (kPathNotFound for a missing drive) / removes such a copy.
  void Freeze(const std::string& volumeRoot, const std::string& deviceRoot);
  void DropFrozen(const std::string& deviceRoot);

  // The helpers below expect mutex_ held.
  void CheckRoot(const ParsedPath& p) const;
  Node* Find(const std::string& key);
  Node* FindParent(const ParsedPath& p);
  Node& RequireParentFolder(const ParsedPath& p);
  [[noreturn]] void ThrowMissing(const ParsedPath& p);  // 2 or 3 by the parent
  Node& AddNode(Node& parent, const std::string& name, bool isDirectory);
  Node& EnsureFolders(const ParsedPath& p);
  size_t Charge(size_t size, bool& full);

  // The writer of CreateNew and OpenAppend; the caller has counted it in the
  // node's exclusiveHolders.
  std::unique_ptr<WritableFile> NewWriter(const std::string& key, const std::string& display);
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
  std::vector<ReadFault> readFaults_;
  std::function<void(const std::string&, int64_t, size_t)> readHook_;
  std::map<std::string, std::optional<int64_t>> freeSpace_;  // by root key
  std::atomic<int> parallelTransfers_{1};
  std::set<std::string> rootsWithoutAcl_;
  std::map<std::string, int> openReaders_;  // by key as opened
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
  // What was written to standard error while a key reader was open (echo off).
  std::string ErrTextWhileKeysOpen();

 private:
  class Reader;
  friend class Reader;

  std::mutex mutex_;
  std::string out_, err_, errWhileKeysOpen_;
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

// Shadow copies of the fake's drives. A snapshot's device path is
// "\\?\GLOBALROOT\Device\HarddiskVolumeShadowCopy<N>" (N counts from 1);
// below it the volume's files and folders appear read-only as they were when
// it was made, files held open by others included (writes fail with
// kAccessDenied); Delete removes that view. Drives are supported unless set
// otherwise; shares never are. Create of an unsupported volume fails with
// kNotSupported, of a missing drive with kPathNotFound; Delete of an id that
// is not live fails with kInvalidParameter. Safe for concurrent use.
class FakeSnapshots : public SnapshotProvider {
 public:
  explicit FakeSnapshots(FakeFileSystem& files);
  bool Supports(const std::string& volumeRoot) override;
  Snapshot Create(const std::string& volumeRoot) override;
  void Delete(const std::string& id) override;

  void SetSupported(const std::string& volumeRoot, bool supported);
  // The next `times` Create / Delete calls fail with `code` (times < 0: all).
  void FailCreate(int code, int times = 1);
  void FailDelete(int code, int times = 1);
  // The next `times` Create calls make the snapshot but report an empty
  // device path (the caller must delete it again).
  void LoseDevicePathNext(int times = 1);
  // Snapshots made and not yet deleted.
  std::vector<Snapshot> Live();
  int CreateCalls();

 private:
  FakeFileSystem& files_;
  std::mutex mutex_;
  std::map<std::string, bool> supported_;  // by root key ("D:\")
  std::vector<Snapshot> live_;
  int next_ = 1;
  int createCalls_ = 0;
  int createFailCode_ = 0, createFailTimes_ = 0;
  int deleteFailCode_ = 0, deleteFailTimes_ = 0;
  int lostDevicePaths_ = 0;
};

// An in-process service manager. Services are known once added; Start and
// Stop take effect at once (no pending states unless set). RunService hosts a
// handler in the calling thread until RequestStop or RequestShutdown, which
// any other thread may call; Stop of a hosted service requests its stop too.
// RunService of a service that was not added fails with 1063, as a process
// not started by the service manager does on Windows.
class FakeServiceControl : public ServiceControl {
 public:
  void RunService(const std::string& name, ServiceHandler& handler) override;
  ServiceState Query(const std::string& name) override;
  void Start(const std::string& name) override;
  void Stop(const std::string& name) override;

  // Installs the service in `state`; kNotInstalledOrUnreachable removes it.
  void SetState(const std::string& name, ServiceState state);
  // The next Start or Stop (or RunService: its start) fails with `code`.
  void FailNextStart(int code);
  void FailNextStop(int code);
  void RequestStop(const std::string& name);
  void RequestShutdown(const std::string& name);
  // Waits (real time) until RunService of `name` has reported running.
  bool WaitUntilHosted(const std::string& name, int timeoutMs);
  // "Start:<name>", "Stop:<name>", "OnStart:<name>", "OnStop:<name>",
  // "OnShutdown:<name>" in order.
  std::vector<std::string> Calls();

 private:
  enum class Request { kNone, kStop, kShutdown };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, ServiceState> states_;
  std::map<std::string, Request> hosted_;  // services in RunService
  std::vector<std::string> calls_;
  int failStart_ = 0, failStop_ = 0;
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
  SnapshotProvider& Snapshots() override { return snapshots; }
  ServiceControl& Services() override { return services; }
  SecretSealer& Sealer() override { return sealer; }
  ShareConnections& Shares() override { return shares; }
  MailTransport& Mail() override { return mail; }
  SqlServerClient& SqlServer() override { return sqlServer; }

  FakeClock clock;
  FakeTimeZone zone;
  FakeFileSystem files{clock};
  FakeNamedObjects objects{clock};
  FakeConsole console;
  FakeFolders folders;
  FakeSnapshots snapshots{files};
  FakeServiceControl services;
  FakeSealer sealer;
  FakeShareConnections shares;
  FakeMailTransport mail;
  FakeSqlServerClient sqlServer;
};

}  // namespace zeva::platform::fake
