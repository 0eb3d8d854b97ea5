#include <memory>

#include "BackupEngine/BackupEngine.h"
#include "Common/Error.h"
#include "Models/Log.h"
#include "Models/Storage.h"
#include "Platform/Platform.h"
#include "TrayPublicStatus/TrayPublicStatus.h"

namespace zeva::BackupEngine {
namespace {

using platform::NamedMutex;

// Releases the status lock on every way out of the recording.
class HeldLock {
 public:
  explicit HeldLock(NamedMutex& mutex) : mutex_(mutex) {}
  ~HeldLock() {
    try {
      mutex_.Release();
    } catch (...) {
      // The destructor of the mutex releases it in any case.
    }
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  NamedMutex& mutex_;
};

JobStatus& EntryOf(StatusList& statuses, const std::string& jobId) {
  for (JobStatus& status : statuses.Items)
    if (status.JobId && *status.JobId == jobId) return status;
  JobStatus added;
  added.JobId = jobId;
  statuses.Items.push_back(added);
  return statuses.Items.back();
}

void PublishForTray(const BackupJob& job, const StatusList& statuses) {
  try {
    TrayPublicStatus::Publish(statuses);
  } catch (const std::exception& e) {
    Log::Write(job.Id, std::string("TEPSI DURUM HATASI: ") + e.what());
  }
}

void RecordUnderLock(const BackupJob& job, const BackupResult& result) {
  platform::Env& env = platform::Env::Current();
  std::unique_ptr<NamedMutex> lock = env.Objects().OpenMutex(kStatusLockName);
  // An abandoned lock is ours: its owner ended, and a save never leaves a
  // half-written status.xml behind.
  if (lock->Wait(kStatusLockWaitMs) == NamedMutex::WaitResult::kTimeout)
    throw ZevaError("Durum dosyası kilidi alınamadı.");
  HeldLock held(*lock);

  StatusList statuses = Storage::LoadStatuses();
  JobStatus& entry = EntryOf(statuses, job.Id);
  entry.LastAttemptUtc = env.Time().UtcNow();
  entry.Copied = result.Copied;
  entry.Skipped = result.Skipped;
  entry.Errors = result.Errors;
  entry.Result = ResultText(result);
  if (!result.Cancelled && result.Errors == 0) entry.LastSuccessUtc = entry.LastAttemptUtc;
  Storage::SaveStatuses(statuses);

  PublishForTray(job, statuses);
}

}  // namespace

std::string ResultText(const BackupResult& result) {
  if (result.Cancelled) return kResultStopped;
  return result.Errors > 0 ? kResultPartial : kResultSuccess;
}

// The run's counters belong to whoever started it even when they cannot be
// recorded, so nothing leaves here but a log line.
void SaveResult(const BackupJob& job, const BackupResult& result) {
  try {
    RecordUnderLock(job, result);
  } catch (const std::exception& e) {
    Log::Write(job.Id, std::string("DURUM KAYIT HATASI: ") + e.what());
  } catch (...) {
    Log::Write(job.Id, "DURUM KAYIT HATASI: Bilinmeyen hata.");
  }
}

void SaveEnterpriseResult(const BackupJob& job, const BackupResult& result) {
  SaveResult(job, result);
}

}  // namespace zeva::BackupEngine
