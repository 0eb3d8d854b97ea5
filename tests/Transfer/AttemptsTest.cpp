// Attempts, waits and error classes of a failing file; pacing; the checks
// after the copy (changed source, digest).

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <vector>
#include <stdexcept>

#include "TransferFixture.h"

namespace zeva::EnterpriseBackup::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Each code must map to the class listed beside it. Every code not placed in another class,
// including 0, falls to DOSYA_HATASI. The wrapped HRESULT form must classify like its bare code.
// Exceptions that carry no platform code, such as a failed digest check or a plain runtime_error,
// also land in DOSYA_HATASI.
TEST(ClassifyTest, FirstMatchingClassOfTheWindowsCode) {
  const struct {
    int code;
    const char* expected;
  } cases[] = {
      {5, "YETKİ"},          {206, "UZUN_YOL"},      {32, "KİLİTLİ_DOSYA"},
      {33, "KİLİTLİ_DOSYA"}, {53, "AĞ_KESİNTİSİ"},   {64, "AĞ_KESİNTİSİ"},
      {67, "AĞ_KESİNTİSİ"},  {121, "AĞ_KESİNTİSİ"},  {1231, "AĞ_KESİNTİSİ"},
      {112, "DİSK_DOLU"},    {2, "DOSYA_HATASI"},    {39, "DOSYA_HATASI"},
      {50, "DOSYA_HATASI"},  {0, "DOSYA_HATASI"},
      {static_cast<int>(0x80070020u), "KİLİTLİ_DOSYA"},  // HRESULT of error 32
  };
  // The streamed code names the failing case in the gtest message, since every case of the loop
  // reports from the same line.
  for (const auto& c : cases) EXPECT_EQ(Classify(ZevaError("x", c.code)), c.expected) << c.code;
  EXPECT_EQ(Classify(TransferCheckFailed(kDigestMismatchMessage)), "DOSYA_HATASI");
  EXPECT_EQ(Classify(std::runtime_error("x")), "DOSYA_HATASI");
}

// The wait before a retry is 750 ms doubled once per earlier retry, then capped. Index 4 gives
// 750·16 = 12000, which is still under the cap. Index 5 would give 24000 and is held at 15000.
// Index 11 shows the cap keeps holding far past the table.
TEST(RetryWaitTest, DoublesFrom750UpTo15Seconds) {
  const int expected[] = {750, 1500, 3000, 6000, 12000, 15000, 15000, 15000};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(RetryWaitMs(i), expected[i]) << i;
  EXPECT_EQ(RetryWaitMs(11), 15000);
}

// One parameter row holds the retry count put on the job, the fault injected into the fake
// environment before the copy, the exact waits expected between attempts, and the class expected
// at the head of the report and log messages.
struct FailureCase {
  const char* name;
  int retryCount;
  std::function<void(platform::fake::FakeEnv&)> inject;
  std::vector<int> sleeps;
  const char* errorClass;
};

class FailingFileTest : public TransferTest, public ::testing::WithParamInterface<FailureCase> {};

// Every case must end with one error and no copy. The destination must keep its older content, no
// version may be archived, and there must be exactly one report row carrying the case's class.
TEST_P(FailingFileTest, IsTriedWithWaitsAndKeepsTheOldCopy) {
  const FailureCase& c = GetParam();
  job.RetryCount = c.retryCount;
  PutSource(Pattern(4 * kMiB));
  // The destination is a day older than the source, so the file is chosen for copying and each
  // failure happens with an old copy in place.
  PutDest("eski kopya", kSourceTime - kTicksPerDay);
  c.inject(env);

  Copy();

  EXPECT_EQ(result.Errors, 1);
  EXPECT_EQ(result.Copied, 0);
  // There are RetryCount − 1 waits, because no wait follows the last attempt. RetryCount 3 gives
  // 750 and 1500.
  EXPECT_THAT(env.clock.Sleeps(), ElementsAreArray(c.sleeps));
  EXPECT_EQ(DestContent(), "eski kopya");
  EXPECT_THAT(Versions(), IsEmpty());
  ASSERT_EQ(ReportRows().size(), 1u);
  // The report row is quoted CSV: the relative path, the status, then the class and message joined
  // by ": ".
  EXPECT_THAT(ReportRows()[0], StartsWith(std::string("\"a.txt\",\"HATA\",\"") + c.errorClass + ": "));
  // The log line starts with the job id in brackets, then the class, the relative path and " | "
  // before the message.
  EXPECT_THAT(LogText(), HasSubstr(std::string("[") + job.Id + "] " + c.errorClass + ": a.txt | "));
}

