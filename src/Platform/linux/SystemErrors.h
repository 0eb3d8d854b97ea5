#pragma once

// errno -> Windows error code, in one place. The core classifies failures by
// the Windows code, so each errno is given the code Windows reports for the
// same situation.

#include <string>

#include "Common/Error.h"

namespace zeva::platform::linux_impl {

// What the failed call was doing; a few errno values mean different things.
enum class FileOp {
  kOther,
  kOpenFolder,    // ENOENT: kPathNotFound even when the folder holding it exists
  kCreateNew,     // EEXIST: kFileExists
  kCreateOrMove,  // EEXIST: kAlreadyExists (folders, renames)
  kLock,          // EWOULDBLOCK: kSharingViolation
};

constexpr int kWinNotSameDevice = winerr::kNotSameDevice;
constexpr int kWinTooManyOpenFiles = winerr::kTooManyOpenFiles;
constexpr int kWinIoDevice = winerr::kIoDevice;

// ENOENT is kFileNotFound, or kPathNotFound when the folder of `hostPath` (the
// path the failed call used, when given) is missing too.
int WindowsCodeFromErrno(int err, FileOp op, const std::string& hostPath = std::string());

// ZevaError with the system text of the translated code and the path as the
// product wrote it.
[[noreturn]] void ThrowErrno(int err, FileOp op, const std::string& windowsPath,
                             const std::string& hostPath = std::string());

}  // namespace zeva::platform::linux_impl
