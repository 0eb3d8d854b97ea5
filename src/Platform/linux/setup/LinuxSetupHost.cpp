// The setup host on Linux: host paths, exact modes, libzip, posix_spawn.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "Platform/DisplayProbe.h"
#include "Platform/SetupHost.h"
#include "Platform/linux/FileIo.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LinuxFolders.h"
#include "Platform/linux/SystemErrors.h"
#include "Platform/linux/setup/CapturedProcess.h"
#include "Platform/linux/setup/LibzipArchive.h"
#include "Platform/linux/setup/SetupFiles.h"

namespace zeva::platform {
namespace {

using linux_impl::FileOp;
using linux_impl::ThrowErrno;

// Owns the descriptor and closes it on destruction. Size asks fstat on each call, so it reflects
// the file's current length.
class FdReader : public RandomAccessFile {
 public:
  FdReader(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~FdReader() override { ::close(fd_); }
  int64_t Size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ThrowErrno(errno, FileOp::kOther, path_);
    return st.st_size;
  }
  // pread reads at an explicit offset without moving the file position. It is retried on EINTR and
  // may return fewer bytes than asked, or 0 at end of file.
  size_t ReadAt(int64_t offset, void* buffer, size_t size) override {
    for (;;) {
      ssize_t n = ::pread(fd_, buffer, size, offset);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) ThrowErrno(errno, FileOp::kOther, path_);
    }
  }

 private:
  int fd_;
  std::string path_;
};

class LinuxSetupHost : public SetupHost {
 public:
  std::string OwnExecutable() override {
    char buffer[PATH_MAX];
    // readlink does not append a NUL, so the string is built from the returned length n.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) ThrowErrno(errno, FileOp::kOther, "/proc/self/exe");
    return std::string(buffer, static_cast<size_t>(n));
  }

  std::unique_ptr<RandomAccessFile> OpenRead(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowErrno(errno, FileOp::kOther, path, path);
    return std::make_unique<FdReader>(fd, path);
  }

  std::string TempFolder() override { return linux_impl::HostTempFolder(); }

  std::string CreatePrivateFolder(const std::string& parent, const std::string& prefix) override {
    return linux_impl::CreatePrivateFolderIn(parent, prefix);
  }

  void CreateFolders(const std::string& base, const std::string& relative) override {
    linux_impl::MakeFolders(base, relative, 0700);
  }

  std::unique_ptr<OutputFile> CreateNew(const std::string& path, bool executable) override {
    return linux_impl::CreateNewFile(path, executable ? 0700 : 0600);
  }

  std::unique_ptr<OutputFile> CreateUnique(const std::string& folder, const std::string& prefix,
                                           const std::string& suffix, std::string& path) override {
    // A new random name is tried only when the name already exists, so other errors pass on at
    // once. After attempts 0 through 100, which makes 101 tries, the last error is rethrown;
    // `path` then holds the last name tried.
    for (int attempt = 0;; ++attempt) {
      path = folder + "/" + prefix + linux_impl::RandomPart() + suffix;
      try {
        return linux_impl::CreateNewFile(path, 0600);
      } catch (const ZevaError& error) {
        if (error.code() != winerr::kFileExists || attempt >= 100) throw;
      }
    }
  }

  void DeleteFile(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) ThrowErrno(errno, FileOp::kOther, path, path);
  }

  void RemoveTree(const std::string& folder) override { linux_impl::RemoveTreeQuietly(folder); }

  std::unique_ptr<ZipArchive> OpenZip(const std::string& path) override {
    return linux_impl::OpenLibzipArchive(path);
  }

  FileKind ProgramStatus(const std::string& path) override {
    struct stat st {};
    // lstat does not follow links, so a symbolic link is reported as kNotRegular even when its
    // target is executable. A missing file or parent folder gives kMissing.
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return FileKind::kMissing;
      ThrowErrno(errno, FileOp::kOther, path, path);
    }
    if (!S_ISREG(st.st_mode)) return FileKind::kNotRegular;
    // AT_EACCESS checks execute permission with the effective user and group IDs.
    if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return FileKind::kNotExecutable;
    return FileKind::kExecutable;
  }

  bool Exists(const std::string& path) override {
    struct stat st {};
    // A dangling link counts as existing, and any lstat failure, permission included, counts as
    // absent.
    return ::lstat(path.c_str(), &st) == 0;
  }

  std::string ReadHead(const std::string& path, size_t maxBytes) override {
    // O_NOFOLLOW refuses a link as the final component, and O_NONBLOCK keeps the open from waiting
    // on a FIFO. Any non-regular file is then reported as EACCES.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) ThrowErrno(errno, FileOp::kOther, path, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      ThrowErrno(EACCES, FileOp::kOther, path);
    }
    // The reader takes ownership of fd and closes it on every path from here.
    FdReader reader(fd, path);
    std::string bytes;
    char buffer[65536];
    // Reads until maxBytes or end of file. For example, with maxBytes 100000 the reads ask for
    // 65536 and then 34464 bytes.
    while (bytes.size() < maxBytes) {
      size_t n = reader.ReadAt(static_cast<int64_t>(bytes.size()), buffer,
                               std::min(sizeof buffer, maxBytes - bytes.size()));
      if (n == 0) break;
      bytes.append(buffer, n);
    }
    return bytes;
  }

  CapturedRun RunCaptured(const std::string& program, const std::vector<std::string>& args) override {
    return linux_impl::RunWithCapturedOutput(program, args);
  }

  std::string CommonAppData() override {
    return linux_impl::ToHostPath(linux_impl::LinuxFolders().CommonAppData());
  }

  std::string ProgramFiles() override {
    return linux_impl::ToHostPath(linux_impl::LinuxFolders().ProgramFiles());
  }

  // Owner-only 0700 is used for CreateFolders; these folders get 0755, so every user can read and
  // enter them.
  void CreateSharedFolders(const std::string& base, const std::string& relative) override {
    linux_impl::MakeFolders(base, relative, 0755);
  }

  void AppendText(const std::string& path, const std::string& header,
                  const std::string& text) override {
    linux_impl::AppendWithHeader(path, header, text);
  }

  std::string LocalTimestamp() override {
    std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    // Local time with no zone suffix, 19 characters, well within the 32-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
  }

  // Elevated means the effective user ID is root.
  bool IsElevated() override { return ::geteuid() == 0; }

  bool HasDisplay() override { return DisplayReachable(); }

  void WriteError(const std::string& text) override {
    linux_impl::WriteAll(2, text.data(), text.size());
  }
};

}  // namespace

// A function-local static is built on the first call, with initialisation that is thread-safe in
// C++11. Every call returns the same instance.
SetupHost& DefaultSetupHost() {
  static LinuxSetupHost host;
  return host;
}

}  // namespace zeva::platform
