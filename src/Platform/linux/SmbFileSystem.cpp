#include "Platform/linux/SmbFileSystem.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "Common/Error.h"
#include "Common/Text.h"
#include "Platform/linux/FileIo.h"
#include "Platform/linux/SmbClient.h"
#include "Platform/linux/SmbLibrary.h"
#include "Platform/linux/SmbPath.h"
#include "Platform/linux/SystemErrors.h"

namespace zeva::platform::linux_impl {
namespace {

bool Missing(int err) { return err == ENOENT || err == ENOTDIR; }

// Inside Run: whether the folder holding `unc` is there (decides 2 or 3).
bool ParentExists(SMBCCTX* ctx, const UncPath& unc) {
  struct stat st {};
  return Smb().getFunctionStat(ctx)(ctx, unc.ParentUrl().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Inside Run: the Windows code of `err` for `unc`; ENOENT is kPathNotFound
// when the containing folder is missing too, or always for folder calls.
[[noreturn]] void Fail(SMBCCTX* ctx, int err, const UncPath& unc, const std::string& path,
                       FileOp op = FileOp::kOther) {
  if (err == ENOENT && op != FileOp::kOpenFolder && !ParentExists(ctx, unc))
    ThrowSystemError(winerr::kPathNotFound, path);
  if (err == EEXIST)
    ThrowSystemError(op == FileOp::kCreateNew ? winerr::kFileExists : winerr::kAlreadyExists, path);
  ThrowSystemError(WindowsCodeFromSmbErrno(err, unc.server, op == FileOp::kOpenFolder), path);
}

FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.exists = true;
  info.isDirectory = S_ISDIR(st.st_mode);
  info.size = info.isDirectory ? 0 : static_cast<int64_t>(st.st_size);
  info.lastWriteUtc = TicksFromTimespec(st.st_mtim);
  return info;
}

// Inside Run: stat, with nothing for a missing name.
std::optional<struct stat> StatOf(SMBCCTX* ctx, const UncPath& unc, const std::string& path) {
  struct stat st {};
  if (Smb().getFunctionStat(ctx)(ctx, unc.Url().c_str(), &st) == 0) return st;
  int err = errno;
  if (Missing(err)) return std::nullopt;
  Fail(ctx, err, unc, path);
}

SMBCFILE* OpenFile(SMBCCTX* ctx, const UncPath& unc, const std::string& path, int flags,
                   FileOp op = FileOp::kOther) {
  SMBCFILE* file = Smb().getFunctionOpen(ctx)(ctx, unc.Url().c_str(), flags, 0666);
  if (file == nullptr) Fail(ctx, errno, unc, path, op);
  return file;
}

// Inside Run: the position of `file`, open for writing only, moved to its
// end; 0 or errno. The library's own SEEK_END asks the server for the size
// through the handle, which a write-only handle may not read, so the size
// comes from the name instead.
int SeekToEnd(SMBCCTX* ctx, SMBCFILE* file, const UncPath& unc) {
  struct stat st {};
  if (Smb().getFunctionStat(ctx)(ctx, unc.Url().c_str(), &st) != 0) return errno;
  if (Smb().getFunctionLseek(ctx)(ctx, file, st.st_size, SEEK_SET) < 0) return errno;
  return 0;
}

void CloseQuietly(SMBCCTX* ctx, SMBCFILE* file) {
  if (file != nullptr) Smb().getFunctionClose(ctx)(ctx, file);
}

// Inside Run: every byte written, or the Windows code of the failure.
int WriteAll(SMBCCTX* ctx, SMBCFILE* file, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t put = Smb().getFunctionWrite(ctx)(ctx, file, bytes, size);
    if (put < 0) return errno;
    if (put == 0) return EIO;
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return 0;
}

// Inside Run: up to `size` bytes read through `file`, or the Windows code thrown.
size_t ReadOrThrow(SMBCCTX* ctx, SMBCFILE* file, void* buffer, size_t size,
                   const std::string& path) {
  ssize_t got = Smb().getFunctionRead(ctx)(ctx, file, buffer, size);
  if (got < 0) ThrowSystemError(WindowsCodeFromSmbErrno(errno, false), path);
  return static_cast<size_t>(got);
}

// Moves the position of `file`; the handle keeps it, nothing goes to the server.
void SeekOrThrow(SMBCFILE* file, int64_t offset, const std::string& path) {
  if (offset < 0) ThrowSystemError(winerr::kInvalidParameter, path);
  SmbClient::Instance().Run([&](SMBCCTX* ctx) {
    if (Smb().getFunctionLseek(ctx)(ctx, file, static_cast<off_t>(offset), SEEK_SET) < 0)
      ThrowSystemError(WindowsCodeFromSmbErrno(errno, false), path);
  });
}

class SmbReader : public ReadableFile {
 public:
  SmbReader(SMBCFILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  ~SmbReader() override {
    SmbClient::Instance().Run([&](SMBCCTX* ctx) { CloseQuietly(ctx, file_); });
  }

  size_t Read(void* buffer, size_t size) override {
    return SmbClient::Instance().Run(
        [&](SMBCCTX* ctx) { return ReadOrThrow(ctx, file_, buffer, size, path_); });
  }

  void Seek(int64_t offset) override { SeekOrThrow(file_, offset, path_); }

 private:
  SMBCFILE* file_;
  std::string path_;
};

// Inside Run: every byte written through `file`, or the Windows code thrown.
void WriteOrThrow(SMBCCTX* ctx, SMBCFILE* file, const void* data, size_t size,
                  const std::string& path) {
  if (int err = WriteAll(ctx, file, data, size))
    ThrowSystemError(WindowsCodeFromSmbErrno(err, false), path);
}

// Closes `file` (set to null first, so that nothing closes it twice); a
// failed close is thrown: the server may not have taken the last writes.
void CloseOrThrow(SMBCFILE*& file, const std::string& path) {
  if (file == nullptr) return;
  SMBCFILE* closing = file;
  file = nullptr;
  SmbClient::Instance().Run([&](SMBCCTX* ctx) {
    if (Smb().getFunctionClose(ctx)(ctx, closing) != 0)
      ThrowSystemError(WindowsCodeFromSmbErrno(errno, false), path);
  });
}

// A file open for writing; `Interface` is WritableFile or one built on it.
template <typename Interface>
class SmbWriterOf : public Interface {
 public:
  SmbWriterOf(SMBCFILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  ~SmbWriterOf() override {
    if (file_ != nullptr)
      SmbClient::Instance().Run([&](SMBCCTX* ctx) { CloseQuietly(ctx, file_); });
  }

  void Write(const void* data, size_t size) override {
    RequireOpen();
    SmbClient::Instance().Run([&](SMBCCTX* ctx) { WriteOrThrow(ctx, file_, data, size, path_); });
  }

  void Flush() override { RequireOpen(); }

  void Close() override { CloseOrThrow(file_, path_); }

 protected:
  void RequireOpen() {
    if (file_ == nullptr) ThrowSystemError(winerr::kInvalidHandle, path_);
  }

  SMBCFILE* file_;
  const std::string path_;
};
using SmbWriter = SmbWriterOf<WritableFile>;

struct timeval TimevalFromTicks(Ticks utc) {
  Ticks sinceEpoch = utc - kUnixEpochTicks;
  Ticks micros = sinceEpoch / 10;
  if (sinceEpoch % 10 < 0) --micros;
  Ticks seconds = micros / 1000000;
  Ticks rest = micros % 1000000;
  if (rest < 0) {
    rest += 1000000;
    --seconds;
  }
  struct timeval tv {};
  tv.tv_sec = static_cast<time_t>(seconds);
  tv.tv_usec = static_cast<suseconds_t>(rest);
  return tv;
}

// Inside Run: the access and last-write times of `unc` set in one request
// (the library takes both; neither can be left as it is).
void SetTimes(SMBCCTX* ctx, const UncPath& unc, const std::string& path,
              const struct timeval& accessed, Ticks written) {
  struct timeval times[2] = {accessed, TimevalFromTicks(written)};
  if (Smb().getFunctionUtimes(ctx)(ctx, unc.Url().c_str(), times) != 0)
    Fail(ctx, errno, unc, path);
}

// A new file opened for reading and writing and read back through the same
// handle. libsmbclient keeps none of a file's data: it asks for no oplock or
// lease and caches nothing, so every Read is a READ request that the server
// answers from the file as it stands.
class SmbReadBackFile : public SmbWriterOf<ReadBackFile>, private ReadableFile {
 public:
  SmbReadBackFile(SMBCFILE* file, UncPath unc, std::string path)
      : SmbWriterOf(file, std::move(path)), unc_(std::move(unc)) {}

  ReadableFile& ReadBack() override {
    Seek(0);
    return *this;
  }

  // The file was just written and read back, so its access time is now:
  // the present goes with the new last-write time, in the one request.
  void CloseWithLastWriteTime(Ticks utc) override {
    Close();
    struct timeval now {};
    ::gettimeofday(&now, nullptr);
    SmbClient::Instance().RunOnServer([&](SMBCCTX* ctx) { SetTimes(ctx, unc_, path_, now, utc); });
  }

 private:
  // The library reads on until it has `size` bytes or the server reports
  // the end of the file, so a shorter result means the server reported the
  // end: the next Read answers 0 without asking again.
  size_t Read(void* buffer, size_t size) override {
    RequireOpen();
    if (atEnd_ || size == 0) return 0;
    size_t got = SmbClient::Instance().Run(
        [&](SMBCCTX* ctx) { return ReadOrThrow(ctx, file_, buffer, size, path_); });
    if (got < size) atEnd_ = true;
    return got;
  }

  void Seek(int64_t offset) override {
    RequireOpen();
    SeekOrThrow(file_, offset, path_);
    atEnd_ = false;
  }

  const UncPath unc_;
  bool atEnd_ = false;
};

// Inside Run: `from` renamed to `to`; 0 or errno. The protocol's rename
// replaces an existing target, so callers test first where that matters.
int RenameUrl(SMBCCTX* ctx, const UncPath& from, const UncPath& to) {
  if (Smb().getFunctionRename(ctx)(ctx, from.Url().c_str(), ctx, to.Url().c_str()) == 0) return 0;
  return errno;
}

bool SameShare(const UncPath& a, const UncPath& b) {
  return EqualsIgnoreCase(a.server, b.server) && EqualsIgnoreCase(a.share, b.share);
}

void MakeFolderTree(SMBCCTX* ctx, const UncPath& unc, const std::string& path) {
  if (unc.folders.empty()) {
    // The share itself: there when it can be looked at.
    if (!StatOf(ctx, unc, path)) Fail(ctx, ENOENT, unc, path, FileOp::kOpenFolder);
    return;
  }
  if (Smb().getFunctionMkdir(ctx)(ctx, unc.Url().c_str(), 0777) == 0) return;
  int err = errno;
  if (err == ENOENT) {
    UncPath parent = unc;
    parent.folders.pop_back();
    MakeFolderTree(ctx, parent, path);
    if (Smb().getFunctionMkdir(ctx)(ctx, unc.Url().c_str(), 0777) == 0) return;
    err = errno;
  }
  if (err == EEXIST) {
    auto st = StatOf(ctx, unc, path);
    if (st && S_ISDIR(st->st_mode)) return;  // also made by another client a moment ago
  }
  Fail(ctx, err, unc, path, FileOp::kCreateOrMove);
}

}  // namespace

int WindowsCodeFromSmbErrno(int err, bool folderExpected) {
  switch (err) {
    case ENOENT:
      return folderExpected ? winerr::kPathNotFound : winerr::kFileNotFound;
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETUNREACH:
    case ENETDOWN:
      return winerr::kBadNetPath;
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case EPIPE:
    case ETIMEDOUT:
    case ESTALE:
      return winerr::kNetNameDeleted;
    default:
      return WindowsCodeFromErrno(err, folderExpected ? FileOp::kOpenFolder : FileOp::kOther);
  }
}

int WindowsCodeFromSmbErrno(int err, const std::string& server, bool folderExpected) {
  if (err == EINVAL) {
    // Resolved as the client does (its configuration allows the host's
    // resolver only).
    struct addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    if (::getaddrinfo(server.c_str(), nullptr, &hints, &found) != 0) return winerr::kBadNetPath;
    ::freeaddrinfo(found);
  }
  return WindowsCodeFromSmbErrno(err, folderExpected);
}

FileInfo SmbFileSystem::Stat(const std::string& path) {
  UncPath unc = ParseUncPath(path);
  return SmbClient::Instance().RunOnServer([&](SMBCCTX* ctx) {
    auto st = StatOf(ctx, unc, path);
    return st ? InfoOf(*st) : FileInfo{};
  });
}

void SmbFileSystem::CreateDirectories(const std::string& path) {
  UncPath unc = ParseUncPath(path);
  SmbClient::Instance().RunOnServer([&](SMBCCTX* ctx) { MakeFolderTree(ctx, unc, path); });
}

std::vector<DirEntry> SmbFileSystem::List(const std::string& folder) {
  UncPath unc = ParseUncPath(folder);
  std::vector<DirEntry> entries = SmbClient::Instance().RunOnServer([&](SMBCCTX* ctx) {
    SMBCFILE* dir = Smb().getFunctionOpendir(ctx)(ctx, unc.Url().c_str());
    if (dir == nullptr) Fail(ctx, errno, unc, folder, FileOp::kOpenFolder);
    std::vector<DirEntry> found;
    for (;;) {
      struct stat st {};
      errno = 0;
      const struct libsmb_file_info* item = Smb().getFunctionReaddirPlus2(ctx)(ctx, dir, &st);
      if (item == nullptr) break;
      std::string name = item->name ? item->name : "";
      if (name.empty() || name == "." || name == "..") continue;
      found.push_back({name, InfoOf(st)});
    }
    Smb().getFunctionClosedir(ctx)(ctx, dir);
    return found;
  });
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

std::string SmbFileSystem::ReadAll(const std::string& path) {
  UncPath unc = ParseUncPath(path);
  return SmbClient::Instance().RunOnServer([&](SMBCCTX* ctx) {
    SMBCFILE* file = OpenFile(ctx, unc, path, O_RDONLY);
    std::string content;
    char buffer[65536];
    for (;;) {
      ssize_t got = Smb().getFunctionRead(ctx)(ctx, file, buffer, sizeof buffer);
      if (got < 0) {
        int err = errno;
        CloseQuietly(ctx, file);
        ThrowSystemError(WindowsCodeFromSmbErrno(err, false), path);
      }
      if (got == 0) break;
      content.append(buffer, static_cast<size_t>(got));
    }
    CloseQuietly(ctx, file);
    return content;
  });
}

std::unique_ptr<WritableFile> SmbFileSystem::CreateNew(const std::string& path) {
  UncPath unc = ParseUncPath(path);
  SMBCFILE* file = SmbClient::Instance().RunOnServer([&](SMBCCTX* ctx) {
    return OpenFile(ctx, unc, path, O_WRONLY | O_CREAT | O_EXCL, FileOp::kCreateNew);
  });
  return std::make_unique<SmbWriter>(file, path);
}

std::unique_ptr<ReadBackFile> SmbFileSystem::CreateNewToReadBack(const std::string& path) {
  UncPath unc = ParseUncPath(path);
  SMBCFILE* file = SmbClient::Instance().RunOnServer([&](SMBCCTX* ctx) {
    return OpenFile(ctx, unc, path, O_RDWR | O_CREAT | O_EXCL, FileOp::kCreateNew);
  });
  return std::make_unique<SmbReadBackFile>(file, unc, path);
}

std::unique_ptr<WritableFile> SmbFileSystem::OpenAppend(const std::string& path) {
  UncPath unc = ParseUncPath(path);
  SMBCFILE* file = SmbClient::Instance().RunOnServer([&](SMBCCTX* ctx) {
    SMBCFILE* opened = OpenFile(ctx, unc, path, O_WRONLY);
    // Every write goes on at the end: the part already there stays.
    if (int err = SeekToEnd(ctx, opened, unc)) {
      CloseQuietly(ctx, opened);
      ThrowSystemError(WindowsCodeFromSmbErrno(err, false), path);
    }
    return opened;
  });
  return std::make_unique<SmbWriter>(file, path);
}

void SmbFileSystem::AppendExclusive(const std::string& path, const std::string& data) {
  UncPath unc = ParseUncPath(path);
  SmbClient::Instance().RunOnServer([&](SMBCCTX* ctx) {
    SMBCFILE* file = OpenFile(ctx, unc, path, O_WRONLY | O_CREAT);
    int err = SeekToEnd(ctx, file, unc);
    if (err == 0) err = WriteAll(ctx, file, data.data(), data.size());
    int closeErr = Smb().getFunctionClose(ctx)(ctx, file) == 0 ? 0 : errno;
    if (err == 0) err = closeErr;
    if (err != 0) ThrowSystemError(WindowsCodeFromSmbErrno(err, false), path);
  });
}

void SmbFileSystem::Replace(const std::string& replaced, const std::string& replacement,
                            const std::string& backup) {
  UncPath target = ParseUncPath(replaced);
  UncPath fresh = ParseUncPath(replacement);
  std::optional<UncPath> keep;
  if (!backup.empty()) keep = ParseUncPath(backup);
  if (!SameShare(target, fresh)) ThrowSystemError(winerr::kNotSameDevice, replacement);
  if (keep && !SameShare(target, *keep)) ThrowSystemError(winerr::kNotSameDevice, backup);

  SmbClient::Instance().RunOnServer([&](SMBCCTX* ctx) {
    auto newStat = StatOf(ctx, fresh, replacement);
    if (!newStat) Fail(ctx, ENOENT, fresh, replacement);
    auto oldStat = StatOf(ctx, target, replaced);
    if (!oldStat) Fail(ctx, ENOENT, target, replaced);
    if (S_ISDIR(oldStat->st_mode)) ThrowSystemError(winerr::kAccessDenied, replaced);

    // Where the old file waits while the new one moves in: the backup name,
    // or a temporary name next to it that is removed afterwards.
    UncPath aside = target;
    std::string asidePath = backup;
    if (keep) {
      aside = *keep;
    } else {
      std::string suffix = "." + NewGuid() + ".tmp";
      aside.folders.back() += suffix;
      asidePath = replaced + suffix;
    }
    int err = RenameUrl(ctx, target, aside);
    if (err == EEXIST && keep) {
      // A server that will not rename over the older backup: remove it first.
      if (Smb().getFunctionUnlink(ctx)(ctx, aside.Url().c_str()) != 0)
        Fail(ctx, errno, aside, backup);
      err = RenameUrl(ctx, target, aside);
    }
    if (err != 0) Fail(ctx, err, aside, asidePath);

    if (int moveErr = RenameUrl(ctx, fresh, target)) {
      RenameUrl(ctx, aside, target);  // the old file back under its name
      Fail(ctx, moveErr, target, replaced);
    }
    if (!keep) Smb().getFunctionUnlink(ctx)(ctx, aside.Url().c_str());
  });
}

void SmbFileSystem::Rename(const std::string& from, const std::string& to) {
  UncPath source = ParseUncPath(from);
  UncPath target = ParseUncPath(to);
  if (!SameShare(source, target)) ThrowSystemError(winerr::kNotSameDevice, to);
  SmbClient::Instance().RunOnServer([&](SMBCCTX* ctx) {
    // The target is looked at first, as the protocol's rename would replace
    // it; the source only when the rename fails, to tell which one is missing.
    if (StatOf(ctx, target, to)) {
      if (!StatOf(ctx, source, from)) Fail(ctx, ENOENT, source, from);
      ThrowSystemError(winerr::kAlreadyExists, to);
    }
    if (int err = RenameUrl(ctx, source, target)) {
      if (err == ENOENT && !StatOf(ctx, source, from)) Fail(ctx, ENOENT, source, from);
      if (err == ENOENT) Fail(ctx, err, target, to, FileOp::kOpenFolder);
      Fail(ctx, err, source, from, FileOp::kCreateOrMove);
    }
  });
}

void SmbFileSystem::Delete(const std::string& path) {
  UncPath unc = ParseUncPath(path);
  SmbClient::Instance().RunOnServer([&](SMBCCTX* ctx) {
    auto st = StatOf(ctx, unc, path);
    if (!st) Fail(ctx, ENOENT, unc, path);
    // DeleteFile never removes a folder (the protocol's unlink would try).
    if (S_ISDIR(st->st_mode)) ThrowSystemError(winerr::kAccessDenied, path);
    if (Smb().getFunctionUnlink(ctx)(ctx, unc.Url().c_str()) != 0) Fail(ctx, errno, unc, path);
  });
}

void SmbFileSystem::RemoveDirectory(const std::string& path) {
  UncPath unc = ParseUncPath(path);
  if (unc.folders.empty()) ThrowSystemError(winerr::kAccessDenied, path);
  SmbClient::Instance().RunOnServer([&](SMBCCTX* ctx) {
    if (Smb().getFunctionRmdir(ctx)(ctx, unc.Url().c_str()) != 0) {
      int err = errno == EEXIST ? ENOTEMPTY : errno;
      Fail(ctx, err, unc, path);
    }
  });
}

std::unique_ptr<ReadableFile> SmbFileSystem::OpenRead(const std::string& path) {
  UncPath unc = ParseUncPath(path);
  SMBCFILE* file =
      SmbClient::Instance().RunOnServer([&](SMBCCTX* ctx) { return OpenFile(ctx, unc, path, O_RDONLY); });
  return std::make_unique<SmbReader>(file, path);
}

void SmbFileSystem::SetLastWriteTime(const std::string& path, Ticks utc) {
  UncPath unc = ParseUncPath(path);
  SmbClient::Instance().RunOnServer([&](SMBCCTX* ctx) {
    auto st = StatOf(ctx, unc, path);
    if (!st) Fail(ctx, ENOENT, unc, path);
    struct timeval accessed {};
    accessed.tv_sec = st->st_atim.tv_sec;  // access time stays
    accessed.tv_usec = st->st_atim.tv_nsec / 1000;
    SetTimes(ctx, unc, path, accessed, utc);
  });
}

// The client reports the sector size as f_bsize, sectors per allocation
// unit as f_frsize and free allocation units as f_bavail.
std::optional<int64_t> SmbFileSystem::FreeSpace(const std::string& folder) {
  UncPath unc = ParseUncPath(folder);
  return SmbClient::Instance().RunOnServer([&](SMBCCTX* ctx) -> std::optional<int64_t> {
    struct statvfs vfs {};
    if (Smb().getFunctionStatVFS(ctx)(ctx, const_cast<char*>(unc.Url().c_str()), &vfs) != 0) {
      int err = errno;
      if (err == ENOSYS || err == EOPNOTSUPP) return std::nullopt;
      Fail(ctx, err, unc, folder, FileOp::kOpenFolder);
    }
    if (vfs.f_blocks == 0 || vfs.f_bsize == 0 || vfs.f_frsize == 0) return std::nullopt;
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    uint64_t unit = static_cast<uint64_t>(vfs.f_bsize) * vfs.f_frsize;
    uint64_t units = vfs.f_bavail;
    if (units > kMax / unit) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(units * unit);
  });
}

void SmbFileSystem::CopyAccessList(const std::string&, const std::string& to) {
  ThrowSystemError(winerr::kNotSupported, to);
}

void SmbFileSystem::RestrictToAdministrators(const std::string& folder) {
  ThrowSystemError(winerr::kNotSupported, folder);
}

}  // namespace zeva::platform::linux_impl
