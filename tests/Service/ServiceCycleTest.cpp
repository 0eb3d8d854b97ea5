// One scheduling cycle on the fake platform: the order of requests and
// schedules, what a request may contain, and the errors a cycle survives.

#include <gtest/gtest.h>

#include "BackupService/BackupWindowsService.h"
#include "ServiceFakeFixture.h"

namespace zeva {
namespace {

using platform::fake::FsOp;
using testing::Count;
using Cycle = testing::ServiceFake;

// Two different 32-character job ids.
constexpr const char* kA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1";
constexpr const char* kB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb2";

TEST_F(Cycle, RequestsRunFirstInListingOrderEachConsumedBeforeItsRunThenDueSchedules) {
  // B is disabled, so only a request can run it. A is enabled and has never run, so it is due.
  SaveJobs({Job(kA), Job(kB, /*enabled=*/false)});
  const std::string first = Request("1.request", kB);
  // The upper-case extension still counts as a request, and the padding around the id is trimmed.
  const std::string second = Request("2.REQUEST", std::string(" \t") + kA + "\r\n");
  std::vector<bool> requestGoneAtRun;
  // Runner adds the job to runs before it calls this hook, so a size of 1 means the run of the
  // first request.
  duringRun = [&](const BackupJob&, const StopTest&) {
    requestGoneAtRun.push_back(!env.files.Exists(runs.size() == 1 ? first : second));
  };
  BackupService::BackupWindowsService service(Waiter(), Runner());

  // Requests are taken first, in listing order, and only then are schedules checked. B runs from
  // 1.request, A from 2.request, and A is then no longer due.
  service.Cycle();

  // The disabled B runs on request; A ran on request and is then no longer due.
  EXPECT_EQ(Runs(), (std::vector<std::string>{kB, kA}));
  EXPECT_EQ(requestGoneAtRun, (std::vector<bool>{true, true}));
  EXPECT_TRUE(RequestFiles().empty());

  // A's run recorded a status, because recordStatus is on, so its 60-minute interval keeps it from
  // being due again.
  service.Cycle();  // nothing requested, nothing due
  EXPECT_EQ(Runs().size(), 2u);
}

TEST_F(Cycle, RequestsThatNameNoJobAreDeletedAndLoggedWithTheirText) {
  SaveJobs({Job(kA)});
  // These are an empty request, an id off by its last character, and the same id in upper case.
  Request("1.request", "");
  Request("2.request", std::string(kA).substr(0, 31) + "X");
  Request("3.request", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1");  // ids compare case-sensitively
  BackupService::BackupWindowsService service(Waiter(), Runner());

  service.Cycle();

  EXPECT_TRUE(RequestFiles().empty());
  const std::string log = LogText();
  // The line ends right after the colon, so the empty request is logged with empty text.
  EXPECT_NE(log.find("[system] Bilinmeyen görev kimliği: \r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[system] Bilinmeyen görev kimliği: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaX\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("Bilinmeyen görev kimliği: AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1"),
            std::string::npos);
  // None of the three requests runs A, so its single run comes from the schedule.
  EXPECT_EQ(Runs(), (std::vector<std::string>{kA})) << "only the schedule ran A";
}

TEST_F(Cycle, OnlyRequestFilesAreEverOpened) {
  SaveJobs({Job(kA, false)});
  // These are names that only resemble a request, plus a folder named like one.
  Request("1.tmp", kA);
  Request("2.request.tmp", kA);
  Request("3.requests", kA);
  env.files.CreateDirectories(Paths::Join(Paths::Requests(), "4.request"));
  std::vector<std::string> touched;
  // Listing and stat are allowed. Any other operation on a path in Requests counts as opening it.
  env.files.SetOperationHook([&](FsOp op, const std::string& path) {
    if (op != FsOp::kList && op != FsOp::kStat && path.find("Requests\\") != std::string::npos)
      touched.push_back(path);
  });
  BackupService::BackupWindowsService service(Waiter(), Runner());

  service.Cycle();
  env.files.SetOperationHook(nullptr);

  // The text after << is evaluated only when the check fails, so front() runs only on a non-empty
  // vector.
  EXPECT_TRUE(touched.empty()) << touched.front();
  EXPECT_TRUE(Runs().empty());
  // All four entries, the folder included, are left in place.
  EXPECT_EQ(RequestFiles().size(), 4u);
}

TEST_F(Cycle, ARequestThatCannotBeReadOrDeletedIsLoggedAndTheNextOneIsTaken) {
  struct Case {
    FsOp op;
    std::vector<std::string> firstCycleRuns;
  };
  // A failed read leaves the request for the next cycle; a failed delete
  // keeps it too, and it was not run, so it is not lost either.
  for (const Case& c : {Case{FsOp::kReadAll, {kB}}, Case{FsOp::kDelete, {kB}}}) {
    // Each case gets a fresh environment. runs is cleared because the fixture's Runner still
    // records into it.
    platform::fake::FakeEnv fresh;
    platform::Env::Scope inner(fresh);
    Paths::Ensure();
    Storage::SaveJobs(JobList{{Job(kA, false), Job(kB, false)}});
    fresh.files.PutFile(Paths::Join(Paths::Requests(), "1.request"), kA);
    fresh.files.PutFile(Paths::Join(Paths::Requests(), "2.request"), kB);
    // Only the next operation of this kind on 1.request fails. 2.request is still taken, so the
    // first cycle runs only B.
    fresh.files.FailNext(c.op, "*\\1.request", winerr::kSharingViolation);
    runs.clear();
    BackupService::BackupWindowsService service(Waiter(), Runner());

    service.Cycle();
    EXPECT_EQ(Runs(), c.firstCycleRuns) << platform::fake::ToString(c.op);
    std::string log;
    for (const std::string& file : fresh.files.FilesBelow(Paths::LogDir()))
      log += fresh.files.Content(file);
    // The error is logged exactly once, because the failure does not recur in the second cycle.
    EXPECT_EQ(Count(log, "[system] İstek okuma hatası: " + SystemMessage(winerr::kSharingViolation)),
              1)
        << log;

    service.Cycle();
    // The second cycle takes the kept 1.request and runs A after the earlier B.
    EXPECT_EQ(Runs(), (std::vector<std::string>{kB, kA}));
    EXPECT_TRUE(fresh.files.List(Paths::Requests()).empty());
  }
}

TEST_F(Cycle, AJobListedTwiceRunsOnceAndAFailedRunIsLoggedUnderItsIdAndTriedAgain) {
  // A is listed twice but runs once. B throws on every run, so Record is skipped, B gets no
  // status, stays due and runs again in the second cycle.
  SaveJobs({Job(kA), Job(kB), Job(kA)});
  duringRun = [](const BackupJob& job, const StopTest&) {
    if (job.Id == kB) throw ZevaError("Hedef klasör boş olamaz.");
  };
  BackupService::BackupWindowsService service(Waiter(), Runner());

  service.Cycle();
  service.Cycle();

  EXPECT_EQ(Runs(), (std::vector<std::string>{kA, kB, kB}));
  EXPECT_EQ(Count(LogText(), std::string("[") + kB + "] Çalıştırma hatası: Hedef klasör boş olamaz."),
            2);
}

TEST_F(Cycle, UnreadableStoresEndTheCycleWithASchedulerError) {
  SaveJobs({Job(kA), Job(kB, false)});
  Request("1.request", kB);

  // Without the job list the first cycle runs nothing and leaves the request in place.
  env.files.FailNext(FsOp::kReadAll, Paths::Jobs(), winerr::kAccessDenied);
  BackupService::BackupWindowsService service(Waiter(), Runner());
  service.Cycle();
  EXPECT_TRUE(Runs().empty()) << "no job list, nothing runs, the request stays";
  EXPECT_EQ(RequestFiles().size(), 1u);

  // When statuses cannot be read, the request still runs B, but due schedules are not checked, so
  // A does not run.
  env.files.FailNext(FsOp::kReadAll, Paths::Statuses(), winerr::kAccessDenied);
  service.Cycle();
  EXPECT_EQ(Runs(), (std::vector<std::string>{kB})) << "requests run, no schedule is checked";

  EXPECT_EQ(Count(LogText(), "[system] Zamanlayıcı hatası: " + SystemMessage(winerr::kAccessDenied)),
            2);
}

TEST_F(Cycle, AStopDuringARequestLeavesTheOthersAndSkipsTheSchedules) {
  SaveJobs({Job(kA), Job(kB, false)});
  Request("1.request", kB);
  Request("2.request", kB);
  // The pointer is set after construction, because the hook needs the service that calls it.
  BackupService::BackupWindowsService* current = nullptr;
  bool sawStop = false;
  duringRun = [&](const BackupJob&, const StopTest& stop) {
    // After OnStop the stop test passes. The second request stays and the due A is skipped.
    current->OnStop();  // from the control thread, while the run is busy
    sawStop = stop();
  };
  BackupService::BackupWindowsService service(Waiter(), Runner());
  current = &service;

  service.Cycle();

  EXPECT_TRUE(sawStop);
  EXPECT_EQ(Runs(), (std::vector<std::string>{kB}));
  EXPECT_EQ(RequestFiles(), (std::vector<std::string>{"2.request"}));
}

}  // namespace
}  // namespace zeva
