// The frame of a protected copy run: target lock, report, share session,
// identity check, snapshot, scan and guard, copy loop, sample restore test,
// and what closes every run that started (final progress, status, summary).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BackupOperations/BackupOperations.h"
#include "Common/Error.h"
#include "EnterpriseBackup/CopyPhase.h"
#include "EnterpriseBackup/EnterpriseBackup.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "EnterpriseBackup/RunReport.h"
#include "EnterpriseBackup/SourceScan.h"
#include "EnterpriseBackup/TargetIdentity.h"
#include "LiveProgress/LiveProgress.h"
#include "Models/Log.h"
#include "NetworkCredentials/NetworkShareSession.h"
#include "Platform/Platform.h"
#include "VssSnapshot/VssSnapshot.h"

namespace zeva::EnterpriseBackup {
namespace {

using platform::NamedMutex;

constexpr const char* kTargetBusyMessage = "Aynı hedefe yazan başka yedekleme görevi çalışıyor.";

// The job id names the report folder, the identity files and the work
// folders: only a GUID may do so, so that no id can lead a path elsewhere.
void RequireGuidId(const BackupJob& job) {
  if (!ProgressStore::CanonicalGuid(job.Id)) throw ZevaError("Geçersiz görev kimliği.");
}

// Holds the target lock from the moment it is taken; released on every way
// out of the run, after the outcome has been recorded.
class TargetLock {
 public:
  explicit TargetLock(const BackupJob& job)
      : mutex_(platform::Env::Current().Objects().OpenMutex(TargetLockName(job))) {
    // A lock abandoned by a run that ended while holding it is ours: that
    // run's partial transfers stay resumable and nothing of it is shared.
    if (mutex_->Wait(0) == NamedMutex::WaitResult::kTimeout) {
      mutex_.reset();
      throw ZevaError(kTargetBusyMessage);
    }
  }
  ~TargetLock() { Release(); }
  TargetLock(const TargetLock&) = delete;
  TargetLock& operator=(const TargetLock&) = delete;

  void Release() noexcept {
    if (!mutex_) return;
    try {
      mutex_->Release();
    } catch (...) {
      // Destroying the handle releases the lock as well.
    }
    mutex_.reset();
  }

 private:
  std::unique_ptr<NamedMutex> mutex_;
};

// Steps 6.1 to 6.7. The snapshot and then the share session are released
// when this returns or throws, before the caller handles the outcome.
void ProtectedPart(const BackupJob& job, const StopTest& stop, BackupResult& result,
                   RunReport& report, LiveProgress& progress) {
  NetworkShareSession session = NetworkShareSession::Open(job);
  CheckTargetIdentity(job);
  std::optional<VssSnapshot> snapshot;
  BackupJob readJob = job;
  if (job.UseLocalVss) {
    snapshot.emplace(VssSnapshot::Create(job.SourcePath.value_or(std::string())));
    readJob.SourcePath = snapshot->SourcePath();
    readJob.RequireDestinationIdentity = false;
  }

  const SourceList list = ScanSource(readJob, stop, result, progress, report);

  progress.Total = static_cast<int32_t>(list.files.size());
  progress.Errors = result.Errors;
  progress.Phase = kPhaseCopying;
  progress.Publish(true);
  Log::Write(job.Id, "DENETİMLİ YEDEKLEME BAŞLADI: " + std::to_string(list.files.size()) +
                         " dosya." + (snapshot ? " VSS snapshot" : ""));

  CopyFiles(readJob, list, stop, result, report, progress);

  if (job.RestoreSampleTest && result.Errors == 0)
    BackupOperations::SampleRestoreTest(readJob, list.files, stop);
}

// The report is what an administrator reads after a failed run; when it can
// no longer be written the run still ends and records its outcome.
void WriteReportEnd(const BackupJob& job, RunReport& report,
                    const std::optional<std::string>& failure) {
  try {
    if (failure) report.RunFailed(*failure);
    report.Close();
  } catch (const std::exception& e) {
    Log::Write(job.Id, std::string("RAPOR HATASI: ") + e.what());
  }
}

const char* FinalPhase(const BackupResult& result) {
  if (result.Cancelled) return kPhaseStopped;
  return result.Errors > 0 ? kPhasePartial : kPhaseDone;
}

}  // namespace

BackupResult Run(const BackupJob& job, const StopTest& stop) {
  BackupEngine::Validate(&job);
  RequireGuidId(job);
  LiveProgress progress(job.Id);
  TargetLock lock(job);

  progress.Phase = kPhaseScanning;
  progress.Publish(true);
  const Ticks runStartUtc = platform::Env::Current().Time().UtcNow();
  std::unique_ptr<RunReport> report = RunReport::Create(job.Id, runStartUtc);

  BackupResult result;
  std::optional<std::string> failure;
  try {
    ProtectedPart(job, stop, result, *report, progress);
  } catch (const RunStopped&) {
    result.Cancelled = true;
    Log::Write(job.Id, "İPTAL: devam eden işlem saklandı.");
  } catch (const std::exception& e) {
    ++result.Errors;
    Log::Write(job.Id, "İŞLEM HATASI: " + Classify(e) + " | " + e.what());
    failure = e.what();
  }
  WriteReportEnd(job, *report, failure);

  CopyCounters(result, progress);
  progress.CurrentBytes = 0;  // no file is in transfer any more
  progress.CurrentTotal = 0;
  progress.Running = false;
  progress.Phase = FinalPhase(result);
  progress.Publish(true);

  BackupEngine::SaveEnterpriseResult(job, result);
  try {
    BackupOperations::PublishSummary(job, result, report->Path());
  } catch (const std::exception& e) {
    Log::Write(job.Id, std::string("RAPOR HATASI: ") + e.what());
  }
  lock.Release();
  return result;
}

}  // namespace zeva::EnterpriseBackup
