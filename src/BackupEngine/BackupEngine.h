#pragma once

// Front of the backup engine: the rules a job must meet, the schedule
// decision of the service, the single entry point of a run, and the recording
// of its outcome under the machine-wide status lock.

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "Models/Models.h"

namespace zeva {

// Answers at once whether a run must end; polled per file and per 1 MiB.
using StopTest = std::function<bool()>;

// Thrown where a stop test answered yes; passes every per-file handler and
// ends the run as cancelled.
class RunStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "İşlem durduruldu."; }
};

inline void ThrowIfStopped(const StopTest& stop) {
  if (stop && stop()) throw RunStopped();
}

namespace BackupEngine {

inline constexpr const char* kStatusLockName = "Global\\ZevaBilgisayarYedekleme_Status";
inline constexpr int kStatusLockWaitMs = 30'000;

// Returns when the job is acceptable; otherwise ZevaError with the message of
// the first rule broken. `job` may be null ("Görev seçilmedi.").
void Validate(const BackupJob* job);

// Whether the service should start the job now. `status` may be null.
bool IsDue(const BackupJob& job, const JobStatus* status, Ticks nowUtc);

// Validate, then the protected copy run; errors of both reach the caller.
BackupResult Run(const BackupJob& job, const StopTest& stop);

// Records the outcome in status.xml and republishes the tray snapshot, under
// the status lock. Never fails towards the caller: failures are logged.
void SaveResult(const BackupJob& job, const BackupResult& result);
void SaveEnterpriseResult(const BackupJob& job, const BackupResult& result);

// "Başarılı", "Hatalı / kısmi" or "Durduruldu".
std::string ResultText(const BackupResult& result);

// Canonical absolute form of a job path for the comparisons of validation:
// trimmed, resolved lexically as Windows does (backslashes, no repeated
// separators, "." and ".." resolved within the drive or \\server\share root),
// without trailing separators ("D:\" becomes "D:"). Refuses blank paths, paths
// that are neither drive nor UNC paths, and UNC paths without a server and a
// share (system text of ERROR_INVALID_NAME). Reads nothing from disk.
std::string Normalize(const std::optional<std::string>& path);
// The lexical full-path resolution of an absolute drive or UNC path
// (GetFullPathName): backslashes only, repeated separators collapsed, "." and
// ".." resolved within the drive or \\server\share root, no trailing
// separator. Refuses a UNC path without server and share (invalid name).
std::string FullPath(const std::string& path);
// `path` equals `parent` or lies below it, ignoring case; text only.
bool EqualOrChild(const std::string& path, const std::string& parent);

// Exactly "HH:mm" with hours 00-23 and minutes 00-59.
bool ParseTimeOfDay(const std::optional<std::string>& text, int& hour, int& minute);

}  // namespace BackupEngine
}  // namespace zeva
