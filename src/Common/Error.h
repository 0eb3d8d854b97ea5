#pragma once

#include <stdexcept>
#include <string>

namespace zeva {

// Windows error codes the product reports and classifies. The platform layer
// translates its native errors into these once; the core reads only these.
namespace winerr {
constexpr int kNone = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kNotEnoughMemory = 8;
constexpr int kNotSameDevice = 17;
constexpr int kNotReady = 21;
constexpr int kSharingViolation = 32;
constexpr int kLockViolation = 33;
constexpr int kHandleEof = 38;
constexpr int kHandleDiskFull = 39;
constexpr int kNotSupported = 50;
constexpr int kBadNetPath = 53;
constexpr int kNetworkBusy = 54;
constexpr int kUnexpectedNetError = 59;
constexpr int kNetNameDeleted = 64;
constexpr int kBadNetName = 67;
constexpr int kFileExists = 80;
constexpr int kInvalidPassword = 86;
constexpr int kInvalidParameter = 87;
constexpr int kDiskFull = 112;
constexpr int kInvalidName = 123;
constexpr int kDirNotEmpty = 145;
constexpr int kAlreadyExists = 183;
constexpr int kFilenameTooLong = 206;
constexpr int kWaitTimeout = 258;
constexpr int kIoDevice = 1117;
constexpr int kCantAccessFile = 1920;
constexpr int kCancelled = 1223;
constexpr int kSessionCredentialConflict = 1219;
constexpr int kLogonFailure = 1326;
}  // namespace winerr

// The one error type of the product: a Turkish message for people and, where
// the platform gave one, the Windows error code for classification.
class ZevaError : public std::runtime_error {
 public:
  explicit ZevaError(const std::string& message, int code = winerr::kNone)
      : std::runtime_error(message), code_(code) {}

  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace zeva

namespace zeva {

// The system's Turkish text for a Windows error code, as Windows shows it;
// "Bilinmeyen sistem hatası (kod N)." for codes without a text here.
std::string SystemMessage(int code);

// ZevaError with SystemMessage(code), followed by a blank and `path` when given.
[[noreturn]] void ThrowSystemError(int code, const std::string& path = std::string());

}  // namespace zeva
