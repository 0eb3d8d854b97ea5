/*
 * Checks the rule that finds a UNC share root and the tray's status and history texts, all in
 * memory. One pair of jobs, with statuses two hours and five minutes old, feeds both the private
 * texts built from jobs and statuses and the public snapshot texts. The history check then moves
 * the newer status forward, minute by minute, to fill the snapshot's history to its limit and to
 * test that a republication adds no duplicate.
 */
#include <optional>
#include <string>

#include "Models/Models.h"
#include "NetworkCredentials/NetworkShareSession.h"
#include "Platform/Platform.h"
#include "SelfTest/SelfTestChecks.h"
#include "TrayBackupStatus/TrayBackupStatus.h"
#include "TrayPublicStatus/TrayPublicStatus.h"

namespace zeva::SelfTest {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void CheckShareRoots() {
  const std::optional<std::string> share =
      NetworkShareSession::ShareRoot(std::string("\\\\192.168.1.20\\Public\\hedef test"));
  // The share root is the server and share name only; the subfolder "hedef test" is dropped.
  Expect(share == std::string("\\\\192.168.1.20\\Public"),
         "UNC ağ paylaşımlarında alt klasör algılama");
  // A drive-letter path has no share root, so the result must be empty.
  Expect(!NetworkShareSession::ShareRoot(std::string("E:\\yedek test")),
         "yerel disk - UNC ayrımı");
}

// Two jobs: a local one that succeeded two hours ago and a network one that
// ended five minutes ago with two errors, which every "latest" must pick.
struct TwoJobs {
  JobList jobs;
  StatusList statuses;
};

TwoJobs MakeTwoJobs(Ticks now) {
  TwoJobs pair;
  BackupJob local;
  local.Name = "Yerel Test";
  BackupJob network;
  network.Name = "Ağ Test";
  pair.jobs.Items = {local, network};

  JobStatus succeeded;
  succeeded.JobId = local.Id;
  succeeded.LastAttemptUtc = now - 2 * kTicksPerHour;
  succeeded.LastSuccessUtc = succeeded.LastAttemptUtc;
  succeeded.Result = std::string(kResultSuccess);
  JobStatus partial;
  partial.JobId = network.Id;
  // Five minutes ago is newer than the other job's two hours, so this partial result with two
  // errors is what every latest selection must return.
  partial.LastAttemptUtc = now - 5 * kTicksPerMinute;
  partial.Result = std::string(kResultPartial);
  partial.Errors = 2;
  pair.statuses.Items = {succeeded, partial};
  return pair;
}

void CheckPrivateStatusTexts(const TwoJobs& pair) {
  const TrayBackupStatus::Latest latest = TrayBackupStatus::GetLatest(&pair.jobs, &pair.statuses);
  // The network job is the second item, hence Items[1].
  Expect(latest.job != nullptr && latest.job->Id == pair.jobs.Items[1].Id &&
             latest.status != nullptr && latest.status->Errors == 2,
         "son yedekleme görevi seçimi");
  Expect(Contains(TrayBackupStatus::Summary(latest.job, latest.status), kResultPartial),
         "tepsi özeti");
  Expect(Contains(TrayBackupStatus::Details(latest.job, latest.status), "Hatalı: 2"),
         "son yedekleme detayları");
}

void CheckPublicStatusTexts(const TwoJobs& pair) {
  const std::optional<TrayPublicSnapshot> latest = TrayPublicStatus::Latest(pair.statuses);
  Expect(latest && latest->Errors == 2 && latest->Result == std::string(kResultPartial),
         "tepsi durum ozeti secimi");
  Expect(Contains(TrayPublicStatus::Summary(latest), kResultPartial), "tepsi ozet metni");
  Expect(Contains(TrayPublicStatus::Details(latest), "Hatalı: 2"), "tepsi ozet ayrintisi");
}

// The pair is taken by value because the loop changes the network status's attempt time.
void CheckHistory(TwoJobs pair, Ticks now) {
  std::optional<TrayPublicSnapshot> snapshot;
  // Thirteen passes, each with an attempt time one minute later, give thirteen changes, and the
  // history must still hold only kHistoryLimit entries.
  for (int index = 0; index <= 12; ++index) {
    pair.statuses.Items[1].LastAttemptUtc = now + index * kTicksPerMinute;
    // Each pass feeds the previous snapshot back in, so the history grows from it.
    snapshot = TrayPublicStatus::BuildSnapshot(&pair.statuses, snapshot);
  }
  Expect(snapshot && snapshot->History.size() == TrayPublicStatus::kHistoryLimit,
         "tepsi son 10 islem kaydi");

  // A republication of unchanged statuses (a service restart) adds nothing.
  const Ticks tenthBefore = snapshot->History[9].WhenUtc;
  snapshot = TrayPublicStatus::BuildSnapshot(&pair.statuses, snapshot);
  Expect(snapshot && snapshot->History.size() == TrayPublicStatus::kHistoryLimit &&
             snapshot->History[9].WhenUtc == tenthBefore,
         "tepsi yeniden baslatmada yinelenen kayit yok");
  Expect(Contains(TrayPublicStatus::HistoryDetails(snapshot), "Kopyalanan:"),
         "tepsi gecmis gorunumu");
}

}  // namespace

void CheckShareRootsAndTrayTexts() {
  CheckShareRoots();
  const Ticks now = platform::Env::Current().Time().UtcNow();
  const TwoJobs pair = MakeTwoJobs(now);
  CheckPrivateStatusTexts(pair);
  CheckPublicStatusTexts(pair);
  CheckHistory(pair, now);
}

}  // namespace zeva::SelfTest
