/*
 * Tests for BackupEngine::SaveResult and Run. SaveResult records a run's counters and result text
 * for its job in the status store while holding the machine-wide status lock. It then publishes a
 * tray snapshot and logs failures instead of throwing. Run must refuse before recording anything.
 * The fixture fixes the fake clock at kNow, so each new attempt is stamped kNow, and reads the
 * fake log and status files back as text.
 */
#include <gtest/gtest.h>

#include "BackupEngine/BackupEngine.h"
#include "EnterpriseBackup/EnterpriseBackup.h"
#include "Models/Paths.h"
#include "Models/Storage.h"
#include "Platform/fake/FakeEnv.h"
#include "TrayPublicStatus/TrayPublicStatus.h"

namespace zeva {
namespace {

using platform::fake::FsOp;

class StatusRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.clock.Set(kNow);
    job.Name = "Belgeler";
    job.SourcePath = R"(C:\Veri)";
    job.TargetPath = R"(C:\Yedek)";
  }

  // Builds a successful entry from the day before with seven copies, so an entry SaveResult left
  // alone can be told from one it rewrote.
  JobStatus Entry(const std::string& jobId, Ticks lastSuccess) {
    JobStatus status;
    status.JobId = jobId;
    status.LastAttemptUtc = lastSuccess;
    status.LastSuccessUtc = lastSuccess;
    status.Result = kResultSuccess;
    status.Copied = 7;
    return status;
  }

  // Joins every file under the log folder; empty text means nothing was logged.
  std::string LogText() {
    std::string text;
    for (const std::string& file : env.files.FilesBelow(Paths::LogDir()))
      text += env.files.Content(file);
    return text;
  }

  // Empty when no store exists, so before/after comparisons also work when nothing was ever saved.
  std::string StatusFile() {
    return env.files.Exists(Paths::Statuses()) ? env.files.Content(Paths::Statuses()) : "";
  }

  const Ticks kEarlier = FromCivil(2026, 1, 14, 2, 0);
  const Ticks kNow = FromCivil(2026, 1, 15, 10, 0);

  platform::fake::FakeEnv env;
  // Declared after env because members are built in declaration order, and the scope installs env
  // as the current environment for each test.
  platform::Env::Scope scope{env};
  BackupJob job;
};

struct OutcomeCase {
  BackupResult result;
  const char* text;
  bool success;
};

TEST_F(StatusRecorderTest, RecordsCountersResultAndLastSuccess) {
  // BackupResult is given as copied, skipped, errors and the stop flag. Zero copies still counts
  // as a success, any error makes the run partial, and a stop outranks errors.
  const OutcomeCase cases[] = {
      {{3, 1, 0, false}, "Başarılı", true},
      {{0, 0, 0, false}, "Başarılı", true},  // nothing to copy is a success
      {{2, 0, 1, false}, "Hatalı / kısmi", false},
      {{1, 0, 2, true}, "Durduruldu", false},  // stopped wins over errors
      {{0, 0, 0, true}, "Durduruldu", false},
  };
  for (const OutcomeCase& c : cases) {
    // Reseeded each round so that a failed outcome has an earlier success to keep.
    Storage::SaveStatuses(StatusList{{Entry(job.Id, kEarlier)}});
    BackupEngine::SaveResult(job, c.result);

    const StatusList saved = Storage::LoadStatuses();
    ASSERT_EQ(saved.Items.size(), 1u) << c.text;
    const JobStatus& s = saved.Items[0];
    EXPECT_EQ(s.Result, c.text);
    EXPECT_EQ(s.LastAttemptUtc, kNow);
    EXPECT_EQ(s.LastSuccessUtc, c.success ? kNow : kEarlier) << c.text;
    EXPECT_EQ(s.Copied, c.result.Copied);
    EXPECT_EQ(s.Skipped, c.result.Skipped);
    EXPECT_EQ(s.Errors, c.result.Errors);
    EXPECT_EQ(BackupEngine::ResultText(c.result), c.text);
    // The status lock exists only while SaveResult holds it, so afterwards the fake has no such
    // mutex.
    EXPECT_FALSE(env.objects.MutexExists(BackupEngine::kStatusLockName));
  }
  EXPECT_EQ(LogText(), "");
}

