#pragma once

// What the product needs of an operating system. The core includes only this
// header; linux/ implements it for real, fake/ in memory for unit tests, and a
// windows/ implementation can be added without touching the core.
//
// Paths passed here are in the product's Windows form: drive paths
// ("C:\srv\veri" or "C:/srv/veri"), UNC paths ("\\server\share\x") or their
// extended forms ("\\?\C:\...", "\\?\UNC\server\share\..."). Failures are
// ZevaError with the Windows error code of the failure.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Common/Error.h"
#include "Common/Time.h"

namespace zeva::platform {

struct FileInfo {
  bool exists = false;
  bool isDirectory = false;
  bool isLink = false;  // symbolic link or mount point: never followed by the product
  // Neither a file nor a folder nor a link (a FIFO, socket or device on
  // Linux): never opened for reading by the product.
  bool isSpecial = false;
  int64_t size = 0;
  Ticks lastWriteUtc = kMinTime;
};

struct DirEntry {
  std::string name;
  FileInfo info;
};

// A file opened by OpenRead: sequential reads while other processes may go on
// reading, writing, renaming and deleting it.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Up to `size` bytes; 0 only at the end of the file.
  virtual size_t Read(void* buffer, size_t size) = 0;
  virtual void Seek(int64_t offset) = 0;
};

// A file opened for writing by CreateNew or OpenAppend: exclusive, nobody else may open it.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual void Write(const void* data, size_t size) = 0;
  void Write(const std::string& s) { Write(s.data(), s.size()); }
  // Through to the disk (FlushFileBuffers).
  virtual void Flush() = 0;
  virtual void Close() = 0;
};

// A new file made by CreateNewToReadBack: written, then read back from its
// first byte before anything relies on it (a copy verified against its source).
class ReadBackFile : public WritableFile {
 public:
  // Ends the writing and gives the file's content from its first byte as the
  // volume holds it now: every Read is answered by the volume (the disk or
  // the server), never from a copy of the written bytes kept by this
  // process. Valid until the file is closed; called at most once.
  virtual ReadableFile& ReadBack() = 0;
  // Closes the file, then gives it `utc` as its last-write time. Its access
  // time may become the present instead of staying as it was (the file was
  // just written and read).
  virtual void CloseWithLastWriteTime(Ticks utc) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual FileInfo Stat(const std::string& path) = 0;
  bool Exists(const std::string& path) { return Stat(path).exists; }
  // Creates the folder and its missing parents; existing folders stay as they are.
  virtual void CreateDirectories(const std::string& path) = 0;
  virtual std::vector<DirEntry> List(const std::string& folder) = 0;

  // Whole content, opened while allowing others to read, write, rename and delete.
  virtual std::string ReadAll(const std::string& path) = 0;
  // Creates a file that must not exist yet (kFileExists otherwise), unshared.
  virtual std::unique_ptr<WritableFile> CreateNew(const std::string& path) = 0;
  // CreateNew for a file that is read back before it is used. This default
  // closes the written file and opens it again for the reading (OpenRead),
  // and sets the time with SetLastWriteTime; a share reads and closes
  // through the one handle instead, sparing the round trips of a second
  // open, a second close and a look at the access time.
  virtual std::unique_ptr<ReadBackFile> CreateNewToReadBack(const std::string& path);
  // Appends to a file, creating it when needed, without letting other writers
  // in for the moment of the append; a concurrent append fails with kSharingViolation.
  virtual void AppendExclusive(const std::string& path, const std::string& data) = 0;

  // Appends `data` to the end of the file in one write, creating the file
  // when needed. Appends of other processes at the same moment land whole
  // before or after it and never make it fail (a log every process writes).
  virtual void AppendAtomic(const std::string& path, const std::string& data) {
    AppendExclusive(path, data);
  }
  // The whole content of a regular file of at most `maxBytes`, read as
  // ReadAll does. A link is never followed: a link, a FIFO, a device or a
  // folder fails with kCantAccessFile without being waited on, and so does a
  // longer file.
  virtual std::string ReadRegularFile(const std::string& path, size_t maxBytes) {
    std::string content = ReadAll(path);
    if (content.size() > maxBytes) ThrowSystemError(winerr::kCantAccessFile, path);
    return content;
  }

