/*
 * Maps errno values from failed host calls to the Windows error codes the core classifies by, lets
 * the operation decide the few ambiguous cases, and throws the result as ZevaError.
 */
#include "Platform/linux/SystemErrors.h"

#include <sys/stat.h>

#include <cerrno>

#include "Common/Error.h"
#include "Platform/linux/HostPaths.h"

namespace zeva::platform::linux_impl {
namespace {

// stat follows links, so a parent that is a link to a directory counts as present.
bool FolderExists(const std::string& hostPath) {
  struct stat st {};
  return ::stat(HostParent(hostPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int WindowsCodeFromErrno(int err, FileOp op, const std::string& hostPath) {
  switch (err) {
    case 0:
      return winerr::kNone;
    case ENOENT:
      // ENOENT splits by the parent folder. Opening "/a/b/c" gives kPathNotFound when the folder
      // HostParent gives is missing, and kFileNotFound when it exists; an empty hostPath skips the
      // check and gives kFileNotFound.
      if (op == FileOp::kOpenFolder) return winerr::kPathNotFound;
      if (!hostPath.empty() && !FolderExists(hostPath)) {
        return winerr::kPathNotFound;
      }
      return winerr::kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return winerr::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return winerr::kAccessDenied;
    case EEXIST:
      // Only kCreateNew gives kFileExists; kCreateOrMove and every other op give kAlreadyExists.
      return op == FileOp::kCreateNew ? winerr::kFileExists : winerr::kAlreadyExists;
    case ENOTEMPTY:
      return winerr::kDirNotEmpty;
    case ENOSPC:
    case EDQUOT:
      return winerr::kDiskFull;
    case EFBIG:
      return winerr::kDiskFull;
    case EBUSY:
    case ETXTBSY:
      return winerr::kSharingViolation;
    case EWOULDBLOCK:
      // A lock attempt that would block is a sharing violation; any other call that would block is
      // a lock violation.
      return op == FileOp::kLock ? winerr::kSharingViolation : winerr::kLockViolation;
    case ENAMETOOLONG:
      return winerr::kFilenameTooLong;
    case EOPNOTSUPP:
    case ENOSYS:
      return winerr::kNotSupported;
    case EINVAL:
      return winerr::kInvalidParameter;
    case EBADF:
      return winerr::kInvalidHandle;
    case ENOMEM:
      return winerr::kNotEnoughMemory;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return winerr::kNotReady;
    case EXDEV:
      return kWinNotSameDevice;
    case EMFILE:
    case ENFILE:
      return kWinTooManyOpenFiles;
    case ETIMEDOUT:
    case ECONNRESET:
    case ECONNABORTED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
      return winerr::kUnexpectedNetError;
    case ESTALE:
      return winerr::kNetNameDeleted;
    // Any errno not listed above, EIO included, ends here as the generic device I/O code.
    default:
      return kWinIoDevice;
  }
}

void ThrowErrno(int err, FileOp op, const std::string& windowsPath, const std::string& hostPath) {
  ThrowSystemError(WindowsCodeFromErrno(err, op, hostPath), windowsPath);
}

}  // namespace zeva::platform::linux_impl
