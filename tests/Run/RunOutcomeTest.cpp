#include "BackupOperations/BackupOperations.h"
#include "Common/Error.h"
#include "RunFixture.h"

namespace zeva {
namespace {

using platform::fake::FsOp;
using testing::Occurrences;

class RunOutcomeTest : public testing::RunFixture {
 protected:
  void SetUp() override { PutSource({"a.txt", "b.txt", R"(alt\c.txt)"}); }

  // Counts file-system calls below the restore-test folder (the drill).
  void WatchDrill() {
    files().SetOperationHook([this](FsOp, const std::string& path) {
      if (path.find(Paths::RestoreTest()) != std::string::npos) ++drillCalls;
    });
  }
  int drillCalls = 0;
};

TEST_F(RunOutcomeTest, CleanRunPublishesFinalProgressStatusAndOverviewLine) {
  const BackupResult result = RunJob();
  EXPECT_EQ(result.Copied, 3);
  EXPECT_FALSE(result.Cancelled);
  const ProgressInfo progress = Progress();
  EXPECT_EQ(progress.Phase, "Tamamlandı");
  EXPECT_FALSE(progress.Running);
  EXPECT_EQ(progress.Scanned, 3);
  EXPECT_EQ(progress.Total, 3);
  EXPECT_EQ(progress.Processed, 3);
  EXPECT_EQ(progress.Copied, 3);
  EXPECT_EQ(ResultText(), "Başarılı");
  EXPECT_EQ(Status()->Copied, 3);
  const std::string overview = files().Content(Paths::Reports() + "\\overview.log");
  EXPECT_NE(overview.find("|" + job.Id + "|BAŞARILI|3|0|0\r\n"), std::string::npos) << overview;
  // One line for the start; files and the end show in the report and the status.
  const std::string log = LogText();
  EXPECT_EQ(Occurrences(log, "[" + job.Id + "] DENETİMLİ YEDEKLEME BAŞLADI: 3 dosya.\r\n"), 1)
      << log;
  EXPECT_EQ(Occurrences(log, "\r\n"), 1) << log;
}

TEST_F(RunOutcomeTest, SnapshotRunReadsTheSnapshotAndDeletesItAfterwards) {
  job.UseLocalVss = true;
  const BackupResult result = RunJob();
  EXPECT_EQ(result.Copied, 3);
  EXPECT_EQ(result.Errors, 0);
  EXPECT_EQ(fake().snapshots.CreateCalls(), 1);
  EXPECT_TRUE(fake().snapshots.Live().empty());
  EXPECT_EQ(files().Content(R"(D:\Yedek\alt\c.txt)"), R"(alt\c.txt)");
  EXPECT_TRUE(files().Exists(EnterpriseBackup::IdentityMarkerPath(job)));
  EXPECT_NE(LogText().find("DENETİMLİ YEDEKLEME BAŞLADI: 3 dosya. VSS snapshot\r\n"),
            std::string::npos);
}

TEST_F(RunOutcomeTest, SnapshotThatCannotBeMadeFailsTheRun) {
  job.UseLocalVss = true;
  fake().snapshots.SetSupported("C:\\", false);
  const BackupResult result = RunJob();
  EXPECT_EQ(result.Errors, 1);
  EXPECT_EQ(result.Copied, 0);
  EXPECT_TRUE(TargetFiles().empty());
  EXPECT_EQ(ReportRows().at(1),
            TaskFailedRow("Bu VSS uygulaması yalnızca yerel NTFS birimlerini destekler."));
}

TEST_F(RunOutcomeTest, SampleRestoreTestRunsOnlyWhenNoErrorWasCounted) {
  job.RestoreSampleTest = true;
  WatchDrill();
  EXPECT_EQ(RunJob().Errors, 0);
  EXPECT_GT(drillCalls, 0);

  NewMachine();
  PutSource({"a.txt", R"(bag\x.txt)"});
  files().SetLink(R"(C:\Veri\bag)", true);
  drillCalls = 0;
  WatchDrill();
  const BackupResult result = RunJob();
  EXPECT_EQ(result.Errors, 1);
  EXPECT_EQ(result.Copied, 1);
  EXPECT_EQ(drillCalls, 0);
}

TEST_F(RunOutcomeTest, FailedSampleRestoreTestIsARunFailureAfterTheCopies) {
  job.RestoreSampleTest = true;
  files().FailAlways(FsOp::kCreateDirectories, Paths::RestoreTest() + "\\*", winerr::kAccessDenied);
  const BackupResult result = RunJob();
  EXPECT_EQ(result.Copied, 3);
  EXPECT_EQ(result.Errors, 1);
  const std::vector<std::string> rows = ReportRows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(rows[4].starts_with("\"GÖREV\",\"HATA\",")) << rows[4];
  EXPECT_NE(LogText().find("İŞLEM HATASI: YETKİ | "), std::string::npos) << LogText();
  EXPECT_EQ(ResultText(), "Hatalı / kısmi");
}

TEST_F(RunOutcomeTest, StopDuringTheCopyKeepsWhatWasDoneAndRecordsStopped) {
  int filesSeen = 0;
  files().SetOperationHook([&](FsOp op, const std::string& path) {
    if (op == FsOp::kOpenRead && path.find(R"(C:\Veri)") != std::string::npos) ++filesSeen;
  });
  const BackupResult result = RunJob([&] { return filesSeen >= 1; });
  EXPECT_TRUE(result.Cancelled);
  EXPECT_LT(result.Copied, 3);
  EXPECT_EQ(ResultText(), "Durduruldu");
  EXPECT_EQ(Progress().Phase, "Durduruldu");
  EXPECT_FALSE(Progress().Running);
  EXPECT_EQ(Occurrences(LogText(), "İPTAL: devam eden işlem saklandı."), 1);
}

TEST_F(RunOutcomeTest, ReportOrSummaryThatFailsLateStillLeavesTheOutcomeRecorded) {
  int reportWrites = 0;
  files().SetOperationHook([&](FsOp op, const std::string& path) {
    if (op == FsOp::kWrite && path.find(".csv") != std::string::npos && ++reportWrites == 2)
      files().FailAlways(FsOp::kWrite, Paths::Reports() + "\\*.csv", winerr::kDiskFull);
  });
  files().FailAlways(FsOp::kAppendExclusive, Paths::Reports() + "\\overview.log",
                     winerr::kSharingViolation);
  const BackupResult result = RunJob();
  EXPECT_GE(result.Errors, 1);
  EXPECT_EQ(Status()->Errors, result.Errors);
  EXPECT_EQ(Progress().Phase, "Hatalı / kısmi");
  const std::string log = LogText();
  EXPECT_GE(Occurrences(log, "RAPOR HATASI: "), 2) << log;
  EXPECT_FALSE(fake().objects.MutexExists(EnterpriseBackup::TargetLockName(job)));
}

}  // namespace
}  // namespace zeva