  // ReplaceFile: `replacement` takes the place of `replaced` in one step and
  // takes over its mode, owner and access list. With a non-empty `backup`
  // the old content stays under that name (an older one is overwritten).
  virtual void Replace(const std::string& replaced, const std::string& replacement,
                       const std::string& backup) = 0;
  // The file `from` takes the name of the file `to` in one step, after the
  // replaced content got the second name `keep` (a hard link; `keep` must
  // not exist): `to` names the old or the new content at every moment, and
  // the old content stays under `keep`. The moved file keeps its own mode,
  // owner and access list. A volume without hard links fails with
  // kNotSupported before anything changed.
  virtual void MoveOverKeeping(const std::string& from, const std::string& to,
                               const std::string& keep) {
    (void)from;
    (void)to;
    ThrowSystemError(winerr::kNotSupported, keep);
  }
  // MoveFile: fails with kAlreadyExists when `to` exists.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  // DeleteFile: a missing file fails with kFileNotFound.
  virtual void Delete(const std::string& path) = 0;
  virtual void RemoveDirectory(const std::string& path) = 0;

  // Sequential reading with full sharing (see ReadableFile).
  virtual std::unique_ptr<ReadableFile> OpenRead(const std::string& path) = 0;
  // An existing file opened exclusively for writing at its end (a resumed
  // transfer). Fails with kFileNotFound when it does not exist.
  virtual std::unique_ptr<WritableFile> OpenAppend(const std::string& path) = 0;
  virtual void SetLastWriteTime(const std::string& path, Ticks utc) = 0;
  // Bytes available to the caller on the volume holding `folder`; nothing
  // when the volume does not tell (some NAS).
  virtual std::optional<int64_t> FreeSpace(const std::string& folder) = 0;
  // How many files a run may transfer at once from or to `path` with profit
  // (overlapping one file's disk sync with the next one's reading). 1, the
  // default, keeps a run strictly one file after another.
  virtual int ParallelTransfers(const std::string& path) {
    (void)path;
    return 1;
  }
  // Whether `path` lies on a network volume, where every call is a round
  // trip to a server and one listing of a folder costs less than a Stat of
  // each name in it: a run then reads the copies of a folder from its
  // listing and asks for the free space less often.
  virtual bool IsNetworkVolume(const std::string& path) {
    (void)path;
    return false;
  }
  // The same place written as the machine reaches it, for telling whether
  // two job paths overlap: a drive letter mapped into another drive's tree
  // is replaced by that place (on Linux, "D:\Yedek" with D: = /srv/d is
  // "C:\srv\d\Yedek"). Paths the platform cannot place (shares, unmapped
  // letters) come back unchanged. Reads nothing but the drive mapping.
  virtual std::string HostLocation(const std::string& path) { return path; }
  // Gives `to` the access-control list of `from` (owner, mode and ACL on
  // Linux). A volume that cannot store it fails (kNotSupported) rather than
  // dropping the permissions without notice.
  virtual void CopyAccessList(const std::string& from, const std::string& to) = 0;
  // Gives the existing `folder` a protected access list of exactly two
  // entries, LocalSystem and Administrators with full control, both inherited
  // by what is created below it (root and the administrators' group, or root
  // alone where the machine has no such group, on Linux). A backend that
  // keeps no access lists (shares) fails with kNotSupported.
  virtual void RestrictToAdministrators(const std::string& folder) {
    ThrowSystemError(winerr::kNotSupported, folder);
  }
  // Creates a missing `folder` (its missing parents as CreateDirectories
  // does) with the access list of RestrictToAdministrators from its first
  // moment, so that nothing made below it is ever open to other users,
  // whatever the process's defaults for new files. An existing folder stays
  // as it is.
  virtual void CreateAdminOnlyDirectory(const std::string& folder) {
    if (Exists(folder)) return;
    CreateDirectories(folder);
    RestrictToAdministrators(folder);
  }
  // Lets every local user read the existing `path` (a file) or list and
  // read it (a folder), whatever the process's defaults for new files;
  // administrators keep full control. Nothing on a backend that keeps no
  // access lists of its own.
  virtual void ShareForReading(const std::string& path) { (void)path; }
};

