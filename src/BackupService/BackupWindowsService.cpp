#include "BackupService/BackupWindowsService.h"

#include <exception>

#include "BackupService/RunNowRequests.h"
#include "Models/Log.h"
#include "Models/Paths.h"
#include "Models/Storage.h"
#include "TrayPublicStatus/TrayPublicStatus.h"
#include "VssSnapshot/VssSnapshot.h"

namespace zeva::BackupService {
namespace {

constexpr const char* kSystem = "system";

// The message of the exception being handled.
std::string CurrentMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Bilinmeyen hata.";
  }
}

const BackupJob* FindJob(const JobList& jobs, const std::string& id) {
  for (const BackupJob& job : jobs.Items) {
    if (job.Id == id) return &job;
  }
  return nullptr;
}

const JobStatus* FindStatus(const StatusList& statuses, const std::string& jobId) {
  for (const JobStatus& status : statuses.Items) {
    if (status.JobId == jobId) return &status;
  }
  return nullptr;
}

}  // namespace

BackupWindowsService::BackupWindowsService()
    : BackupWindowsService([](StopEvent& event, int timeoutMs) { return event.WaitFor(timeoutMs); },
                           BackupEngine::Run) {}

BackupWindowsService::BackupWindowsService(Waiter wait, JobRunner run)
    : wait_(std::move(wait)), run_(std::move(run)) {}

// Joins rather than detaches: the worker uses this object to its last step.
BackupWindowsService::~BackupWindowsService() {
  if (worker_.joinable()) {
    stop_.Set();
    worker_.join();
  }
}

void BackupWindowsService::OnStart() {
  Paths::Ensure();
  // Snapshots of runs that a crash or a kill cut short would stay on their
  // volume for good (no run is under way yet, so none of them is in use).
  VssSnapshot::RemoveLeftovers();
  try {
    TrayPublicStatus::Publish(Storage::LoadStatuses());
  } catch (...) {
    Log::Write(kSystem, "Tepsi ozet yenileme hatasi: " + CurrentMessage());
  }
  stop_.Reset();
  workerEnded_.Reset();
  worker_ = std::thread([this] {
    Loop();
    workerEnded_.Set();
  });
  workerStarted_ = true;
  Log::Write(kSystem, "ZevaBilgisayarYedekleme hizmeti başladı.");
}

void BackupWindowsService::OnStop() {
  stop_.Set();
  // A worker still inside a run that has not yet seen the stop is left
  // running: it ends with the process (or with this object, which joins it).
  if (worker_.joinable() && wait_(workerEnded_, kStopWaitMs)) worker_.join();
  Log::Write(kSystem, "ZevaBilgisayarYedekleme hizmetine durma komutu gönderildi.");
}

void BackupWindowsService::OnShutdown() { OnStop(); }

void BackupWindowsService::Loop() {
  while (!stop_.IsSet()) {
    Cycle();
    wait_(stop_, kCycleWaitMs);
  }
}

void BackupWindowsService::Cycle() {
  try {
    // One list for the whole cycle: edits count from the next cycle on.
    const JobList jobs = Storage::LoadJobs();
    TakeRequests(jobs);
    RunDueJobs(jobs);
  } catch (...) {
    Log::Write(kSystem, "Zamanlayıcı hatası: " + CurrentMessage());
  }
}

void BackupWindowsService::TakeRequests(const JobList& jobs) {
  for (const std::string& request : RunNowRequests::Pending()) {
    if (stop_.IsSet()) return;  // the rest wait for the next start
    std::string id;
    try {
      // Consumed before its run starts: a failed or stopped run is not requested again.
      id = RunNowRequests::Take(request);
    } catch (...) {
      Log::Write(kSystem, "İstek okuma hatası: " + CurrentMessage());
      continue;
    }
    const BackupJob* job = FindJob(jobs, id);
    if (job == nullptr) {
      Log::Write(kSystem, "Bilinmeyen görev kimliği: " + id);
      continue;
    }
    Execute(*job);  // enabled or not, due or not
  }
}

void BackupWindowsService::RunDueJobs(const JobList& jobs) {
  StatusList statuses = Storage::LoadStatuses();
  for (const BackupJob& job : jobs.Items) {
    if (stop_.IsSet()) return;
    const JobStatus* status = FindStatus(statuses, job.Id);
    if (BackupEngine::IsDue(job, status, platform::Env::Current().Time().UtcNow())) {
      Execute(job);
      // Later checks see this attempt, so a job listed twice runs once.
      statuses = Storage::LoadStatuses();
    }
  }
}

void BackupWindowsService::Execute(const BackupJob& job) {
  try {
    run_(job, [this] { return stop_.IsSet(); });
  } catch (...) {
    // Nothing is recorded for an attempt that did not run: the job stays due.
    Log::Write(job.Id, "Çalıştırma hatası: " + CurrentMessage());
  }
}

}  // namespace zeva::BackupService
