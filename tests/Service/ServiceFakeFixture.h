/*
 * Test fixture that runs the backup service on the fake platform with no real waiting. Its Waiter
 * records each timeout and returns at once with whether the stop event is set. Its Runner records
 * the job id, calls the optional duringRun hook and, when recordStatus is on, writes a success
 * status stamped with the fake clock's time. The helpers save jobs, put request files straight
 * into the fake file system, and read back request names and the log text.
 */
#pragma once

// The service on the fake platform with a recording job runner and waits
// that take no real time.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "BackupService/BackupWindowsService.h"
#include "Models/Paths.h"
#include "Models/Storage.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva::testing {

class ServiceFake : public ::testing::Test {
 protected:
  platform::fake::FakeEnv env;
  platform::Env::Scope scope{env};

  // Guards runs and waits, which the service's worker may fill while the test reads them. Runs
  // returns a copy taken under this lock.
  std::mutex mutex;
  std::vector<std::string> runs;  // job ids in run order
  std::vector<int> waits;         // timeouts asked of the waiter
  // Called inside each run; may throw to fail it.
  std::function<void(const BackupJob&, const StopTest&)> duringRun;
  // Whether a run records its attempt in status.xml, as the engine does.
  bool recordStatus = true;

  BackupService::BackupWindowsService::Waiter Waiter() {
    return [this](BackupService::StopEvent& event, int timeoutMs) {
      std::lock_guard lock(mutex);
      waits.push_back(timeoutMs);
      // Returns without waiting, and the result tells the loop whether a stop was asked.
      return event.IsSet();
    };
  }

  BackupService::BackupWindowsService::JobRunner Runner() {
    return [this](const BackupJob& job, const StopTest& stop) {
      {
        std::lock_guard lock(mutex);
        // The job is recorded before duringRun, so a run that throws is still counted.
        runs.push_back(job.Id);
      }
      if (duringRun) duringRun(job, stop);
      // This is skipped when duringRun throws, so a failed run leaves no status.
      if (recordStatus) Record(job.Id);
      return BackupResult{};
    };
  }

  void Record(const std::string& jobId) {
    StatusList statuses = Storage::LoadStatuses();
    JobStatus* entry = nullptr;
    for (JobStatus& status : statuses.Items) {
      // When ids repeat, the last matching entry is the one updated; when none matches, an entry
      // is appended.
      if (status.JobId == jobId) entry = &status;
    }
    if (entry == nullptr) entry = &statuses.Items.emplace_back();
    entry->JobId = jobId;
    entry->LastAttemptUtc = env.clock.UtcNow();
    entry->Result = std::string(kResultSuccess);
    Storage::SaveStatuses(statuses);
  }

  static BackupJob Job(const std::string& id, bool enabled = true) {
    BackupJob job;
    job.Id = id;
    job.Name = "Görev " + id;
    job.Enabled = enabled;
    // Each job uses a 60-minute interval schedule and is enabled unless told otherwise.
    job.ScheduleMode = ScheduleMode::Interval;
    job.IntervalMinutes = 60;
    return job;
  }

  void SaveJobs(const std::vector<BackupJob>& jobs) { Storage::SaveJobs(JobList{jobs}); }

  std::string Request(const std::string& name, const std::string& content) {
    std::string path = Paths::Join(Paths::Requests(), name);
    // The file is written directly rather than through RunNowRequests::Write, so any name and
    // content can be tested.
    env.files.PutFile(path, content);
    return path;
  }

  std::vector<std::string> RequestFiles() {
    std::vector<std::string> names;
    for (const platform::DirEntry& entry : env.files.List(Paths::Requests())) {
      names.push_back(entry.name);
    }
    return names;
  }

  std::string LogText() {
    std::string text;
    for (const std::string& file : env.files.FilesBelow(Paths::LogDir())) {
      text += env.files.Content(file);
    }
    return text;
  }

  std::vector<std::string> Runs() {
    std::lock_guard lock(mutex);
    return runs;
  }

  void SetUp() override { Paths::Ensure(); }
};

// Occurrences of `needle` in `text`.
inline int Count(const std::string& text, const std::string& needle) {
  int count = 0;
  // The search resumes one byte after each match, so overlaps count, e.g. "aa" in "aaa" gives 2.
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace zeva::testing