// The sleep lists are RetryWaitMs(0) up to RetryWaitMs(n−2) for n attempts. With 40, eleven waits
// are expected, so attempts are held at twelve; the last six waits are capped at 15000. With 0
// there is a single attempt and no wait.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailingFileTest,
    ::testing::Values(
        FailureCase{"LockedSource", 3,
                    [](platform::fake::FakeEnv& env) { env.files.HoldExclusive("C:\\kaynak\\a.txt"); },
                    {750, 1500}, "KİLİTLİ_DOSYA"},
        FailureCase{"AccessDenied", 4,
                    [](platform::fake::FakeEnv& env) {
                      // The open fails on every attempt, so all four attempts fail and three waits
                      // run between them.
                      env.files.FailAlways(FsOp::kOpenRead, "C:\\kaynak\\a.txt", winerr::kAccessDenied);
                    },
                    {750, 1500, 3000}, "YETKİ"},
        FailureCase{"NetworkGoneForGood", 2,
                    [](platform::fake::FakeEnv& env) {
                      // The failure comes part way through the copy, after the first MiB of the
                      // source. Two attempts give one wait.
                      env.files.FailReadAfter("C:\\kaynak\\a.txt", kMiB, winerr::kNetNameDeleted, -1);
                    },
                    {750}, "AĞ_KESİNTİSİ"},
        FailureCase{"DiskFullInTheMiddle", 2,
                    [](platform::fake::FakeEnv& env) {
                      // From the second chunk on, every write of the ".part" finds the disk full.
                      auto writes = std::make_shared<int>(0);
                      // The counter lives in a shared_ptr so the hook stored by the fake keeps one
                      // count across both attempts. The first .part write succeeds, and each later
                      // one arms a disk-full failure.
                      env.files.SetOperationHook([&env, writes](FsOp op, const std::string& path) {
                        if (op == FsOp::kWrite && path.ends_with(".part") && ++*writes >= 2)
                          env.files.FailNext(FsOp::kWrite, "*.part", winerr::kDiskFull);
                      });
                    },
                    {750}, "DİSK_DOLU"},
        FailureCase{"RetryCountAboveTwelveIsHeldAtTwelve", 40,
                    [](platform::fake::FakeEnv& env) { env.files.HoldExclusive("C:\\kaynak\\a.txt"); },
                    {750, 1500, 3000, 6000, 12000, 15000, 15000, 15000, 15000, 15000, 15000},
                    "KİLİTLİ_DOSYA"},
        FailureCase{"RetryCountZeroMeansOneAttempt", 0,
                    [](platform::fake::FakeEnv& env) { env.files.HoldExclusive("C:\\kaynak\\a.txt"); },
                    {}, "KİLİTLİ_DOSYA"}),
    [](const auto& info) { return std::string(info.param.name); });

// A source that is gone since the scan listed it cannot come back within the
// run: the file fails at once, without the waits, and leaves no work file.
struct VanishCase {
  // The name becomes the test's parameter suffix through the name-generator lambda of the
  // instantiation.
  const char* name;
  // Makes the source vanish at some step of its copy (or before it).
  std::function<void(platform::fake::FakeEnv&)> vanish;
};

class VanishedSourceTest : public TransferTest, public ::testing::WithParamInterface<VanishCase> {};

