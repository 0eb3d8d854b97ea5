#pragma once

// The unattended half of the product: the service that runs each enabled job
// when its schedule says so, and any job on a run-now request.
//
// Threads: the service host's control thread calls OnStart, OnStop and
// OnShutdown; the worker ("BackupScheduler") runs Loop. They share only the
// stop event. Runs never overlap inside the service: requests and due jobs run
// one after another on the worker.
//
// Lifetime: OnStop waits at most kStopWaitMs for the worker. A worker still
// busy then goes on; destroying the object waits for it, so a host that must
// end at once ends the process without destroying the object (WorkerEnded
// tells which case it is in).

#include <functional>
#include <string>
#include <thread>

#include "BackupEngine/BackupEngine.h"
#include "BackupService/StopEvent.h"
#include "Models/Models.h"
#include "Platform/Platform.h"

namespace zeva::BackupService {

inline constexpr const char* kServiceName = "ZevaBilgisayarYedekleme";
inline constexpr int kCycleWaitMs = 8'000;
inline constexpr int kStopWaitMs = 15'000;

class BackupWindowsService : public platform::ServiceHandler {
 public:
  // Waits until `event` is set, at most `timeoutMs`; true when it is set.
  // Every timed wait of the service goes through it (the 8-second pause and
  // the 15-second wait for the worker), so tests need not wait in real time.
  using Waiter = std::function<bool(StopEvent& event, int timeoutMs)>;
  // Runs one job: BackupEngine::Run unless a test puts another in.
  using JobRunner = std::function<BackupResult(const BackupJob&, const StopTest&)>;

  BackupWindowsService();
  BackupWindowsService(Waiter wait, JobRunner run);
  ~BackupWindowsService() override;
  BackupWindowsService(const BackupWindowsService&) = delete;
  BackupWindowsService& operator=(const BackupWindowsService&) = delete;

  // Creates the data folders (their failure fails the start), publishes the
  // tray snapshot, starts the worker and logs the start.
  void OnStart() override;
  // Sets the stop event, waits for the worker at most kStopWaitMs, logs.
  void OnStop() override;
  void OnShutdown() override;

  // The worker's body: cycles until the stop event is set, with the pause
  // of kCycleWaitMs after each.
  void Loop();
  // One check: the run-now requests, then the due schedules.
  void Cycle();
  // Runs one job; a failure to run is logged under the job's id.
  void Execute(const BackupJob& job);

  bool StopRequested() const { return stop_.IsSet(); }
  // The worker has ended, or was never started.
  bool WorkerEnded() const { return !workerStarted_ || workerEnded_.IsSet(); }

 private:
  void TakeRequests(const JobList& jobs);
  void RunDueJobs(const JobList& jobs);

  Waiter wait_;
  JobRunner run_;
  StopEvent stop_;
  StopEvent workerEnded_;
  std::thread worker_;
  bool workerStarted_ = false;  // control thread only
};

}  // namespace zeva::BackupService
