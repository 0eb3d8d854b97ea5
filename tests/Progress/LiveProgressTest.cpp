// Publishing a run's progress: the two-second throttle, the forced writes,
// and failures that never reach the run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LiveProgress/LiveProgress.h"
#include "Models/Paths.h"
#include "Progress/ProgressTestEnv.h"

namespace zeva {
namespace {

using platform::fake::FsOp;
using progresstest::CountOf;

// Already in canonical form, so the progress file is named by this text as it is.
constexpr const char* kJobId = "3f2504e04f8941d39a0c0305e82c3301";

class LiveProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each write attempt creates a new file below Progress, so counting kCreateNew calls counts
    // the attempts that reached that step.
    env.files.SetOperationHook([this](FsOp op, const std::string& path) {
      if (op == FsOp::kCreateNew && path.find("Progress") != std::string::npos) ++writes;
    });
  }
  // The observer is set through a static call, so it is cleared after every test to keep it out of
  // later tests.
  void TearDown() override { LiveProgress::SetObserver(nullptr); }

  void Advance(double seconds) {
    // The value is converted to ticks and truncated. Advance(1.9) moves the clock by 1.9 ×
    // kTicksPerSecond.
    env.clock.Advance(static_cast<Ticks>(seconds * kTicksPerSecond));
  }
  ProgressInfo Stored() {
    auto stored = ProgressStore::Read(kJobId);
    // Throws so that a missing file fails the test instead of yielding a default record.
    if (!stored) throw std::runtime_error("no progress file");
    return *stored;
  }
  std::vector<std::string> ProgressFiles() {
    // FilesBelow is only called once the folder exists.
    if (!env.files.Exists(Paths::Progress())) return {};
    return env.files.FilesBelow(Paths::Progress());
  }

  progresstest::TestEnv env;
  platform::Env::Scope scope{env};
  int writes = 0;
};

TEST_F(LiveProgressTest, StartsAsARunningRecordAndWritesNothingUntilPublished) {
  LiveProgress progress(kJobId);
  EXPECT_EQ(kJobId, progress.JobId);
  EXPECT_EQ("Başlıyor", progress.Phase);
  EXPECT_TRUE(progress.Running);
  EXPECT_EQ(kMinTime, progress.UpdatedUtc);
  EXPECT_EQ(0, progress.Scanned + progress.Total + progress.Processed + progress.Copied +
                   progress.Skipped + progress.Errors);
  EXPECT_EQ(0, progress.CurrentBytes + progress.CurrentTotal);

  progress.Phase = kPhaseScanning;
  progress.Scanned = 4;
  // Changing fields alone never writes; only Publish does.
  EXPECT_EQ(0, writes);
  EXPECT_TRUE(ProgressFiles().empty());
}

TEST_F(LiveProgressTest, WritesAtMostEveryTwoSecondsUnlessForced) {
  LiveProgress progress(kJobId);
  progress.Phase = kPhaseScanning;
  progress.Publish(false);  // nothing attempted yet: written
  EXPECT_EQ(1, writes);

  progress.Scanned = 5;
  Advance(1);
  progress.Publish(false);
  EXPECT_EQ(1, writes);
  // The throttled publish wrote nothing, so the file still holds the first record's Scanned of 0.
  EXPECT_EQ(0, Stored().Scanned);

  progress.Publish(true);
  EXPECT_EQ(2, writes);
  EXPECT_EQ(5, Stored().Scanned);
  // A write stamps UpdatedUtc with the current clock time.
  EXPECT_EQ(env.clock.UtcNow(), Stored().UpdatedUtc);

  Advance(1.9);  // measured from the forced write
  progress.Publish(false);
  EXPECT_EQ(2, writes);
  // 1.9 s plus 0.1 s reaches exactly two seconds, and that is enough to write again.
  Advance(0.1);
  progress.Scanned = 6;
  progress.Publish(false);
  EXPECT_EQ(3, writes);
  EXPECT_EQ(6, Stored().Scanned);
}

TEST_F(LiveProgressTest, FinalRecordIsNotRunningAndNotRecent) {
  LiveProgress progress(kJobId);
  progress.Phase = kPhaseScanning;
  progress.Publish(true);
  EXPECT_TRUE(ProgressStore::Recent(ProgressStore::Read(kJobId)));

  progress.Phase = kPhaseDone;
  progress.Running = false;
  progress.Total = progress.Processed = 3;
  progress.Copied = 2;
  progress.Skipped = 1;
  progress.Publish(true);

  const ProgressInfo stored = Stored();
  EXPECT_FALSE(stored.Running);
  EXPECT_EQ("Tamamlandı", stored.Phase);
  EXPECT_EQ(2, stored.Copied);
  EXPECT_EQ(1, stored.Skipped);
  // Running is false, so the record is not recent even though it was just written.
  EXPECT_FALSE(ProgressStore::Recent(stored));
  // Replaced in place: no temporary file and no backup copy stay beside it.
  EXPECT_EQ(std::vector<std::string>{Paths::Join(Paths::Progress(), std::string(kJobId) + ".xml")},
            ProgressFiles());
}

