/*
 * Tests TrayPublicStatus publishing and reading against a fake environment whose file system can
 * be inspected and told to fail on one chosen operation. Each test installs the fake through an
 * Env::Scope, publishes one or more StatusLists, and then checks the file content, its security
 * string, the history that Read returns, and that only status.xml remains in the folder. The
 * failure tests arm FailNext before Publish or Read, expect a ZevaError with the same code, and
 * require the earlier file to stay byte for byte the same.
 */
#include <gtest/gtest.h>

#include "Common/Error.h"
#include "Platform/fake/FakeEnv.h"
#include "Tray/TrayTestData.h"

namespace zeva {
namespace {

using platform::fake::FsOp;
using traytest::Status;
using traytest::Utc;
namespace Tray = TrayPublicStatus;

// Under the fake environment, Folder() and FilePath() must return exactly these strings.
constexpr const char* kFolder = "C:\\ProgramData\\ZevaBilgisayarYedeklemeTrayStatusV2";
constexpr const char* kFile = "C:\\ProgramData\\ZevaBilgisayarYedeklemeTrayStatusV2\\status.xml";

class SnapshotPublish : public ::testing::Test {
 protected:
  // Only status.xml may stay in the public folder: no temp file survives.
  void ExpectOnlyTheSnapshotFile() {
    // FilesBelow lists every file under the folder, so a temp file left over by a publish pushes
    // the count above one.
    const std::vector<std::string> files = env.files.FilesBelow(kFolder);
    ASSERT_EQ(1u, files.size());
    EXPECT_TRUE(EqualsIgnoreCase(kFile, files[0])) << files[0];
  }

  // One successful run on the given July day, with Copied set to the day number so each history
  // entry shows which run it came from: OneRun(4) gives Copied 4.
  StatusList OneRun(int day) {
    return StatusList{{Status("job", Utc(2026, 7, day, 2, 0), Utc(2026, 7, day, 2, 0),
                             kResultSuccess, day, 0, 0)}};
  }