// Point-in-time, read-only views of a local volume (shadow copies).
class SnapshotProvider {
 public:
  struct Snapshot {
    std::string id;
    // Extended-form path ("\\?\...") under which the volume's root appears
    // in the snapshot.
    std::string devicePath;
  };
  // Where a full local path lies: the root of the volume that holds it, in
  // the form Supports and Create take, and the rest of the path below that
  // root ("" for the root itself).
  struct Location {
    std::string volumeRoot;
    std::string below;
    // Folders inside the path where other volumes are mounted: a snapshot
    // of this volume shows them empty.
    std::vector<std::string> apart;
  };
  virtual ~SnapshotProvider() = default;
  // The volume of a full local path ("D:" or "D:\Veri"). Where a drive is
  // one volume, that is the drive root ("D:\") and the path below it.
  virtual Location Locate(const std::string& fullPath) {
    return Location{
        fullPath.substr(0, 2) + "\\", fullPath.size() > 3 ? fullPath.substr(3) : "", {}};
  }
  // Whether the volume of `volumeRoot` (a drive root such as "D:\") can be
  // snapshotted by this provider.
  virtual bool Supports(const std::string& volumeRoot) = 0;
  virtual Snapshot Create(const std::string& volumeRoot) = 0;
  virtual void Delete(const std::string& id) = 0;
  // Deletes the snapshots that this provider made in processes which ended
  // without deleting them (killed, crashed), never one still in use and
  // never anything it did not make; returns how many it deleted. Where
  // snapshots end with their process, there is nothing to do.
  virtual int RemoveLeftovers() { return 0; }
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Ticks UtcNow() = 0;
  virtual void SleepMs(int milliseconds) = 0;
};

class TimeZone {
 public:
  virtual ~TimeZone() = default;
  // Local wall-clock time of a UTC instant, with the machine's zone and its
  // daylight saving rules at that instant.
  virtual Ticks ToLocal(Ticks utc) = 0;
};

// Windows named mutex. Created without ownership; Wait takes it.
class NamedMutex {
 public:
  enum class WaitResult { kAcquired, kAbandoned, kTimeout };
  virtual ~NamedMutex() = default;  // releases when held
  // kAbandoned: the previous owner ended while holding it; it is ours now.
  virtual WaitResult Wait(int timeoutMs) = 0;
  virtual void Release() = 0;
};

// Windows auto-reset event used as a one-way "show yourself" signal.
class EventListener {
 public:
  virtual ~EventListener() = default;
  // Tests without waiting; a set event is reset by the test. Several signals
  // since the last test count as one.
  virtual bool TryTake() = 0;
};

class NamedObjects {
 public:
  virtual ~NamedObjects() = default;
  // Names are "Global\..." (machine) or "Local\..." (this logon session).
  virtual std::unique_ptr<NamedMutex> OpenMutex(const std::string& name) = 0;
  // CreateMutex with initial ownership. `existed` tells that another holder
  // already has it; ownership is then not ours and null is returned.
  virtual std::unique_ptr<NamedMutex> CreateOwnedMutex(const std::string& name, bool& existed) = 0;
  // OpenMutex without taking it: true while some process holds it.
  virtual bool MutexExists(const std::string& name) = 0;
  // Creates the event so that every local user may set it.
  virtual std::unique_ptr<EventListener> CreateEvent(const std::string& name) = 0;
  // Sets an existing event; false when it does not exist or access is denied.
  virtual bool SetEvent(const std::string& name) = 0;
};

