// Start, the loop's pauses and stop of the service on the fake platform,
// hosted by the fake service manager as the program hosts it.

#include <gtest/gtest.h>

#include <thread>

#include "BackupService/BackupWindowsService.h"
#include "Program/Program.h"
#include "ServiceFakeFixture.h"
#include "TrayPublicStatus/TrayPublicStatus.h"

namespace zeva {
namespace {

using platform::ServiceState;
using platform::fake::FsOp;
using testing::Count;
using Lifecycle = testing::ServiceFake;

constexpr const char* kA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1";
constexpr const char* kStarted = "[system] ZevaBilgisayarYedekleme hizmeti başladı.";
constexpr const char* kStopped = "[system] ZevaBilgisayarYedekleme hizmetine durma komutu gönderildi.";

// The waiter asks for a stop on its third call, so Loop ends after three 8000 ms pauses, one per
// cycle.
TEST_F(Lifecycle, TheLoopPausesEightSecondsAfterEachCycleUntilStopped) {
  SaveJobs({Job(kA)});
  BackupService::BackupWindowsService* current = nullptr;
  int cycles = 0;
  BackupService::BackupWindowsService service(
      [&](BackupService::StopEvent& event, int timeoutMs) {
        waits.push_back(timeoutMs);
        if (++cycles == 3) current->OnStop();
        return event.IsSet();
      },
      Runner());
  current = &service;

  service.Loop();

  EXPECT_EQ(waits, (std::vector<int>{8000, 8000, 8000}));
  // A's recorded status keeps it from being due in cycles two and three.
  EXPECT_EQ(Runs(), (std::vector<std::string>{kA})) << "due in the first cycle only";
}

TEST_F(Lifecycle, HostedStartAndStopOrShutdownLogTheirLinesAndEndTheWorker) {
  // Both rounds use a fresh environment with the service registered as stopped, so one round
  // cannot affect the other.
  for (bool shutdown : {false, true}) {
    platform::fake::FakeEnv fresh;
    platform::Env::Scope inner(fresh);
    fresh.services.SetState(BackupService::kServiceName, ServiceState::kStopped);
    std::vector<int> stopWaits;
    BackupService::BackupWindowsService service(
        [&](BackupService::StopEvent& event, int timeoutMs) {
          // Only waits other than the cycle pause are recorded. The single 15000 ms wait comes
          // from stopping.
          if (timeoutMs != BackupService::kCycleWaitMs) stopWaits.push_back(timeoutMs);
          return event.WaitFor(timeoutMs);  // the worker ends at once once stopped
        },
        Runner());
    // RunService blocks for as long as the service is hosted, so it runs on its own thread and is
    // joined after the stop.
    std::thread host(
        [&] { fresh.services.RunService(BackupService::kServiceName, service); });
    ASSERT_TRUE(fresh.services.WaitUntilHosted(BackupService::kServiceName, 60'000));
    EXPECT_EQ(fresh.services.Query(BackupService::kServiceName), ServiceState::kRunning);
    if (shutdown) {
      fresh.services.RequestShutdown(BackupService::kServiceName);
    } else {
      fresh.services.Stop(BackupService::kServiceName);
    }
    host.join();

    EXPECT_TRUE(service.WorkerEnded());
    EXPECT_EQ(stopWaits, (std::vector<int>{15000}));
    std::string log;
    for (const std::string& file : fresh.files.FilesBelow(Paths::LogDir()))
      log += fresh.files.Content(file);
    EXPECT_EQ(Count(log, kStarted), 1) << log;
    EXPECT_EQ(Count(log, kStopped), 1);
    // The start line comes before the stop line.
    EXPECT_LT(log.find(kStarted), log.find(kStopped));
    EXPECT_EQ(fresh.services.Query(BackupService::kServiceName), ServiceState::kStopped);
    // The fake manager's last call names the control that ended the service.
    EXPECT_EQ(fresh.services.Calls().back(),
              std::string(shutdown ? "OnShutdown:" : "OnStop:") + BackupService::kServiceName);
  }
}

TEST_F(Lifecycle, AStopThatOutwaitsABusyRunStillLogsAndReportsTheWorkerBusy) {
  SaveJobs({Job(kA)});
  BackupService::StopEvent runEntered, releaseRun;
  duringRun = [&](const BackupJob&, const StopTest&) {
    runEntered.Set();
    // The run ignores its stop test and blocks until released, so the worker is still busy when
    // OnStop returns.
    releaseRun.WaitFor(60'000);  // a run that does not look at its stop test
  };
  auto service = std::make_unique<BackupService::BackupWindowsService>(
      [](BackupService::StopEvent& event, int timeoutMs) {
        // The 15-second wait runs out at once; the pauses end with the stop.
        return timeoutMs == BackupService::kStopWaitMs ? event.IsSet() : event.WaitFor(timeoutMs);
      },
      Runner());
  service->OnStart();
  ASSERT_TRUE(runEntered.WaitFor(60'000));

  service->OnStop();

  // OnStop has returned while the worker still runs, and the stop line was logged anyway.
  EXPECT_FALSE(service->WorkerEnded());
  EXPECT_EQ(Count(LogText(), kStopped), 1);
  releaseRun.Set();
  // Once released, the run returns, and the destructor waits for the worker before runs is read.
  service.reset();  // waits for the worker, which has seen the stop by now
  EXPECT_EQ(Runs().size(), 1u);
}

TEST_F(Lifecycle, StartPublishesTheTrayStatusAndSurvivesItsFailureButNotMissingFolders) {
  StatusList statuses;
  JobStatus last;
  last.JobId = kA;
  last.LastAttemptUtc = env.clock.UtcNow();
  last.Result = std::string(kResultSuccess);
  statuses.Items.push_back(last);
  // A saved success status is what the tray status published at start should carry.
  Storage::SaveStatuses(statuses);
  {
    BackupService::BackupWindowsService service(Waiter(), Runner());
    service.OnStart();
    service.OnStop();
  }
  ASSERT_TRUE(TrayPublicStatus::Read().has_value());
  EXPECT_EQ(TrayPublicStatus::Read()->Result, std::string(kResultSuccess));

  // Every create-new in the tray folder fails, so publishing fails and is logged once, and start
  // still proceeds.
  env.files.FailAlways(FsOp::kCreateNew, TrayPublicStatus::Folder() + "\\*", winerr::kDiskFull);
  {
    BackupService::BackupWindowsService service(Waiter(), Runner());
    service.OnStart();
    service.OnStop();
  }
  const std::string log = LogText();
  EXPECT_EQ(Count(log, "[system] Tepsi ozet yenileme hatasi: " + SystemMessage(winerr::kDiskFull)),
            1)
      << log;
  EXPECT_EQ(Count(log, kStarted), 2);

  // When the folders cannot be created, OnStart throws before any worker exists.
  env.files.FailAlways(FsOp::kCreateDirectories, "", winerr::kAccessDenied);
  BackupService::BackupWindowsService refused(Waiter(), Runner());
  EXPECT_THROW(refused.OnStart(), ZevaError);
  EXPECT_TRUE(refused.WorkerEnded()) << "no worker was started";
}

TEST_F(Lifecycle, TheServiceRoleOfTheProgramAsksNoPasswordAndEndsWithZero) {
  env.services.SetState(BackupService::kServiceName, ServiceState::kStopped);
  int exitCode = -1;
  // Main blocks while the service is hosted, so it runs on its own thread until the stop request
  // ends it.
  std::thread program([&] { exitCode = Program::Main({"--SERVICE", "--list"}, true); });
  ASSERT_TRUE(env.services.WaitUntilHosted(BackupService::kServiceName, 60'000));
  env.services.RequestStop(BackupService::kServiceName);
  program.join();

  EXPECT_EQ(exitCode, Program::kSuccess);
  // The service role opens no key reader and writes nothing to the console.
  EXPECT_EQ(env.console.KeyReadersOpened(), 0);
  EXPECT_EQ(env.console.OutText(), "");
  EXPECT_EQ(Count(LogText(), kStarted), 1);
  EXPECT_EQ(Count(LogText(), kStopped), 1);
}

}  // namespace
}  // namespace zeva
