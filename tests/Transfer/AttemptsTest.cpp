// Attempts, waits and error classes of a failing file; pacing; the checks
// after the copy (changed source, digest).

#include <gmock/gmock.h>

#include <memory>
#include <stdexcept>

#include "TransferFixture.h"

namespace zeva::EnterpriseBackup::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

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
  for (const auto& c : cases) EXPECT_EQ(Classify(ZevaError("x", c.code)), c.expected) << c.code;
  EXPECT_EQ(Classify(TransferCheckFailed(kDigestMismatchMessage)), "DOSYA_HATASI");
  EXPECT_EQ(Classify(std::runtime_error("x")), "DOSYA_HATASI");
}

TEST(RetryWaitTest, DoublesFrom750UpTo15Seconds) {
  const int expected[] = {750, 1500, 3000, 6000, 12000, 15000, 15000, 15000};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(RetryWaitMs(i), expected[i]) << i;
  EXPECT_EQ(RetryWaitMs(11), 15000);
}

struct FailureCase {
  const char* name;
  int retryCount;
  std::function<void(platform::fake::FakeEnv&)> inject;
  std::vector<int> sleeps;
  const char* errorClass;
};

class FailingFileTest : public TransferTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailingFileTest, IsTriedWithWaitsAndKeepsTheOldCopy) {
  const FailureCase& c = GetParam();
  job.RetryCount = c.retryCount;
  PutSource(Pattern(4 * kMiB));
  PutDest("eski kopya", kSourceTime - kTicksPerDay);
  c.inject(env);

  Copy();

  EXPECT_EQ(result.Errors, 1);
  EXPECT_EQ(result.Copied, 0);
  EXPECT_THAT(env.clock.Sleeps(), ElementsAreArray(c.sleeps));
  EXPECT_EQ(DestContent(), "eski kopya");
  EXPECT_THAT(Versions(), IsEmpty());
  ASSERT_EQ(ReportRows().size(), 1u);
  EXPECT_THAT(ReportRows()[0], StartsWith(std::string("\"a.txt\",\"HATA\",\"") + c.errorClass + ": "));
  EXPECT_THAT(LogText(), HasSubstr(std::string("[") + job.Id + "] " + c.errorClass + ": a.txt | "));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingFileTest,
    ::testing::Values(
        FailureCase{"LockedSource", 3,
                    [](platform::fake::FakeEnv& env) { env.files.HoldExclusive("C:\\kaynak\\a.txt"); },
                    {750, 1500}, "KİLİTLİ_DOSYA"},
        FailureCase{"AccessDenied", 4,
                    [](platform::fake::FakeEnv& env) {
                      env.files.FailAlways(FsOp::kOpenRead, "C:\\kaynak\\a.txt", winerr::kAccessDenied);
                    },
                    {750, 1500, 3000}, "YETKİ"},
        FailureCase{"NetworkGoneForGood", 2,
                    [](platform::fake::FakeEnv& env) {
                      env.files.FailReadAfter("C:\\kaynak\\a.txt", kMiB, winerr::kNetNameDeleted, -1);
                    },
                    {750}, "AĞ_KESİNTİSİ"},
        FailureCase{"DiskFullInTheMiddle", 2,
                    [](platform::fake::FakeEnv& env) {
                      // From the second chunk on, every write of the ".part" finds the disk full.
                      auto writes = std::make_shared<int>(0);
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

TEST_F(TransferTest, LockReleasedDuringTheWaitIsCopiedByTheNextAttempt) {
  PutSource("kilitli veri");
  env.files.HoldExclusive("C:\\kaynak\\a.txt");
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
  EXPECT_GE(env.files.BytesWritten() - writtenBefore, 6 * kMiB);  // both attempts from byte 0
}

TEST_F(TransferTest, DigestMismatchOnTheLastAttemptDeletesBothWorkFiles) {
  job.RetryCount = 1;
  PutSource(Pattern(2 * kMiB));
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
  EXPECT_FALSE(Exists(kDest));
}

struct PaceCase {
  const char* name;
  int limitKBs;
  int64_t size;
  std::vector<int> sleeps;
};

class BandwidthTest : public TransferTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(BandwidthTest, SleepsTheLeadOfEachChunkAtMostOneSecond) {
  job.BandwidthLimitKBs = GetParam().limitKBs;
  PutSource(Pattern(GetParam().size));

  Copy();

  EXPECT_EQ(result.Copied, 1);
  EXPECT_THAT(env.clock.Sleeps(), ElementsAreArray(GetParam().sleeps));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BandwidthTest,
    ::testing::Values(PaceCase{"HundredKBsPausesASecondPerMiB", 100, 3 * kMiB, {1000, 1000, 1000}},
                      PaceCase{"TwoMiBsPausesHalfASecondPerMiB", 2048, 4 * kMiB, {500, 500, 500, 500}},
                      PaceCase{"LastShortChunkPausesItsShare", 1024, kMiB + kMiB / 4, {1000, 250}},
                      PaceCase{"NoLimitNoPause", 0, 3 * kMiB, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zeva::EnterpriseBackup::testing