struct Key {
  enum class Kind { kCharacter, kEnter, kBackspace, kOther };
  Kind kind = Kind::kOther;
  std::string text;  // UTF-8 of one character for kCharacter
};

// Keys read one by one without echo; the terminal is restored on destruction.
class KeyReader {
 public:
  virtual ~KeyReader() = default;
  // Next key; kEnter at end of input.
  virtual Key ReadKey() = 0;
};

class Console {
 public:
  virtual ~Console() = default;
  virtual void Out(const std::string& text) = 0;
  virtual void Err(const std::string& text) = 0;
  // Null when keys cannot be read (input redirected, no console).
  virtual std::unique_ptr<KeyReader> OpenKeys() = 0;
  virtual bool ErrIsTerminal() = 0;
  // Message box for a program started without arguments; with no display,
  // the text goes to standard error.
  virtual void ShowError(const std::string& title, const std::string& message) = 0;
};

// The process's well-known folders, in Windows form.
class Folders {
 public:
  virtual ~Folders() = default;
  virtual std::string CommonAppData() = 0;  // ProgramData
  virtual std::string ProgramFiles() = 0;
  virtual std::string Temp() = 0;
};

// The machine's service manager (Windows SCM; systemd or a pid file on Linux).
enum class ServiceState {
  kStopped,
  kStartPending,
  kStopPending,
  kRunning,
  kContinuePending,
  kPausePending,
  kPaused,
  kNotInstalledOrUnreachable,  // no such service, or the manager cannot be asked
};
// "Running", "Stopped", "StartPending", ... as the management window shows them.
const char* ToString(ServiceState state);

// What a service process implements; the host calls it from its control thread.
class ServiceHandler {
 public:
  virtual ~ServiceHandler() = default;
  // Returns at once with the work started; an error means the service did not start.
  virtual void OnStart() = 0;
  virtual void OnStop() = 0;
  // The machine is shutting down.
  virtual void OnShutdown() = 0;
};

class ServiceControl {
 public:
  virtual ~ServiceControl() = default;

  // Runs this process as the service `name` until it is stopped: OnStart,
  // report running, wait for a stop request (stop command, SIGTERM/SIGINT on
  // Linux) or the system shutdown, then OnStop or OnShutdown, report stopped.
  // Returns when the service has ended. An error of OnStart is reported to
  // the manager as a failed start and reaches the caller; so does a second
  // instance of the same service (1056).
  virtual void RunService(const std::string& name, ServiceHandler& handler) = 0;

  // The state as any process of the machine sees it; never throws.
  virtual ServiceState Query(const std::string& name) = 0;
  // Asks the manager to start / stop the service; ZevaError with the Windows
  // code when it refuses (1060 not installed, 1056 already running, 1062 not
  // running, 1053 no timely answer).
  virtual void Start(const std::string& name) = 0;
  virtual void Stop(const std::string& name) = 0;
};

namespace service_errors {
constexpr int kRequestTimeout = 1053;  // ERROR_SERVICE_REQUEST_TIMEOUT
constexpr int kAlreadyRunning = 1056;  // ERROR_SERVICE_ALREADY_RUNNING
constexpr int kDoesNotExist = 1060;    // ERROR_SERVICE_DOES_NOT_EXIST
constexpr int kNotActive = 1062;       // ERROR_SERVICE_NOT_ACTIVE
constexpr int kNotFromController = 1063;  // ERROR_FAILED_SERVICE_CONTROLLER_CONNECT
}  // namespace service_errors

// The platform the process runs on. Core code reaches the OS only through it.
// Machine-scope protection of small secrets (share and mail passwords): a
// blob sealed here opens only on this machine and only with the same entropy.
// The plain bytes are the caller's to wipe.
class SecretSealer {
 public:
  virtual ~SecretSealer() = default;
  virtual std::vector<uint8_t> Seal(const std::vector<uint8_t>& plain, const std::string& entropy) = 0;
  // ZevaError with a system-style message when the blob does not open here.
  virtual std::vector<uint8_t> Unseal(const std::vector<uint8_t>& blob, const std::string& entropy) = 0;
};

