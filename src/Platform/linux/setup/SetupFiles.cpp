// Files and folders of the setup host: private temporary folders, create-new
// files with exact modes (never the process's umask), the setup log.

#include "Platform/linux/setup/SetupFiles.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "Platform/linux/FileIo.h"
#include "Platform/linux/SystemErrors.h"

namespace zeva::platform::linux_impl {
namespace {

// fd_ set to -1 marks the file closed, so Write after Close fails with EBADF. The destructor
// closes silently, so a failing close is reported only through Close.
class FdOutputFile : public OutputFile {
 public:
  FdOutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~FdOutputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void Write(const void* data, size_t size) override {
    if (fd_ < 0) ThrowErrno(EBADF, FileOp::kOther, path_);
    int err = WriteAll(fd_, data, size);
    if (err != 0) ThrowErrno(err, FileOp::kOther, path_);
  }
  void Close() override {
    if (fd_ < 0) return;
    int fd = fd_;
    // The member is cleared before closing, so a failed close is never attempted a second time.
    // EINTR is not treated as a failure.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno, FileOp::kOther, path_);
  }

 private:
  int fd_;
  std::string path_;
};

// Creates one folder with exactly `mode`; an existing folder (not a link)
// is fine and stays as it is.
void MakeFolder(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0) {
    // mkdir's mode is narrowed by the umask; chmod restores the exact mode. For example, 0755
    // under umask 027 would otherwise become 0750.
    if (::chmod(path.c_str(), mode) != 0) ThrowErrno(errno, FileOp::kOther, path);
    return;
  }
  int err = errno;
  if (err != EEXIST) ThrowErrno(err, FileOp::kCreateOrMove, path, path);
  struct stat st {};
  // lstat makes a link to a folder fail with ENOTDIR. An existing real folder keeps its current
  // mode.
  if (::lstat(path.c_str(), &st) != 0) ThrowErrno(errno, FileOp::kOther, path);
  if (!S_ISDIR(st.st_mode)) ThrowErrno(ENOTDIR, FileOp::kOther, path);
}

}  // namespace

std::string RandomPart() {
  unsigned char bytes[8];
  size_t got = 0;
  // getrandom may return fewer bytes than asked, so the loop continues until all 8 bytes are
  // filled.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, FileOp::kOther, "getrandom");
    }
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    // Each byte becomes two digits, high nibble first; for example, 0xA7 becomes "a7".
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

void MakeFolders(const std::string& base, const std::string& relative, unsigned mode) {
  std::string prefix = base;
  size_t start = 0;
  // Using start <= size lets the last segment after the final slash be handled. Empty segments are
  // skipped, so "a//b/" creates base/a and then base/a/b.
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    if (end > start) {
      prefix += '/';
      prefix += relative.substr(start, end - start);
      MakeFolder(prefix, static_cast<mode_t>(mode));
    }
    start = end + 1;
  }
}

std::string CreatePrivateFolderIn(const std::string& parent, const std::string& prefix) {
  // Only EEXIST leads to another random name. After 100 collisions, EEXIST is reported against the
  // parent.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = parent + "/" + prefix + RandomPart();
    if (::mkdir(path.c_str(), 0700) == 0) {
      // A folder whose mode cannot be set is removed again before the error is thrown.
      if (::chmod(path.c_str(), 0700) != 0) {
        int err = errno;
        ::rmdir(path.c_str());
        ThrowErrno(err, FileOp::kOther, path);
      }
      return path;
    }
    if (errno != EEXIST) ThrowErrno(errno, FileOp::kCreateOrMove, path, path);
  }
  ThrowErrno(EEXIST, FileOp::kCreateOrMove, parent);
}

std::unique_ptr<OutputFile> CreateNewFile(const std::string& path, unsigned mode) {
  // O_EXCL fails on any existing name, including a link. fchmod then sets the exact mode despite
  // the umask.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(mode));
  if (fd < 0) ThrowErrno(errno, FileOp::kCreateNew, path, path);
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    int err = errno;
    ::close(fd);
    ThrowErrno(err, FileOp::kOther, path);
  }
  return std::make_unique<FdOutputFile>(fd, path);
}

void RemoveTreeQuietly(const std::string& folder) {
  std::error_code ignored;
  // Every error is ignored, so a missing folder is no error.
  std::filesystem::remove_all(folder, ignored);
}

void AppendWithHeader(const std::string& path, const std::string& header, const std::string& text) {
  // A newly created file gets 0644 narrowed by the umask. O_APPEND puts each write at the end of
  // the file.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) ThrowErrno(errno, FileOp::kOther, path, path);
  struct stat st {};
  // Errors are collected in err, so the descriptor is closed on every path before anything is
  // thrown.
  int err = ::fstat(fd, &st) != 0 ? errno : 0;
  if (err == 0 && !S_ISREG(st.st_mode)) err = EACCES;
  if (err == 0) {
    // The header goes first only when the file is empty at the moment of the fstat, as a new log
    // is.
    std::string data = st.st_size == 0 ? header + text : text;
    err = WriteAll(fd, data.data(), data.size());
  }
  ::close(fd);
  if (err != 0) ThrowErrno(err, FileOp::kOther, path);
}

}  // namespace zeva::platform::linux_impl
