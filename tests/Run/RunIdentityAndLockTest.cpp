/*
 * Checks that a run is refused at once when another run holds its target's lock or when the job id
 * is not a GUID, and that the target identity check binds a target on the first run and stops
 * later runs whose marker and record no longer agree. Each test drives EnterpriseBackup::Run
 * through the fixture on the fake machine. It then inspects what was left behind: the status file,
 * reports, progress record, target folder and named mutex. Table cases call NewMachine() first, so
 * no case sees files from the one before.
 */
#include "Common/Error.h"
#include "RunFixture.h"

namespace zeva {
namespace {

using EnterpriseBackup::IdentityMarkerPath;
using EnterpriseBackup::IdentityRecordPath;
using EnterpriseBackup::TargetLockName;

class RunLockTest : public testing::RunFixture {};

TEST_F(RunLockTest, SecondRunOnTheSameTargetIsRefusedAtOnceAndLeavesNoTrace) {
  PutSource({"a.txt"});
  BackupJob other = job;
  other.Id = "00000000000000000000000000000001";
  other.SourcePath = R"(C:\Baska)";
  // The other job has another id and source but the same target. The refusal expected below means
  // its lock name is the one this job's run contends for.
  fake().objects.HoldElsewhere(TargetLockName(other));  // another job's run on D:\Yedek

  try {
    RunJob();
    FAIL() << "ran beside another run";
  } catch (const ZevaError& e) {
    EXPECT_STREQ(e.what(), "Aynı hedefe yazan başka yedekleme görevi çalışıyor.");
  }
  // None of the run's records may exist after the refusal, and no recorded sleep shows the run did
  // not wait for the lock to come free.
  EXPECT_FALSE(files().Exists(Paths::Statuses()));
  EXPECT_TRUE(ReportFiles().empty());
  EXPECT_FALSE(ProgressStore::Read(job.Id).has_value());
  EXPECT_FALSE(files().Exists(R"(D:\Yedek)"));
  EXPECT_TRUE(fake().clock.Sleeps().empty());

  // Once the lock is free the same job runs, and it must not leave its own lock object behind.
  fake().objects.ReleaseElsewhere(TargetLockName(other));
  EXPECT_EQ(RunJob().Copied, 1);
  EXPECT_FALSE(fake().objects.MutexExists(TargetLockName(job)));
}

TEST_F(RunLockTest, LockAbandonedByAnEndedRunIsTaken) {
  PutSource({"a.txt"});
  fake().objects.HoldElsewhere(TargetLockName(job));
  // A lock whose holder ended without releasing it is taken over rather than refused.
  fake().objects.AbandonElsewhere(TargetLockName(job));
  EXPECT_EQ(RunJob().Copied, 1);
  EXPECT_EQ(ResultText(), "Başarılı");
}

TEST_F(RunLockTest, ReportThatCannotBeCreatedFailsTheCallerAndRecordsNothing) {
  PutSource({"a.txt"});
  // Every new file below the reports folder fails to be created, so the run cannot open its
  // report.
  files().FailAlways(platform::fake::FsOp::kCreateNew, Paths::Reports() + "\\*",
                     winerr::kAccessDenied);
  EXPECT_THROW(RunJob(), ZevaError);
  EXPECT_FALSE(files().Exists(Paths::Statuses()));
  // The progress record still shows the scanning phase and a running run, so it was written before
  // the report and never finished. The lock is still released despite the throw.
  EXPECT_EQ(Progress().Phase, "Kaynak taranıyor");
  EXPECT_TRUE(Progress().Running);
  EXPECT_FALSE(fake().objects.MutexExists(TargetLockName(job)));
}

TEST_F(RunLockTest, JobIdThatIsNoGuidIsRefusedBeforeAnyFileIsNamedAfterIt) {
  // A path-like id must be rejected before any report or target folder is made from it.
  job.Id = R"(..\..\Windows)";
  try {
    RunJob();
    FAIL() << "ran";
  } catch (const ZevaError& e) {
    EXPECT_STREQ(e.what(), "Geçersiz görev kimliği.");
  }
  EXPECT_FALSE(files().Exists(Paths::Reports()));
  EXPECT_FALSE(files().Exists(R"(D:\Yedek)"));
}

class RunIdentityTest : public testing::RunFixture {
 protected:
  void SetUp() override { PutSource({"a.txt", R"(alt\b.txt)"}); }
};

TEST_F(RunIdentityTest, FirstRunBindsTheTargetAndTheSecondRunPasses) {
  BackupResult first = RunJob();
  EXPECT_EQ(first.Copied, 2);
  EXPECT_EQ(first.Errors, 0);
  EXPECT_EQ(IdentityMarkerPath(job), R"(\\?\D:\Yedek\.zeva-target-)" + job.Id + ".id");
  const std::string marker = files().Content(IdentityMarkerPath(job));
  // The marker holds 32 lowercase hex characters, and the record must hold exactly the same text.
  EXPECT_EQ(marker.size(), 32u);
  EXPECT_EQ(marker.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(files().Content(IdentityRecordPath(job)), marker);

  fake().clock.Advance(kTicksPerMinute);
  BackupResult second = RunJob();
  EXPECT_EQ(second.Skipped, 2);
  EXPECT_EQ(second.Errors, 0);
  EXPECT_EQ(files().Content(IdentityRecordPath(job)), marker);
  EXPECT_EQ(ResultText(), "Başarılı");
}

TEST_F(RunIdentityTest, CheckReadsTrimmedTextWithoutByteOrderMark) {
  // The record carries a UTF-8 byte order mark and CRLF, and the marker carries spaces. Both
  // compare as "abc", so the check passes.
  files().PutFile(IdentityRecordPath(job),
                  "\xEF\xBB\xBF"
                  "abc\r\n");
  files().PutFile(IdentityMarkerPath(job), " abc ");
  EXPECT_EQ(RunJob().Errors, 0);
}

struct IdentityCase {
  const char* name;
  std::optional<std::string> record;
  std::optional<std::string> marker;
  const char* message;
};

TEST_F(RunIdentityTest, MismatchStopsTheRunBeforeScanning) {
  // A missing or differing marker, including one that differs only in case, counts as a changed
  // identity. A marker without its record counts as a foreign target.
  const IdentityCase cases[] = {
      {"marker deleted", "abc", std::nullopt, EnterpriseBackup::kIdentityChangedMessage},
      {"marker differs", "abc", "abd", EnterpriseBackup::kIdentityChangedMessage},
      {"marker differs in case", "abc", "ABC", EnterpriseBackup::kIdentityChangedMessage},
      {"record deleted", std::nullopt, "abc", EnterpriseBackup::kForeignIdentityMessage},
  };
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewMachine();
    PutSource({"a.txt", R"(alt\b.txt)"});
    if (c.record) files().PutFile(IdentityRecordPath(job), *c.record);
    if (c.marker) files().PutFile(IdentityMarkerPath(job), *c.marker);

    const BackupResult result = RunJob();
    EXPECT_EQ(result.Errors, 1);
    EXPECT_EQ(result.Copied, 0);
    const std::vector<std::string> rows = ReportRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], TaskFailedRow(c.message));
    EXPECT_EQ(ResultText(), "Hatalı / kısmi");
    EXPECT_EQ(Progress().Phase, "Hatalı / kısmi");
    EXPECT_FALSE(Progress().Running);
    // Scanned stays 0 because the identity check fails before the source walk begins.
    EXPECT_EQ(Progress().Scanned, 0);
    EXPECT_TRUE(TargetFiles().empty());
    EXPECT_NE(LogText().find(std::string(" | ") + c.message), std::string::npos);
    // The record is never re-created or overwritten.
    EXPECT_EQ(files().Exists(IdentityRecordPath(job)), c.record.has_value());
    if (c.record) {
      EXPECT_EQ(files().Content(IdentityRecordPath(job)), *c.record);
    }
  }
}

TEST_F(RunIdentityTest, WithoutIdentityTheTargetIsStillCreatedButNothingIsBound) {
  // With the check off, the copies are still made, but neither identity file is written.
  job.RequireDestinationIdentity = false;
  EXPECT_EQ(RunJob().Copied, 2);
  EXPECT_FALSE(files().Exists(IdentityMarkerPath(job)));
  EXPECT_FALSE(files().Exists(IdentityRecordPath(job)));
}

}  // namespace
}  // namespace zeva
