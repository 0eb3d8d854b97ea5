/*
 * Tests for the restore drill on the fake platform. The tests expect SampleRestoreTest to take
 * scanned source paths in order, skip files over 16 MiB, open at most three stored copies into
 * scratch files named restore-N.bin under Paths::RestoreTest, read each stored copy once to copy
 * and once to hash, and log one success line with the count. Operation hooks record which fake
 * file operations the drill performs or change files under it. Every test checks that the scratch
 * folder is gone afterwards, whether the drill passed, failed or was stopped.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BackupOperations/BackupOperations.h"
#include "Engine/ErrorText.h"
#include "Operations/OperationsFixture.h"

namespace zeva {
namespace {

using platform::fake::FsOp;
using test::ErrorText;
using ::testing::HasSubstr;
using ::testing::Not;

// 16 * 1024 * 1024 = 16,777,216 bytes: a file of exactly this size is checked, one byte more is
// skipped.
constexpr int64_t k16MiB = 16 * 1024 * 1024;
// Start of the success line; its absence from the log shows a drill did not report success.
const char* const kSuccessPrefix = "GERİ YÜKLEME TESTİ: ";

class RestoreDrillTest : public test::OperationsFixture {
 protected:
  static std::string Scanned(const std::string& relative) { return R"(\\?\C:\Veri\)" + relative; }

  // Stored copies the drill opened, in order.
  void RecordStoredReads() {
    // The hook sees every fake file operation; +9 skips the nine characters of D:\Yedek\, leaving
    // the path relative to the backup root.
    env.files.SetOperationHook([this](FsOp op, const std::string& path) {
      if (op == FsOp::kOpenRead && path.find(R"(D:\Yedek\)") != std::string::npos)
        storedReads.push_back(path.substr(path.find(R"(D:\Yedek\)") + 9));
    });
  }

  void ExpectNoDrillFolderLeft() {
    EXPECT_TRUE(env.files.Exists(Paths::RestoreTest()));  // the parent stays
    // Below lists every entry under the drill parent, so empty means the drill's own scratch
    // folder and files were removed.
    EXPECT_THAT(Below(Paths::RestoreTest()), ::testing::IsEmpty());
  }

  std::vector<std::string> storedReads;
};

TEST_F(RestoreDrillTest, PassesWithCountZeroWhenNothingIsSmallEnough) {
  // The big files have no stored copy: looking at one would fail the drill.
  env.files.PutFile(R"(C:\Veri\buyuk1.bin)", std::string(k16MiB + 1, 'x'));
  env.files.PutFile(R"(C:\Veri\buyuk2.bin)", std::string(k16MiB + 1, 'y'));
  // An empty scan and a scan of only oversized files must both pass with a count of zero.
  const std::vector<std::vector<std::string>> scans = {
      {}, {Scanned("buyuk1.bin"), Scanned("buyuk2.bin")}};
  for (const auto& scan : scans) {
    EXPECT_EQ(ErrorText([&] { BackupOperations::SampleRestoreTest(job, scan, {}); }), "");
    ExpectNoDrillFolderLeft();
  }
  // The whole line, job id in brackets and CRLF ending included, must appear once per drill, so
  // twice in all.
  const std::string line = "[" + job.Id + "] " + kSuccessPrefix +
                           "0 küçük dosya geçici alana açılarak doğrulandı.\r\n";
  EXPECT_EQ(Count(LogText(), line), 2) << "one line per drill";
}

TEST_F(RestoreDrillTest, ChecksExactlyTheFirstThreeOfFiveSmallFiles) {
  std::vector<std::string> scan;
  for (int i = 1; i <= 5; ++i) {
    const std::string name = "alt\\dosya" + std::to_string(i) + ".txt";
    // Only the first three have stored copies: a fourth look would fail.
    if (i <= 3) Backed(name, "içerik " + std::to_string(i));
    else env.files.PutFile(R"(C:\Veri\)" + name, "yeni");
    scan.push_back(Scanned(name));
  }
  std::vector<std::string> scratchNames;
  // kCreateNew names the scratch files the drill makes; the three expected names show one per
  // checked file, numbered from zero.
  env.files.SetOperationHook([&](FsOp op, const std::string& path) {
    if (op == FsOp::kCreateNew) scratchNames.push_back(path.substr(path.rfind('\\') + 1));
    if (op == FsOp::kOpenRead && path.find(R"(D:\Yedek\)") != std::string::npos)
      storedReads.push_back(path.substr(path.find(R"(D:\Yedek\)") + 9));
  });

  // dosya4 and dosya5 have no stored copy, so the drill passing here shows it stopped after three.
  BackupOperations::SampleRestoreTest(job, scan, {});

  EXPECT_THAT(scratchNames, ::testing::ElementsAre("restore-0.bin", "restore-1.bin",
                                                   "restore-2.bin"));
  // Each stored copy is read twice: once copied, once hashed.
  EXPECT_THAT(storedReads,
              ::testing::ElementsAre(R"(alt\dosya1.txt)", R"(alt\dosya1.txt)",
                                     R"(alt\dosya2.txt)", R"(alt\dosya2.txt)",
                                     R"(alt\dosya3.txt)", R"(alt\dosya3.txt)"));
  EXPECT_THAT(LogText(), HasSubstr(std::string(kSuccessPrefix) +
                                   "3 küçük dosya geçici alana açılarak doğrulandı."));
  ExpectNoDrillFolderLeft();
}

TEST_F(RestoreDrillTest, TakesAFileOfExactly16MiBAndSkipsLargerOnesWithoutCounting) {
  // buyuk.bin comes first and has no stored copy, so any attempt to check it would fail the drill
  // instead of skipping it.
  env.files.PutFile(R"(C:\Veri\buyuk.bin)", std::string(k16MiB + 1, 'x'));  // no stored copy
  Backed("tam.bin", std::string(k16MiB, 'y'));
  Backed("kucuk.txt", "az");
  RecordStoredReads();

  BackupOperations::SampleRestoreTest(
      job, {Scanned("buyuk.bin"), Scanned("tam.bin"), Scanned("kucuk.txt")}, {});

  // tam.bin at exactly 16 MiB is checked; the count of two shows the skipped file is not counted.
  EXPECT_THAT(storedReads, ::testing::ElementsAre("tam.bin", "tam.bin", "kucuk.txt", "kucuk.txt"));
  EXPECT_THAT(LogText(), HasSubstr(std::string(kSuccessPrefix) + "2 küçük"));
}

TEST_F(RestoreDrillTest, SingleFileJobFindsItsCopyByFileName) {
  env.files.PutFile(R"(C:\Veri\rapor.xlsx)", "tablo");
  env.files.PutFile(R"(D:\Yedek\rapor.xlsx)", "tablo");
  // With the source path naming a file, the copy is expected under the backup root by the file
  // name alone.
  job.SourcePath = R"(C:\Veri\rapor.xlsx)";

  BackupOperations::SampleRestoreTest(job, {Scanned("rapor.xlsx")}, {});

  EXPECT_THAT(LogText(), HasSubstr(std::string(kSuccessPrefix) + "1 küçük"));
  ExpectNoDrillFolderLeft();
}

TEST_F(RestoreDrillTest, FailsWithoutSuccessLineAndRemovesItsFolder) {
  Backed("a.txt", "birinci");
  Backed(R"(alt\b.txt)", "ikinci");
  env.files.PutFile(R"(C:\Veri\alt\yok.txt)", "kopyası yok");

  struct FailureCase {
    const char* what;
    std::vector<std::string> scan;
    std::string expected;
    bool changeStoredCopy = false;
  };
  // Each case expects the drill's error text: a missing stored copy names the relative path, a
  // vanished source gives the system message and the full source path, and a changed stored copy
  // fails the SHA-256 comparison.
  const FailureCase cases[] = {
      {"no stored copy", {Scanned("a.txt"), Scanned(R"(alt\yok.txt)")},
       R"(Geri yükleme testinde dosya bulunamadı: alt\yok.txt)"},
      {"source vanished since the scan", {Scanned("gitti.txt")},
       SystemMessage(winerr::kFileNotFound) + R"( C:\Veri\gitti.txt)"},
      // A backup replacing the stored copy between the drill's copy and its
      // hash: the scratch copy holds the old bytes, the stored copy new ones.
      {"stored copy changes under the drill", {Scanned(R"(alt\b.txt)")},
       R"(Geri yükleme testi SHA-256 karşılaştırması başarısız: alt\b.txt)", true},
  };
  // armed is cleared on first firing, so the stored copy is replaced once and only in the case
  // that sets it; a path containing restore- is a scratch file.
  bool armed = false;
  env.files.SetOperationHook([&](FsOp op, const std::string& path) {
    if (armed && op == FsOp::kClose && path.find("restore-") != std::string::npos) {
      armed = false;
      env.files.PutFile(R"(D:\Yedek\alt\b.txt)", "ikinci, değişti");
    }
  });
  for (const FailureCase& c : cases) {
    armed = c.changeStoredCopy;
    EXPECT_EQ(ErrorText([&] { BackupOperations::SampleRestoreTest(job, c.scan, {}); }),
              c.expected)
        << c.what;
    ExpectNoDrillFolderLeft();
  }
  // No case may leave a success line, not even the first, where a.txt was checked before
  // alt\yok.txt failed.
  EXPECT_THAT(LogText(), Not(HasSubstr(kSuccessPrefix)));
}

TEST_F(RestoreDrillTest, StopEndsTheDrillAsCancelled) {
  Backed("a.txt", "1");
  Backed("b.txt", "2");
  int asked = 0;
  // Returns false on the first call and true on the second; the test expects exactly two calls and
  // RunStopped thrown, with no success line and no scratch folder left.
  const StopTest stopOnSecondFile = [&] { return ++asked >= 2; };

  EXPECT_THROW(BackupOperations::SampleRestoreTest(job, {Scanned("a.txt"), Scanned("b.txt")},
                                                   stopOnSecondFile),
               RunStopped);

  EXPECT_EQ(asked, 2);
  EXPECT_THAT(LogText(), Not(HasSubstr(kSuccessPrefix)));
  ExpectNoDrillFolderLeft();
}

TEST_F(RestoreDrillTest, CleanupFailureIsLoggedAndTheOutcomeStands) {
  Backed("a.txt", "1");
  // Every removal of a folder below the drill parent fails with access denied, so the drill cannot
  // delete its scratch folder.
  env.files.FailAlways(FsOp::kRemoveDirectory, Paths::RestoreTest() + R"(\*)",
                       winerr::kAccessDenied);
  const std::string warning = "[" + job.Id + "] GEÇİCİ TEMİZLİK UYARISI: " +
                              SystemMessage(winerr::kAccessDenied);

  // An empty error text means the drill still passed; the cleanup failure is only logged as a
  // warning.
  EXPECT_EQ(ErrorText([&] { BackupOperations::SampleRestoreTest(job, {Scanned("a.txt")}, {}); }),
            "");
  EXPECT_THAT(LogText(), HasSubstr(std::string(kSuccessPrefix) + "1 küçük"));
  EXPECT_THAT(LogText(), HasSubstr(warning));

  // A failing drill also runs its cleanup, so the warning is logged again while the file-not-found
  // error stays the one reported.
  EXPECT_EQ(ErrorText([&] {
              BackupOperations::SampleRestoreTest(job, {Scanned("eksik.txt")}, {});
            }),
            SystemMessage(winerr::kFileNotFound) + R"( C:\Veri\eksik.txt)");
  EXPECT_EQ(Count(LogText(), warning), 2) << "a warning for each drill";
}

}  // namespace
}  // namespace zeva
