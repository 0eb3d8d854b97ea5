/*
 * Tests how TrayBackupStatus picks the latest run by matching statuses to a job list, and the
 * Summary and Details texts it builds for that run. The fake time zone is set to +3 h, so local
 * times are UTC plus three hours. The public snapshot from TrayPublicStatus::Latest is checked
 * against the same statuses to show it ignores the job list.
 */
#include <gtest/gtest.h>

#include "Platform/fake/FakeEnv.h"
#include "Tray/TrayTestData.h"
#include "TrayBackupStatus/TrayBackupStatus.h"

namespace zeva {
namespace {

using traytest::Status;
using traytest::Utc;

// Builds a job with only Id and Name set, which is all the pairing and the texts need here.
BackupJob Job(const std::string& id, const std::string& name) {
  BackupJob job;
  job.Id = id;
  job.Name = name;
  return job;
}

class TrayBackupStatusTest : public ::testing::Test {
 protected:
  TrayBackupStatusTest() { env.zone.SetOffset(3 * kTicksPerHour); }

  platform::fake::FakeEnv env;
  platform::Env::Scope scope{env};
};

// Trace: silinmiş and B match no job id; a is at t1; the first b at t2 is later and wins. The
// second b is skipped, c never ran, and d at the equal time t2 does not displace b. The result is
// jobs[1] with statuses[3].
TEST_F(TrayBackupStatusTest, LatestComesFromTheJobListOnly) {
  const Ticks t1 = Utc(2026, 5, 1, 8, 0), t2 = Utc(2026, 5, 1, 9, 0), t3 = Utc(2026, 5, 1, 10, 0);
  const JobList jobs{{Job("a", "Yerel Test"), Job("b", "Ağ Test"), Job("c", "Yeni"),
                      Job("d", "Aynı an")}};
  const StatusList statuses{{
      Status("silinmiş", t3, t3, kResultSuccess),  // deleted job: never chosen here
      Status("B", t3, t3, kResultSuccess),         // ids compare exactly
      Status("a", t1, t1, kResultSuccess),
      Status("b", t2, kMinTime, kResultPartial, 0, 0, 2),
      Status("b", t3, t3, kResultSuccess),  // only the first status of a job counts
      Status("c", kMinTime, kMinTime, kResultNeverRun),
      Status("d", t2, t2, kResultSuccess),  // equal time: the earlier job "b" stays
  }};

  TrayBackupStatus::Latest latest = TrayBackupStatus::GetLatest(&jobs, &statuses);
  ASSERT_NE(nullptr, latest.job);
  EXPECT_EQ(&jobs.Items[1], latest.job);
  EXPECT_EQ(&statuses.Items[3], latest.status);

  // The public snapshot, built from the statuses alone, does show the deleted job.
  auto snapshot = TrayPublicStatus::Latest(statuses);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ("silinmiş", snapshot->LastJobKey);

  const StatusList none;
  const JobList noJobs;
  // A null list or an empty list on either side leaves both job and status null.
  for (auto [j, s] : {std::pair{&jobs, (const StatusList*)nullptr},
                      std::pair{(const JobList*)nullptr, &statuses}, std::pair{&jobs, &none},
                      std::pair{&noJobs, &statuses}}) {
    latest = TrayBackupStatus::GetLatest(j, s);
    EXPECT_EQ(nullptr, latest.job);
    EXPECT_EQ(nullptr, latest.status);
  }
}

// 21:55:30 UTC plus 3 h gives 00:55 on 02.05, and the success at 06:00 UTC becomes 09:00 local.
TEST_F(TrayBackupStatusTest, TextsOfTheLatestRun) {
  const BackupJob job = Job("b", "Ağ Test");
  const JobStatus status = Status("b", Utc(2026, 5, 1, 21, 55, 30), Utc(2026, 4, 30, 6, 0, 0),
                                  kResultPartial, 10, 20, 2);

  EXPECT_EQ("Hatalı / kısmi (02.05 00:55)", TrayBackupStatus::Summary(&job, &status));
  EXPECT_EQ(
      "Görev: Ağ Test\r\n"
      "Son deneme: 02.05.2026 00:55:30\r\n"
      "Sonuç: Hatalı / kısmi\r\n"
      "Kopyalanan: 10\r\n"
      "Atlanan: 20\r\n"
      "Hatalı: 2\r\n"
      "Son başarılı yedekleme: 30.04.2026 09:00:00\r\n"
      "\r\n"
      "Diğer görevlerin sonuçları ana ekranda görülebilir.",
      TrayBackupStatus::Details(&job, &status));
}

// A missing job or status gives the "no record yet" texts. Here a missing, empty or
// whitespace-only result becomes Bilinmiyor in both Summary and Details, and the attempt at 08:00
// UTC shows as 11:00.
TEST_F(TrayBackupStatusTest, MissingPiecesAndBlankResults) {
  const BackupJob job = Job("b", "Ağ Test");
  JobStatus status = Status("b", Utc(2026, 5, 1, 8, 0), kMinTime, "");

  EXPECT_EQ("Henüz yok", TrayBackupStatus::Summary(nullptr, &status));
  EXPECT_EQ("Henüz yok", TrayBackupStatus::Summary(&job, nullptr));
  EXPECT_EQ("Henüz tamamlanmış bir yedekleme bulunmuyor.", TrayBackupStatus::Details(&job, nullptr));
  EXPECT_EQ("Henüz tamamlanmış bir yedekleme bulunmuyor.", TrayBackupStatus::Details(nullptr, &status));

  for (const OptText& blank : {OptText{}, OptText{""}, OptText{" \t"}}) {
    status.Result = blank;
    EXPECT_EQ("Bilinmiyor (01.05 11:00)", TrayBackupStatus::Summary(&job, &status));
    const std::string details = TrayBackupStatus::Details(&job, &status);
    EXPECT_NE(std::string::npos, details.find("\r\nSonuç: Bilinmiyor\r\n")) << details;
    EXPECT_NE(std::string::npos, details.find("\r\nSon başarılı yedekleme: Yok\r\n")) << details;
  }

  // A job without a name still gets its Görev line, left empty.
  BackupJob unnamed = job;
  unnamed.Name.reset();
  EXPECT_EQ(0u, TrayBackupStatus::Details(&unnamed, &status).rfind("Görev: \r\n", 0));
}

}  // namespace
}  // namespace zeva