TEST_F(LiveProgressTest, ClockSetBackDoesNotSilenceTheRecord) {
  LiveProgress progress(kJobId);
  progress.Publish(false);
  // The clock goes back an hour. A negative elapsed time still lets the next publish write.
  env.clock.Advance(-kTicksPerHour);
  progress.Publish(false);
  EXPECT_EQ(2, writes);
  EXPECT_EQ(env.clock.UtcNow(), Stored().UpdatedUtc);
}

TEST_F(LiveProgressTest, NonGuidIdLogsOneWarningPerWriteAttemptAndNeverThrows) {
  LiveProgress progress("yedek-1");
  EXPECT_NO_THROW(progress.Publish(true));
  EXPECT_NO_THROW(progress.Publish(false));  // within 2 s: no attempt
  EXPECT_NO_THROW(progress.Publish(true));
  Advance(2);
  EXPECT_NO_THROW(progress.Publish(false));

  // Only three publishes attempt a write: the two forced ones and the one two seconds later. The
  // throttled call in between logs nothing, so three warnings are expected.
  EXPECT_EQ(3, CountOf(env.LogText(), "[yedek-1] İLERLEME KAYDI UYARISI: Geçersiz görev kimliği.\r\n"));
  EXPECT_TRUE(ProgressFiles().empty());
}

TEST_F(LiveProgressTest, FailedWriteKeepsThePreviousRecordAndIsLogged) {
  struct Case {
    FsOp op;
    const char* pattern;
    int code;
  };
  // Each case fails one step of the write. The "*.tmp" patterns show the record is written to a
  // temporary file before it replaces the real one.
  const Case cases[] = {
      {FsOp::kCreateDirectories, "*\\Progress", winerr::kAccessDenied},
      {FsOp::kCreateNew, "*.tmp", winerr::kAccessDenied},
      {FsOp::kWrite, "*.tmp", winerr::kDiskFull},
      {FsOp::kFlush, "*.tmp", winerr::kIoDevice},
      {FsOp::kClose, "*.tmp", winerr::kIoDevice},
      {FsOp::kReplace, "", winerr::kSharingViolation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::fake::ToString(c.op));
    // Each case gets its own environment, so the injected fault, the files and the log start
    // empty.
    progresstest::TestEnv caseEnv;
    platform::Env::Scope caseScope(caseEnv);
    LiveProgress progress(kJobId);
    progress.Copied = 1;
    progress.Publish(true);

    caseEnv.files.FailNext(c.op, c.pattern, c.code);
    progress.Copied = 2;
    EXPECT_NO_THROW(progress.Publish(true));

    const auto kept = ProgressStore::Read(kJobId);
    ASSERT_TRUE(kept);
    EXPECT_EQ(1, kept->Copied);
    // After the failure only the previous record remains; the temporary file is gone.
    EXPECT_EQ(1u, caseEnv.files.FilesBelow(Paths::Progress()).size());  // no temporary file left
    const std::string log = caseEnv.LogText();
    EXPECT_EQ(1, CountOf(log, "İLERLEME KAYDI UYARISI: "));
    // The warning carries the system message for the injected error code.
    EXPECT_EQ(1, CountOf(log, "İLERLEME KAYDI UYARISI: " + SystemMessage(c.code)));

    progress.Publish(true);  // the fault has passed: the run's next write lands
    EXPECT_EQ(2, ProgressStore::Read(kJobId)->Copied);
  }
}

TEST_F(LiveProgressTest, ObserverSeesEveryPublicationAndCannotHurtTheRun) {
  std::vector<int> seen;
  // The observer records each call and then throws, so the test checks that the throw does not
  // reach Publish's caller.
  LiveProgress::SetObserver([&](const ProgressInfo& info) {
    seen.push_back(info.Scanned);
    throw ZevaError("konsol kapandı");
  });
  LiveProgress progress(kJobId);
  progress.Scanned = 1;
  EXPECT_NO_THROW(progress.Publish(true));
  progress.Scanned = 2;
  // The throttled publish writes nothing, but the observer still sees it with Scanned 2.
  EXPECT_NO_THROW(progress.Publish(false));  // throttled, still observed
  EXPECT_EQ((std::vector<int>{1, 2}), seen);
  EXPECT_EQ(1, writes);
  EXPECT_EQ(1, Stored().Scanned);

  LiveProgress::SetObserver(nullptr);
  // With the observer cleared, a forced publish no longer adds to seen.
  progress.Publish(true);
  EXPECT_EQ(2u, seen.size());
}

}  // namespace
}  // namespace zeva
