#pragma once

// What the setup programs (the bootstrapper and the setup wizard) need of the
// machine. Unlike Env, whose paths are in the product's Windows form, every
// path here is a host path: the setup works on the folder it unpacked itself
// to, before the product and its drive table exist on the machine.
//
// Failures are ZevaError with the system's Turkish text of the Windows code
// of the failure, or the ZIP reader's text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/Error.h"

namespace zeva::platform {

// A file read at any offset while others may go on reading it.
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  virtual int64_t Size() = 0;
  // Up to `size` bytes at `offset`; 0 only at the end of the file.
  virtual size_t ReadAt(int64_t offset, void* buffer, size_t size) = 0;
};

// A file created by the setup: written front to back, then closed.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void Write(const void* data, size_t size) = 0;
  // Ends the file; an error of the system's last writes shows here.
  virtual void Close() = 0;
};

// The decompressed bytes of one archive entry.
class ZipEntryReader {
 public:
  virtual ~ZipEntryReader() = default;
  // Up to `size` bytes; 0 at the end. The read that reaches the end checks
  // the entry's CRC-32 and fails when it does not match.
  virtual size_t Read(void* buffer, size_t size) = 0;
};

// A ZIP archive opened by its central directory.
class ZipArchive {
 public:
  struct Entry {
    std::string name;  // as stored, "/" as separator
    // A folder entry: a name ending in "/", or the folder bit of the mode
    // the archiving system stored.
    bool isDirectory = false;
    // The owner's execute bit of a Unix mode stored with the entry.
    bool ownerExecutable = false;
  };
  virtual ~ZipArchive() = default;
  virtual size_t EntryCount() = 0;
  virtual Entry EntryAt(size_t index) = 0;
  virtual std::unique_ptr<ZipEntryReader> OpenEntry(size_t index) = 0;
  // Ends the reading; the file may be deleted afterwards.
  virtual void Close() = 0;
};

// A finished child process: its exit code (128 + the signal number when a
// signal ended it) and what it wrote to standard output and standard error,
// in the order written.
struct CapturedRun {
  int exitCode = 0;
  std::string output;
};

class SetupHost {
 public:
  virtual ~SetupHost() = default;

  // Host path of the running program.
  virtual std::string OwnExecutable() = 0;
  virtual std::unique_ptr<RandomAccessFile> OpenRead(const std::string& path) = 0;

  // The user's temporary folder (TMPDIR, else /tmp).
  virtual std::string TempFolder() = 0;
  // A folder "<parent>/<prefix><random>" that did not exist before, owner
  // only (0700); another random part is tried while the name is taken.
  virtual std::string CreatePrivateFolder(const std::string& parent, const std::string& prefix) = 0;
  // Creates the missing folders of `relative` ("a/b") below the existing
  // folder `base`, owner only (0700). A link below `base` is refused, never
  // followed.
  virtual void CreateFolders(const std::string& base, const std::string& relative) = 0;
  // Creates a file that must not exist yet (a link in its place counts as
  // existing), owner read-write (0600), or 0700 with `executable`.
  virtual std::unique_ptr<OutputFile> CreateNew(const std::string& path, bool executable) = 0;
  // A new file "<folder>/<prefix><random><suffix>" made as CreateNew does;
  // `path` receives its name.
  virtual std::unique_ptr<OutputFile> CreateUnique(const std::string& folder,
                                                   const std::string& prefix,
                                                   const std::string& suffix, std::string& path) = 0;
  virtual void DeleteFile(const std::string& path) = 0;
  // Removes `folder` with everything in it; links inside are removed, never
  // followed. Best effort: what cannot be removed stays, silently.
  virtual void RemoveTree(const std::string& folder) = 0;

  // ZIP archive reading with deflate and CRC-32 checks.
  virtual std::unique_ptr<ZipArchive> OpenZip(const std::string& path) = 0;

  // What a program file is, for the checks before it is run.
  enum class FileKind { kMissing, kNotRegular, kNotExecutable, kExecutable };
  // Regular file with the execute right for this process; a link is not
  // followed (kNotRegular). ZevaError for other failures of the query.
  virtual FileKind ProgramStatus(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // The first `maxBytes` bytes of a regular file (fewer for a shorter file).
  virtual std::string ReadHead(const std::string& path, size_t maxBytes) = 0;

  // Runs `program` with `args` (each one argument, whatever it holds) with
  // this process's environment and current folder, standard input from the
  // null device, standard output and standard error into one pipe; waits
  // without a time limit. ZevaError when the program cannot be started.
  // Of a very long output only the last megabyte is kept.
  virtual CapturedRun RunCaptured(const std::string& program,
                                  const std::vector<std::string>& args) = 0;

  // The machine's common application data folder (ProgramData, else
  // /var/lib) and program files folder (ProgramFiles, else /opt).
  virtual std::string CommonAppData() = 0;
  virtual std::string ProgramFiles() = 0;
  // CreateFolders for folders everyone may read (0755).
  virtual void CreateSharedFolders(const std::string& base, const std::string& relative) = 0;
  // Appends `text` to the file in one write, creating it (0644) when
  // missing; a new file starts with `header` (an empty file counts as new).
  // A link in the file's place is refused.
  virtual void AppendText(const std::string& path, const std::string& header,
                          const std::string& text) = 0;
  // The local wall-clock time now, "yyyy-MM-ddTHH:mm:ss".
  virtual std::string LocalTimestamp() = 0;

  // Root (an elevated administrator on Windows).
  virtual bool IsElevated() = 0;
  // Whether windows can be shown now (DisplayReachable: a display that
  // accepts a connection, or the offscreen platform of tests).
  virtual bool HasDisplay() = 0;
  // Writes to standard error, best effort.
  virtual void WriteError(const std::string& text) = 0;
};

// The setup host of the platform that is built in.
SetupHost& DefaultSetupHost();

}  // namespace zeva::platform