TEST_F(StatusRecorderTest, AppendsANewJobAndUpdatesOnlyTheFirstOfDuplicates) {
  const std::string other = NewGuid();
  // Only the first of the two entries for this job is rewritten. The other job's entry and the
  // duplicate keep kEarlier and seven copies.
  Storage::SaveStatuses(
      StatusList{{Entry(other, kEarlier), Entry(job.Id, kEarlier), Entry(job.Id, kEarlier)}});
  BackupEngine::SaveResult(job, BackupResult{5, 0, 0, false});

  StatusList saved = Storage::LoadStatuses();
  ASSERT_EQ(saved.Items.size(), 3u);
  EXPECT_EQ(saved.Items[0].LastAttemptUtc, kEarlier);
  EXPECT_EQ(saved.Items[1].LastAttemptUtc, kNow);
  EXPECT_EQ(saved.Items[1].Copied, 5);
  EXPECT_EQ(saved.Items[2].LastAttemptUtc, kEarlier);
  EXPECT_EQ(saved.Items[2].Copied, 7);

  // A job id differing only in letter case is another job.
  BackupJob upper = job;
  // Ids are matched case-sensitively, so this run appends a fourth entry. With an error and no
  // earlier success, its LastSuccessUtc stays kMinTime.
  upper.Id = UpperInvariant(job.Id);
  BackupEngine::SaveResult(upper, BackupResult{0, 0, 1, false});
  saved = Storage::LoadStatuses();
  ASSERT_EQ(saved.Items.size(), 4u);
  EXPECT_EQ(saved.Items[3].JobId, upper.Id);
  EXPECT_EQ(saved.Items[3].Result, "Hatalı / kısmi");
  EXPECT_EQ(saved.Items[3].LastSuccessUtc, kMinTime);
  EXPECT_EQ(saved.Items[1].Errors, 0);
}

TEST_F(StatusRecorderTest, PublishesTheSavedListForTheTray) {
  BackupEngine::SaveResult(job, BackupResult{4, 2, 0, false});
  const std::optional<TrayPublicSnapshot> snapshot = TrayPublicStatus::Read();
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(snapshot->LastAttemptUtc, kNow);
  EXPECT_EQ(snapshot->Result, "Başarılı");
  EXPECT_EQ(snapshot->Copied, 4);
}

// Another process keeps the lock past the 30 s wait: the fake's wait moves
// the clock on by its timeout instead of blocking.
TEST_F(StatusRecorderTest, LockHeldElsewhereIsLoggedAndChangesNothing) {
  Storage::SaveStatuses(StatusList{{Entry(job.Id, kEarlier)}});
  const std::string before = StatusFile();
  // Marks the lock as held by another owner, so SaveResult's wait ends in a timeout.
  env.objects.HoldElsewhere(BackupEngine::kStatusLockName);

  BackupEngine::SaveResult(job, BackupResult{1, 0, 0, false});

  EXPECT_EQ(StatusFile(), before);
  // The clock moved exactly 30 s, so SaveResult waited once for the full timeout and then gave up.
  EXPECT_EQ(env.clock.UtcNow(), kNow + 30 * kTicksPerSecond);
  EXPECT_NE(LogText().find("[" + job.Id + "] DURUM KAYIT HATASI: Durum dosyası kilidi alınamadı."),
            std::string::npos)
      << LogText();
  // Nothing is published for the tray when the status was not saved.
  EXPECT_FALSE(TrayPublicStatus::Read().has_value());
  EXPECT_TRUE(env.objects.MutexExists(BackupEngine::kStatusLockName));  // still the other's
}

TEST_F(StatusRecorderTest, AbandonedLockCountsAsAcquired) {
  env.objects.HoldElsewhere(BackupEngine::kStatusLockName);
  // Abandoning the held lock lets the next wait acquire it, as when a process dies holding it. The
  // save then goes ahead without logging and releases the lock.
  env.objects.AbandonElsewhere(BackupEngine::kStatusLockName);

  BackupEngine::SaveResult(job, BackupResult{1, 0, 0, false});

  const StatusList saved = Storage::LoadStatuses();
  ASSERT_EQ(saved.Items.size(), 1u);
  EXPECT_EQ(saved.Items[0].LastAttemptUtc, kNow);
  EXPECT_EQ(LogText(), "");
  EXPECT_FALSE(env.objects.MutexExists(BackupEngine::kStatusLockName));
}

struct StoreFault {
  const char* what;
  FsOp op;
  int code;
  const char* message;
};