// Connections of this process to share roots ("\\server\share") under an
// account, used by the file layer for every path below that root.
class ShareConnections {
 public:
  virtual ~ShareConnections() = default;
  // ZevaError carrying the Windows code (5, 53, 67, 86, 1219, 1326, ...).
  virtual void Connect(const std::string& root, const std::string& user,
                       const std::string& password) = 0;
  // Without force: a connection with open files stays. Errors are the caller's to ignore.
  virtual void Disconnect(const std::string& root) = 0;
  // Does now what the first share call of the process would otherwise start
  // with (loading the share client), so that another thread can do it while
  // this one waits for something else. No path, server, account or setting
  // is looked at and nothing is sent. May run while share calls are made;
  // they wait for it. A failure is left to the first share call, which meets
  // it again and reports it.
  virtual void Prepare() {}
};

// Sending one e-mail over SMTP.
struct MailServer {
  std::string host;  // name or address; nothing else of a URL
  int port = 587;
  // Upgrade with STARTTLS before anything else is sent, and refuse a server
  // that does not offer it; the certificate is checked by the usual rules.
  bool requireStartTls = true;
  int timeoutMs = 15000;  // for the whole sending
};

struct MailMessage {
  std::string from;                     // envelope sender (a bare address)
  std::vector<std::string> recipients;  // envelope recipients (bare addresses)
  std::string content;                  // headers and body, lines ended by CR LF
};

class MailTransport {
 public:
  virtual ~MailTransport() = default;
  // Sends `message` once. With a non-empty `user` the client authenticates
  // with `user` and `password`, whose bytes stay the caller's to wipe. Any
  // failure (connection, TLS, authentication, refusal, time-out) is a
  // ZevaError with the client's text.
  virtual void Send(const MailServer& server, const std::string& user,
                    std::string_view password, const MailMessage& message) = 0;
};

// One connection to SQL Server; closed on destruction.
class SqlServerConnection {
 public:
  virtual ~SqlServerConnection() = default;
  // Runs one batch without a command time-out and consumes its results;
  // a ZevaError with SQL Server's or the client's text when it fails.
  virtual void Execute(const std::string& statement) = 0;
};

class SqlServerClient {
 public:
  virtual ~SqlServerClient() = default;
  // Logs in to `dataSource` ("host", "host\instance" or "host,port") with
  // the integrated login of the account that runs the process, with
  // `catalog` as the initial database. The data source is a server name
  // alone: it can add no other connection setting.
  virtual std::unique_ptr<SqlServerConnection> Connect(const std::string& dataSource,
                                                       const std::string& catalog,
                                                       int connectTimeoutSeconds) = 0;
};

class Env {
 public:
  virtual ~Env() = default;
  virtual FileSystem& Files() = 0;
  virtual Clock& Time() = 0;
  virtual TimeZone& Zone() = 0;
  virtual NamedObjects& Objects() = 0;
  virtual Console& Terminal() = 0;
  virtual Folders& Dirs() = 0;
  virtual SnapshotProvider& Snapshots() = 0;
  // The built-in platform's service manager unless an environment overrides it.
  virtual ServiceControl& Services();
  // The built-in platform's secret sealing and share connections unless an
  // environment overrides them.
  virtual SecretSealer& Sealer();
  virtual ShareConnections& Shares();
  // The built-in platform's mail client and SQL Server client unless an
  // environment overrides them.
  virtual MailTransport& Mail();
  virtual SqlServerClient& SqlServer();

  // The Linux environment of this process unless a test installed another.
  static Env& Current();
  // Tests: make `env` current until the returned guard ends.
  class Scope {
   public:
    explicit Scope(Env& env);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Env* previous_;
  };

  // Implemented by the platform that is built in (linux/ here).
  static Env& Default();
};

}  // namespace zeva::platform
