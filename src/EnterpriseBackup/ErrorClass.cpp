/*
 * Turns the exception from a failed file attempt into a report class, and decides whether another
 * attempt is worth making, whether the source file is really gone, and how long to wait before
 * retrying. WindowsCode gives the first three their shared input: only a ZevaError carries a code,
 * and any other exception counts as kNone.
 */
#include <exception>
#include <string>

#include "Common/Error.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "EnterpriseBackup/TransferSteps.h"
#include "Platform/Platform.h"

namespace zeva::EnterpriseBackup {
namespace {

// An HRESULT wrapping a Windows error keeps the error in its low 16 bits; a
// plain Windows code is unchanged by the mask.
int WindowsCode(const std::exception& error) {
  const auto* zevaError = dynamic_cast<const ZevaError*>(&error);
  // Any other exception reads as kNone, so it gets the default class and is not retried.
  return zevaError ? (zevaError->code() & 0xFFFF) : winerr::kNone;
}

}  // namespace

std::string Classify(const std::exception& error) {
  switch (WindowsCode(error)) {
    case winerr::kAccessDenied:
      return "YETKİ";
    case winerr::kFilenameTooLong:
      return "UZUN_YOL";
    case winerr::kSharingViolation:
    case winerr::kLockViolation:
      return "KİLİTLİ_DOSYA";
    case winerr::kBadNetPath:
    case winerr::kNetNameDeleted:
    case winerr::kBadNetName:
    case 121:   // ERROR_SEM_TIMEOUT
    case 1231:  // ERROR_NETWORK_UNREACHABLE
      return "AĞ_KESİNTİSİ";
    case winerr::kDiskFull:
      return "DİSK_DOLU";
    default:
      return "DOSYA_HATASI";
  }
}

bool IsRetriable(const std::exception& error) {
  // A vanished source is never retried, whatever code it carries.
  if (dynamic_cast<const SourceVanished*>(&error)) return false;
  if (dynamic_cast<const TransferCheckFailed*>(&error)) return true;
  return WindowsCode(error) != winerr::kNone;
}

bool SourceIsGone(const std::exception& error, const std::string& src) {
  if (dynamic_cast<const SourceVanished*>(&error)) return true;
  const int code = WindowsCode(error);
  if (code != winerr::kFileNotFound && code != winerr::kPathNotFound) return false;
  try {
    // A not-found code counts as gone only when a fresh Stat confirms the source is missing.
    return !platform::Env::Current().Files().Stat(src).exists;
  } catch (const std::exception&) {
    return false;  // out of reach is not gone: the attempts go on
  }
}

int RetryWaitMs(int attempt) {
  constexpr int kFirstWaitMs = 750;
  constexpr int kLongestWaitMs = 15'000;
  if (attempt < 0) attempt = 0;
  int64_t wait = kFirstWaitMs;
  // Doubling stops once the cap is reached, so a huge attempt cannot overflow: 0→750, 4→12000,
  // 5→24000, capped to 15000.
  for (int i = 0; i < attempt && wait < kLongestWaitMs; ++i) wait *= 2;
  return static_cast<int>(wait < kLongestWaitMs ? wait : kLongestWaitMs);
}

}  // namespace zeva::EnterpriseBackup