  platform::fake::FakeEnv env;
  // Declared after env, so the scope is built after the fake and torn down before it, and the fake
  // stays the current Env for the whole test.
  platform::Env::Scope scope{env};
};

TEST_F(SnapshotPublish, LivesBesideTheDataFolder) {
  EXPECT_EQ(kFolder, Tray::Folder());
  EXPECT_EQ(kFile, Tray::FilePath());
}

// A status whose attempt is kMinTime counts as never attempted, so Publish creates the folder but
// writes no file, and Read finds nothing.
TEST_F(SnapshotPublish, WithoutAnyAttemptNothingIsWritten) {
  Tray::Publish(StatusList{{Status("job", kMinTime, kMinTime, kResultNeverRun)}});

  EXPECT_TRUE(env.files.Stat(kFolder).isDirectory);
  EXPECT_TRUE(env.files.FilesBelow(kFolder).empty());
  const auto read = Tray::Read();
  EXPECT_FALSE(read);
  EXPECT_EQ("Henüz kayıt bulunmuyor. İlk yedeklemeden sonra kontrol edin.", Tray::Details(read));
}

// History keeps the ten newest runs, oldest first: after days 1 to 13 it holds days 4 to 13.
// Publishing day 13 again adds no duplicate and leaves the file content unchanged.
TEST_F(SnapshotPublish, ThirteenRunsLeaveTheTenMostRecentAndRepublishingChangesNothing) {
  for (int day = 1; day <= 13; ++day) Tray::Publish(OneRun(day));
  const std::string afterRuns = env.files.Content(kFile);
  Tray::Publish(OneRun(13));  // service start without a new run

  EXPECT_EQ(afterRuns, env.files.Content(kFile));
  const auto snapshot = Tray::Read();
  ASSERT_TRUE(snapshot);
  ASSERT_EQ(10u, snapshot->History.size());
  EXPECT_EQ(4, snapshot->History.front().Copied);
  EXPECT_EQ(13, snapshot->History.back().Copied);
  EXPECT_EQ(13, snapshot->Copied);
  ExpectOnlyTheSnapshotFile();
}

// Setting a security string on the first file and publishing again checks that the new file
// replaces the old one and keeps its security.
TEST_F(SnapshotPublish, ReplacesAnExistingFileInOneStepKeepingItsSecurity) {
  Tray::Publish(OneRun(1));
  env.files.SetSecurity(kFile, "SYSTEM+Administrators:F, AuthenticatedUsers:RX");
  Tray::Publish(OneRun(2));

  EXPECT_EQ("SYSTEM+Administrators:F, AuthenticatedUsers:RX", env.files.Security(kFile));
  const auto snapshot = Tray::Read();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(2u, snapshot->History.size());
  ExpectOnlyTheSnapshotFile();
}

// Each case spoils the two-run file in a different way. Publishing day 3 must then start a fresh
// history holding only that run instead of failing. The file is deleted after each case, so the
// next case starts from nothing.
TEST_F(SnapshotPublish, AnUnusablePreviousFileRestartsTheHistory) {
  const struct {
    const char* what;
    void (*spoil)(platform::fake::FakeEnv&);
  } cases[] = {
      {"damaged", [](platform::fake::FakeEnv& e) { e.files.PutFile(kFile, "<ZevaBackupTrayStatus><Copied>1"); }},
      {"bad value", [](platform::fake::FakeEnv& e) {
         e.files.PutFile(kFile, "<ZevaBackupTrayStatus><Copied>x</Copied></ZevaBackupTrayStatus>");
       }},
      {"read error", [](platform::fake::FakeEnv& e) {
         // A sharing violation on reading the old file counts as unusable here, while access
         // denied in the next test is raised.
         e.files.FailNext(FsOp::kReadAll, kFile, winerr::kSharingViolation);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tray::Publish(OneRun(1));
    Tray::Publish(OneRun(2));
    c.spoil(env);

    Tray::Publish(OneRun(3));

    const auto snapshot = Tray::Read();
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(1u, snapshot->History.size());
    EXPECT_EQ(3, snapshot->History[0].Copied);
    ExpectOnlyTheSnapshotFile();
    env.files.Delete(kFile);
  }
}

TEST_F(SnapshotPublish, AccessDeniedOnThePreviousFileIsRaisedAndNothingChanges) {
  Tray::Publish(OneRun(1));
  const std::string before = env.files.Content(kFile);
  env.files.FailNext(FsOp::kReadAll, kFile, winerr::kAccessDenied);

  try {
    Tray::Publish(OneRun(2));
    FAIL() << "no error";
  } catch (const ZevaError& error) {
    EXPECT_EQ(winerr::kAccessDenied, error.code());
  }
  EXPECT_EQ(before, env.files.Content(kFile));
  ExpectOnlyTheSnapshotFile();
}

// Each fault hits one step of writing the new file or moving it into place. Each must raise its
// own code, keep the old content and leave no temp file behind.
TEST_F(SnapshotPublish, AFailedWriteRaisesKeepsTheOldFileAndLeavesNoTempFile) {
  const struct {
    FsOp op;
    int code;
  } faults[] = {
      {FsOp::kWrite, winerr::kDiskFull}, {FsOp::kFlush, winerr::kDiskFull},
      {FsOp::kClose, winerr::kDiskFull}, {FsOp::kReplace, winerr::kSharingViolation},
      {FsOp::kCreateNew, winerr::kAccessDenied},
  };
  Tray::Publish(OneRun(1));
  const std::string before = env.files.Content(kFile);
  for (const auto& fault : faults) {
    SCOPED_TRACE(platform::fake::ToString(fault.op));
    env.files.FailNext(fault.op, "", fault.code);
    try {
      Tray::Publish(OneRun(2));
      FAIL() << "no error";
    } catch (const ZevaError& error) {
      EXPECT_EQ(fault.code, error.code());
    }
    EXPECT_EQ(before, env.files.Content(kFile));
    ExpectOnlyTheSnapshotFile();
  }
}

// With no earlier file, the move fails through kRename rather than kReplace, and the folder must
// still end up empty.
TEST_F(SnapshotPublish, FirstFileFailingToMoveInLeavesNoTempFile) {
  env.files.FailNext(FsOp::kRename, "", winerr::kAccessDenied);
  EXPECT_THROW(Tray::Publish(OneRun(1)), ZevaError);
  EXPECT_TRUE(env.files.FilesBelow(kFolder).empty());
}

// Read returns nothing for a missing folder or file. Unparsable content and read errors throw, and
// this includes the sharing violation that Publish treats as a damaged file.
TEST_F(SnapshotPublish, ReadReportsMissingAsNothingAndOtherFailuresAsErrors) {
  EXPECT_FALSE(Tray::Read());  // folder missing
  env.files.CreateDirectories(kFolder);
  EXPECT_FALSE(Tray::Read());  // file missing

  env.files.PutFile(kFile, "kein xml");
  EXPECT_THROW(Tray::Read(), ZevaError);

  Tray::Publish(OneRun(1));
  for (int code : {winerr::kAccessDenied, winerr::kSharingViolation}) {
    env.files.FailNext(FsOp::kReadAll, kFile, code);
    try {
      Tray::Read();
      FAIL() << "no error for " << code;
    } catch (const ZevaError& error) {
      EXPECT_EQ(code, error.code());
    }
  }
}

}  // namespace
}  // namespace zeva