// RetryCount 5 would allow four waits. The empty sleep list therefore shows that a vanished source
// stops after its first attempt.
TEST_P(VanishedSourceTest, FailsAtOnceWithoutTheWaits) {
  job.RetryCount = 5;
  PutSource(Pattern(3 * kMiB));
  PutDest("eski kopya", kSourceTime - kTicksPerDay);
  GetParam().vanish(env);

  Copy();

  EXPECT_EQ(result.Errors, 1);
  EXPECT_THAT(env.clock.Sleeps(), IsEmpty());
  EXPECT_THAT(ReportRows(),
              ElementsAre("\"a.txt\",\"HATA\",\"DOSYA_HATASI: Kaynak dosya tarandıktan sonra "
                          "silinmiş veya taşınmış; yeniden denenmedi.\",\"\""));
  EXPECT_THAT(LogText(), HasSubstr("DOSYA_HATASI: a.txt | Kaynak dosya tarandıktan sonra"));
  EXPECT_EQ(DestContent(), "eski kopya");
  // Both work files must be gone afterwards, unlike a stopped run, which keeps them for the next
  // run.
  EXPECT_FALSE(Exists(Work().part));
  EXPECT_FALSE(Exists(Work().meta));
}

// Runs `change` once, at the first `op` on the source file.
std::function<void(platform::fake::FakeEnv&)> AtFirst(FsOp op,
                                                      std::function<void(platform::fake::FakeEnv&)> change) {
  // The returned injector installs its hook only when the test calls vanish(env), after PutSource.
  // The hook therefore sees only operations made during Copy().
  return [op, change](platform::fake::FakeEnv& env) {
    // A lambda that is not mutable cannot change a captured bool. The shared_ptr gives every copy
    // of the hook one writable flag, making the change happen once.
    auto done = std::make_shared<bool>(false);
    env.files.SetOperationHook([&env, op, change, done](FsOp seen, const std::string& path) {
      if (*done || seen != op || !path.ends_with("kaynak\\a.txt")) return;
      *done = true;
      change(env);
    });
  };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VanishedSourceTest,
    ::testing::Values(
        VanishCase{"GoneBeforeItsCopyBegan",
                   [](platform::fake::FakeEnv& env) { env.files.Delete("C:\\kaynak\\a.txt"); }},
        VanishCase{"DeletedAsItIsOpened",
                   AtFirst(FsOp::kOpenRead,
                           [](platform::fake::FakeEnv& env) { env.files.Delete("C:\\kaynak\\a.txt"); })},
        VanishCase{"FolderRenamedAsItIsOpened",
                   AtFirst(FsOp::kOpenRead,
                           [](platform::fake::FakeEnv& env) {
                             // Renaming the parent folder takes away the file's path without
                             // deleting the file itself.
                             env.files.Rename("C:\\kaynak", "C:\\taşındı");
                           })},
        VanishCase{"DeletedDuringTheCopy", [](platform::fake::FakeEnv& env) {
                     // The same one-shot pattern applies here. The deletion happens at the first
                     // source read at or past offset 1 MiB, so the copy is already under way.
                     auto done = std::make_shared<bool>(false);
                     env.files.SetReadHook([&env, done](const std::string& path, int64_t offset, size_t) {
                       if (*done || !path.ends_with("kaynak\\a.txt") || offset < kMiB) return;
                       *done = true;
                       env.files.Delete("C:\\kaynak\\a.txt");
                     });
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// "Not found" from a source that is still there (a share that answered
// wrongly for a moment) is tried again like any platform error.
TEST_F(TransferTest, NotFoundFromASourceThatStillExistsIsTriedAgain) {
  // The size of one MiB plus five bytes gives the copy a short final piece after the first MiB.
  PutSource(Pattern(kMiB + 5));
  // FailNext fails only the next open, so the second attempt succeeds after a single 750 ms wait.
  // Because the file still exists, "not found" is retried here instead of failing at once as in
  // the vanished cases.
  env.files.FailNext(FsOp::kOpenRead, "C:\\kaynak\\a.txt", winerr::kFileNotFound);

  Copy();

  EXPECT_EQ(result.Copied, 1);
  EXPECT_THAT(env.clock.Sleeps(), ElementsAre(750));
  EXPECT_EQ(DestContent(), Pattern(kMiB + 5));
}

TEST_F(TransferTest, LockReleasedDuringTheWaitIsCopiedByTheNextAttempt) {
  PutSource("kilitli veri");
  env.files.HoldExclusive("C:\\kaynak\\a.txt");
  // The sleep hook releases the lock during the first wait, so the second attempt can open the
  // file and only one wait is recorded.
  env.clock.SetSleepHook([&](int) { env.files.ReleaseExclusive("C:\\kaynak\\a.txt"); });

  Copy();

  EXPECT_EQ(result.Copied, 1);
  EXPECT_THAT(env.clock.Sleeps(), ElementsAre(750));
}

TEST_F(TransferTest, SourceChangedDuringTheCopyFailsEveryAttemptAndLeavesNoWorkFile) {
  job.RetryCount = 3;
  PutSource(Pattern(3 * kMiB));
  PutDest("eski kopya", kSourceTime - kTicksPerDay);
  bool changed = false;
  // The source is swapped once, at the first read at or past 1 MiB, for content of equal size and
  // a different fill. Even so, all three attempts fail (two waits), and the work files are
  // removed.
  env.files.SetReadHook([&](const std::string& path, int64_t offset, size_t) {
    if (!changed && path.ends_with("kaynak\\a.txt") && offset >= kMiB) {
      changed = true;
      env.files.PutFile("C:\\kaynak\\a.txt", Pattern(3 * kMiB, 'k'));
    }
  });

  Copy();

  EXPECT_TRUE(changed);
  EXPECT_EQ(result.Errors, 1);
  EXPECT_THAT(env.clock.Sleeps(), ElementsAre(750, 1500));
  EXPECT_THAT(ReportRows(), ElementsAre("\"a.txt\",\"HATA\",\"DOSYA_HATASI: Kaynak dosya kopyalama "
                                        "sırasında değişti. Doğrulama için yeniden denenecek.\",\"\""));
  EXPECT_FALSE(Exists(Work().part));
  EXPECT_FALSE(Exists(Work().meta));
  EXPECT_EQ(DestContent(), "eski kopya");
}

TEST_F(TransferTest, DigestMismatchDiscardsThePartAndStartsOver) {
  job.RetryCount = 2;
  const std::string content = Pattern(3 * kMiB);
  PutSource(content);
  // The stored ".part" is damaged once between writing and verification.
  bool damaged = false;
  // The .part is damaged at the first read of it from offset 0, which is the read-back for
  // verification. One flipped bit at 1 MiB makes the digests differ.
  env.files.SetReadHook([&](const std::string& path, int64_t offset, size_t) {
    if (!damaged && path.ends_with(".part") && offset == 0) {
      damaged = true;
      std::string bytes = env.files.Content(path);
      bytes[kMiB] ^= 1;
      env.files.PutFile(path, bytes);
    }
  });
  const int64_t writtenBefore = env.files.BytesWritten();

  Copy();

  EXPECT_EQ(result.Copied, 1);
  EXPECT_EQ(DestContent(), content);
  EXPECT_THAT(env.clock.Sleeps(), ElementsAre(750));
  // At least 6 MiB are written, so the retry rewrote all 3 MiB. It did not resume from the damaged
  // .part.
  EXPECT_GE(env.files.BytesWritten() - writtenBefore, 6 * kMiB);  // both attempts from byte 0
}

TEST_F(TransferTest, DigestMismatchOnTheLastAttemptDeletesBothWorkFiles) {
  job.RetryCount = 1;
  PutSource(Pattern(2 * kMiB));
  // Without a one-shot flag, every read of the .part from offset 0 damages it. The single attempt
  // therefore fails verification.
  env.files.SetReadHook([&](const std::string& path, int64_t offset, size_t) {
    if (path.ends_with(".part") && offset == 0) {
      std::string bytes = env.files.Content(path);
      bytes[7] ^= 1;
      env.files.PutFile(path, bytes);
    }
  });

  Copy();

  EXPECT_THAT(ReportRows(), ElementsAre("\"a.txt\",\"HATA\",\"DOSYA_HATASI: SHA-256 DOĞRULAMA HATASI: "
                                        "Kaynak ve hedef geçici dosyası eşleşmiyor.\",\"\""));
  EXPECT_FALSE(Exists(Work().part));
  EXPECT_FALSE(Exists(Work().meta));
  // Not even the destination exists, because no old copy was put there before the run.
  EXPECT_FALSE(Exists(kDest));
}

// The limit is in KB/s, and the size is the source's length. The sleeps are the waits expected,
// one per chunk, in order.
struct PaceCase {
  const char* name;
  int limitKBs;
  int64_t size;
  std::vector<int> sleeps;
};

class BandwidthTest : public TransferTest, public ::testing::WithParamInterface<PaceCase> {};

// The fake clock does not advance while bytes move. Each chunk's wait is therefore its full due
// time, capped at one second.
TEST_P(BandwidthTest, SleepsTheLeadOfEachChunkAtMostOneSecond) {
  job.BandwidthLimitKBs = GetParam().limitKBs;
  PutSource(Pattern(GetParam().size));

  Copy();

  EXPECT_EQ(result.Copied, 1);
  EXPECT_THAT(env.clock.Sleeps(), ElementsAreArray(GetParam().sleeps));
}

// At 2048 KB/s a MiB is due in half a second, giving 500 ms. At 1024 KB/s the last quarter-MiB
// chunk is due in 250 ms. At 100 KB/s a MiB would take longer than a second, so the wait is held
// to 1000. A limit of 0 never pauses.
INSTANTIATE_TEST_SUITE_P(
    Cases, BandwidthTest,
    ::testing::Values(PaceCase{"HundredKBsPausesASecondPerMiB", 100, 3 * kMiB, {1000, 1000, 1000}},
                      PaceCase{"TwoMiBsPausesHalfASecondPerMiB", 2048, 4 * kMiB, {500, 500, 500, 500}},
                      PaceCase{"LastShortChunkPausesItsShare", 1024, kMiB + kMiB / 4, {1000, 250}},
                      PaceCase{"NoLimitNoPause", 0, 3 * kMiB, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Transfers in flight share the run's one pacer: four chunks written at the
// same moment (one by each transfer) are allowed one after another, each
// waiting for the pauses of those before it, slept a second at a time.
TEST_F(TransferTest, PacerLetsChunksWrittenAtOnceThroughOneAfterAnother) {
  // At 1024 KB/s each 1 MiB chunk is due one second after the one before it.
  BandwidthPacer pacer(1024);  // 1 MiB/s
  const Ticks start = env.clock.UtcNow();
  std::vector<Ticks> wokeAfter;
  for (int transfer = 0; transfer < 4; ++transfer) {
    // Resetting the clock to start models four transfers reaching the pacer together. The pacer's
    // own schedule then puts each one behind the previous one: 1000, 2000, 3000 and 4000 ms.
    env.clock.Set(start);  // every transfer reaches the pacer right after its chunk
    pacer.Pace(kMiB, start, {});
    // Dividing by kTicksPerSecond / 1000 turns the tick difference into milliseconds.
    wokeAfter.push_back((env.clock.UtcNow() - start) / (kTicksPerSecond / 1000));
  }

  EXPECT_THAT(wokeAfter, ElementsAre(1000, 2000, 3000, 4000));
  // Ten sleeps of 1000 ms make up 1+2+3+4 seconds, because each long wait is split into one-second
  // sleeps.
  EXPECT_THAT(env.clock.Sleeps(), ElementsAre(1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000));
}

// A long wait behind other transfers' pauses still notices a stop within a
// second, leaving the transfer to end like any stopped one.
TEST_F(TransferTest, PacerNoticesAStopDuringALongWait) {
  // At 100 KB/s each MiB is due after more than ten seconds. Three earlier chunks therefore leave
  // the fourth call a wait of over thirty seconds.
  BandwidthPacer pacer(100);
  const Ticks start = env.clock.UtcNow();
  for (int transfer = 0; transfer < 3; ++transfer) {
    env.clock.Set(start);
    pacer.Pace(kMiB, start, {});
  }
  env.clock.Set(start);
  const size_t before = env.clock.Sleeps().size();
  bool stopAsked = false;
  // The hook raises the stop flag during the first one-second sleep. The check after that sleep
  // throws, so exactly one more sleep of 1000 ms is recorded.
  env.clock.SetSleepHook([&](int) { stopAsked = true; });

  // The third argument is the stop check. The earlier calls passed an empty one.
  EXPECT_THROW(pacer.Pace(kMiB, start, [&] { return stopAsked; }), RunStopped);
  EXPECT_EQ(env.clock.Sleeps().size(), before + 1);
  EXPECT_EQ(env.clock.Sleeps().back(), 1000);
}

}  // namespace
}  // namespace zeva::EnterpriseBackup::testing