TEST_F(StatusRecorderTest, StoreFailuresAreLoggedAndTheLockIsReleased) {
  const StoreFault faults[] = {
      {"unreadable", FsOp::kReadAll, winerr::kAccessDenied, "Erişim engellendi."},
      {"not writable", FsOp::kCreateNew, winerr::kDiskFull, "Diskte yeterli alan yok."},
  };
  for (const StoreFault& f : faults) {
    // Faults from the previous round are cleared first so that seeding the store succeeds.
    env.files.ClearFaults();
    Storage::SaveStatuses(StatusList{{Entry(job.Id, kEarlier)}});
    const std::string before = StatusFile();
    const std::string logBefore = LogText();
    // The trailing * lets the fault reach the status file and any file whose name begins with it.
    env.files.FailAlways(f.op, Paths::Root() + "\\status.xml*", f.code);

    BackupEngine::SaveResult(job, BackupResult{1, 0, 0, false});

    EXPECT_EQ(StatusFile(), before) << f.what;
    // Only log text added in this round is searched, since the earlier round's message stays in
    // the log.
    const std::string logged = LogText().substr(logBefore.size());
    EXPECT_NE(logged.find("DURUM KAYIT HATASI: " + std::string(f.message)), std::string::npos)
        << f.what << ": " << logged;
    EXPECT_FALSE(env.objects.MutexExists(BackupEngine::kStatusLockName)) << f.what;
  }
}

TEST_F(StatusRecorderTest, DamagedStoreIsLoggedNotThrown) {
  // A truncated XML document. SaveResult must log the failure and leave the file untouched; an
  // exception escaping here would fail the test.
  env.files.PutFile(Paths::Statuses(), "<BackupStatuses><Status>");
  BackupEngine::SaveResult(job, BackupResult{1, 0, 0, false});
  EXPECT_EQ(env.files.Content(Paths::Statuses()), "<BackupStatuses><Status>");
  EXPECT_NE(LogText().find("DURUM KAYIT HATASI: "), std::string::npos);
  EXPECT_FALSE(env.objects.MutexExists(BackupEngine::kStatusLockName));
}

TEST_F(StatusRecorderTest, TrayFailureIsLoggedAndTheStatusStands) {
  const std::string trayFiles = TrayPublicStatus::Folder() + "\\*";
  // Directory creation fails both for the tray folder itself and for anything below it, so
  // publishing cannot succeed.
  env.files.FailAlways(FsOp::kCreateDirectories, trayFiles, winerr::kAccessDenied);
  env.files.FailAlways(FsOp::kCreateDirectories, TrayPublicStatus::Folder(),
                       winerr::kAccessDenied);

  BackupEngine::SaveResult(job, BackupResult{2, 0, 0, false});

  const StatusList saved = Storage::LoadStatuses();
  ASSERT_EQ(saved.Items.size(), 1u);
  EXPECT_EQ(saved.Items[0].Copied, 2);
  const std::string log = LogText();
  EXPECT_NE(log.find("[" + job.Id + "] TEPSI DURUM HATASI: Erişim engellendi."),
            std::string::npos)
      << log;
  // A tray failure has its own log tag and is not reported as a store failure.
  EXPECT_EQ(log.find("DURUM KAYIT HATASI"), std::string::npos) << log;
  EXPECT_FALSE(env.objects.MutexExists(BackupEngine::kStatusLockName));
}

TEST_F(StatusRecorderTest, RunValidatesFirstAndRecordsNothingWhenItCannotStart) {
  BackupJob invalid = job;
  invalid.Name = "";
  // The stop callback always answers false; only the ZevaError message, or empty text, is kept.
  const auto messageOf = [](const BackupJob& j) -> std::string {
    try {
      BackupEngine::Run(j, [] { return false; });
    } catch (const ZevaError& e) {
      return e.what();
    }
    return "";
  };
  EXPECT_EQ(messageOf(invalid), "Görev adı boş olamaz.");
  // Another run holds the target: the run cannot start.
  env.objects.HoldElsewhere(EnterpriseBackup::TargetLockName(job));
  EXPECT_EQ(messageOf(job), "Aynı hedefe yazan başka yedekleme görevi çalışıyor.");
  // Neither refusal created the status store, so validation and the target lock come before any
  // recording.
  EXPECT_FALSE(env.files.Exists(Paths::Statuses()));
}

}  // namespace
}  // namespace zeva
