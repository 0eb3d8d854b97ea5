#include "Common/Error.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "RunFixture.h"

namespace zeva {
namespace {

using platform::fake::FsOp;
using testing::Occurrences;

enum class Change { kSize, kTimeBy3s, kTimeBy2s };

struct GuardCase {
  const char* name;
  int existing;
  int changed;
  Change change;
  ConflictMode mode;
  bool compareHash;
  bool fires;
};

class RunGuardTest : public testing::RunFixture {
 protected:
  // `existing` files already backed up, the first `changed` of them changed
  // at the source since, and three files that are new at the source.
  void PrepareBackup(const GuardCase& c) {
    const Ticks written = fake().clock.UtcNow() - kTicksPerDay;
    for (int i = 0; i < c.existing; ++i) {
      const std::string source = R"(C:\Veri\dosya)" + std::to_string(i) + ".txt";
      const std::string copy = R"(D:\Yedek\dosya)" + std::to_string(i) + ".txt";
      files().PutFile(source, "aynı içerik");
      files().PutFile(copy, "aynı içerik");
      files().SetLastWrite(source, written);
      files().SetLastWrite(copy, written);
      if (i >= c.changed) continue;
      if (c.change == Change::kSize) files().PutFile(source, "şifrelenmiş içerik");
      const Ticks shift = (c.change == Change::kTimeBy2s ? 2 : 3) * kTicksPerSecond;
      files().SetLastWrite(source, written + shift);
    }
    PutSource({"yeni1.txt", "yeni2.txt", "yeni3.txt"});
  }
};

TEST_F(RunGuardTest, StopsBeforeCopyingWhenTooManyExistingCopiesChanged) {
  const GuardCase cases[] = {
      {"19 of 19: too few to judge", 19, 19, Change::kSize, ConflictMode::ChangedOnly, false,
       false},
      {"13 of 20: 65 %", 20, 13, Change::kSize, ConflictMode::ChangedOnly, false, true},
      {"12 of 20: 60 %", 20, 12, Change::kSize, ConflictMode::ChangedOnly, false, false},
      {"skip existing", 20, 13, Change::kSize, ConflictMode::SkipExisting, false, true},
      {"overwrite always", 20, 13, Change::kSize, ConflictMode::OverwriteAlways, false, true},
      {"hash compare on", 20, 13, Change::kSize, ConflictMode::ChangedOnly, true, true},
      {"times 3 s apart", 20, 13, Change::kTimeBy3s, ConflictMode::ChangedOnly, false, true},
      {"times 2 s apart", 20, 13, Change::kTimeBy2s, ConflictMode::ChangedOnly, false, false},
  };
  for (const GuardCase& c : cases) {
    for (const int transfers : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", transfers " + std::to_string(transfers));
      NewMachine();
      files().SetParallelTransfers(transfers);
      job.ConflictMode = c.mode;
      job.CompareHash = c.compareHash;
      PrepareBackup(c);

      const BackupResult result = RunJob();
      const std::vector<std::string> rows = ReportRows();
      if (c.fires) {
        EXPECT_EQ(result.Errors, 1);
        EXPECT_EQ(result.Copied + result.Skipped, 0);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1], TaskFailedRow("TOPLU DEĞİŞİKLİK UYARISI: 13/20 mevcut dosya değişmiş "
                                         "(%65). Olası fidye yazılımı/beklenmeyen değişiklik; "
                                         "yedekleme güvenlik için durduruldu."));
        EXPECT_FALSE(files().Exists(R"(D:\Yedek\yeni1.txt)"));
        EXPECT_EQ(ResultText(), "Hatalı / kısmi");
        EXPECT_EQ(Progress().Scanned, c.existing + 3);
        EXPECT_EQ(Progress().Processed, 0);
      } else {
        EXPECT_EQ(result.Errors, 0);
        EXPECT_EQ(result.Copied + result.Skipped, c.existing + 3);
        EXPECT_EQ(rows.size(), static_cast<size_t>(c.existing + 4));
      }
    }
  }
}

// Copies are examined on several threads while the walk goes on; the run
// still fails with the first copy in walk order that could not be examined,
// whichever thread met it first, and copies nothing.
TEST_F(RunGuardTest, ACopyThatCannotBeExaminedFailsTheRunWithTheEarliestInWalkOrder) {
  for (const int transfers : {1, 4}) {
    SCOPED_TRACE("transfers " + std::to_string(transfers));
    NewMachine();
    files().SetParallelTransfers(transfers);
    for (int i = 100; i < 400; ++i) PutSource({"dosya" + std::to_string(i) + ".txt"});
    files().FailAlways(FsOp::kStat, R"(D:\Yedek\dosya150.txt)", winerr::kAccessDenied);
    files().FailAlways(FsOp::kStat, R"(D:\Yedek\dosya120.txt)", winerr::kSharingViolation);
    files().FailAlways(FsOp::kStat, R"(D:\Yedek\dosya390.txt)", winerr::kAccessDenied);

    const BackupResult result = RunJob();
    EXPECT_EQ(result.Errors, 1);
    EXPECT_EQ(result.Copied + result.Skipped, 0);
    const std::vector<std::string> rows = ReportRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[1].find("dosya120.txt"), std::string::npos) << rows[1];
    EXPECT_TRUE(TargetFiles().empty());
  }
}

TEST_F(RunGuardTest, SwitchedOffItNeverFires) {
  job.ProtectMassChanges = false;
  PrepareBackup({"all changed", 40, 40, Change::kSize, ConflictMode::ChangedOnly, false, false});
  const BackupResult result = RunJob();
  EXPECT_EQ(result.Errors, 0);
  EXPECT_EQ(result.Copied, 43);
}

class RunSourceTest : public testing::RunFixture {
 protected:
  void SetUp() override {
    PutSource({"a.txt", "=formül.txt", "-eksi.txt", R"(alt\b.txt)", R"(bag\c.txt)"});
  }
};

TEST_F(RunSourceTest, LinkedFolderIsNotEnteredCountsOneErrorAndTheRestIsCopied) {
  files().SetLink(R"(C:\Veri\bag)", true);
  const BackupResult result = RunJob();
  EXPECT_EQ(result.Copied, 4);
  EXPECT_EQ(result.Errors, 1);
  EXPECT_FALSE(files().Exists(R"(D:\Yedek\bag)"));
  EXPECT_EQ(ResultText(), "Hatalı / kısmi");
  EXPECT_EQ(Progress().Phase, "Hatalı / kısmi");
  EXPECT_EQ(Occurrences(LogText(), R"(KLASÖR BAĞLANTI HATASI: \\?\C:\Veri\bag | )"), 1);
  // Walk errors are logged, never reported as rows.
  EXPECT_EQ(ReportRows().size(), 5u);
}

TEST_F(RunSourceTest, DeniedSubfolderListingCountsTwoErrors) {
  files().FailAlways(FsOp::kList, R"(C:\Veri\alt)", winerr::kAccessDenied);
  const BackupResult result = RunJob();
  EXPECT_EQ(result.Errors, 2);
  EXPECT_EQ(result.Copied, 4);
  const std::string log = LogText();
  EXPECT_EQ(Occurrences(log, R"(DOSYA LİSTELEME HATASI: \\?\C:\Veri\alt | )"), 1);
  EXPECT_EQ(Occurrences(log, R"(ALT KLASÖR LİSTELEME HATASI: \\?\C:\Veri\alt | )"), 1);
}

TEST_F(RunSourceTest, ReportNamesFilesRelativeWithFormulaGuards) {
  RunJob();
  const std::vector<std::string> rows = ReportRows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "\"Dosya\",\"Sonuç\",\"Açıklama\",\"Ek\"");
  std::string all;
  for (const std::string& row : rows) all += row + "\n";
  EXPECT_NE(all.find("\"'=formül.txt\",\"BAŞARILI\",\"SHA-256="), std::string::npos) << all;
  EXPECT_NE(all.find("\"'-eksi.txt\",\"BAŞARILI\""), std::string::npos) << all;
  EXPECT_NE(all.find("\"alt\\b.txt\",\"BAŞARILI\""), std::string::npos) << all;
}

struct SourceFailureCase {
  const char* name;
  const char* source;
  bool sourceIsLink;
  const char* message;
};

TEST_F(RunSourceTest, UnusableSourceFailsTheRunBeforeCopying) {
  const SourceFailureCase cases[] = {
      {"missing folder", R"(C:\Yok)", false, R"(Kaynak yok veya SMB yetkisi eksik: C:\Yok)"},
      {"unreachable share", R"(\\nas\veri)", false,
       R"(Kaynak yok veya SMB yetkisi eksik: \\nas\veri)"},
      {"single file that is a link", R"(C:\Veri\a.txt)", true,
       R"(Bağlantı / junction / reparse-point güvenlik nedeniyle atlandı: \\?\C:\Veri\a.txt)"},
  };
  for (const SourceFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewMachine();
    PutSource({"a.txt"});
    if (c.sourceIsLink) files().SetLink(c.source, true);
    job.SourcePath = c.source;

    const BackupResult result = RunJob();
    EXPECT_EQ(result.Errors, 1);
    EXPECT_EQ(result.Copied, 0);
    const std::vector<std::string> rows = ReportRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], TaskFailedRow(c.message));
    const std::string log = LogText();
    EXPECT_NE(log.find("İŞLEM HATASI: "), std::string::npos);
    EXPECT_NE(log.find(std::string(" | ") + c.message), std::string::npos) << log;
    EXPECT_TRUE(TargetFiles().empty());
  }
}

TEST_F(RunSourceTest, SingleFileSourceIsStoredInTheTargetUnderItsName) {
  job.SourcePath = R"(C:\Veri\alt\b.txt)";
  EXPECT_EQ(RunJob().Copied, 1);
  EXPECT_EQ(TargetFiles(), std::vector<std::string>{R"(D:\Yedek\b.txt)"});
  EXPECT_TRUE(ReportRows().at(1).starts_with("\"b.txt\",\"BAŞARILI\",")) << ReportRows().at(1);
}

TEST_F(RunSourceTest, StopDuringTheScanEndsTheRunCancelledWithoutCopying) {
  int asked = 0;
  const BackupResult result = RunJob([&] { return ++asked > 3; });
  EXPECT_TRUE(result.Cancelled);
  EXPECT_EQ(result.Copied, 0);
  EXPECT_EQ(result.Errors, 0);
  EXPECT_TRUE(TargetFiles().empty());
  EXPECT_EQ(ResultText(), "Durduruldu");
  EXPECT_EQ(Progress().Phase, "Durduruldu");
  EXPECT_EQ(ReportRows().size(), 1u);
  const std::string log = LogText();
  EXPECT_EQ(Occurrences(log, "İPTAL: devam eden işlem saklandı."), 1);
  EXPECT_EQ(Occurrences(log, "DENETİMLİ YEDEKLEME BAŞLADI"), 0);
}

}  // namespace
}  // namespace zeva

namespace zeva {
namespace {

// A target on a share: the copies come from a listing of each folder and the
// free space is read for several files at once; what the run decides is what
// a look at each copy and a reading per file decided.
class RunShareTargetTest : public testing::RunFixture {
 protected:
  static constexpr int64_t kMiB = 1024 * 1024;
  void SetUp() override {
    files().AddShare(R"(\\nas\yedek)");
    job.TargetPath = R"(\\nas\yedek\Belgeler)";
  }
  void PutLarge(const std::string& name) {
    files().PutFile(R"(C:\Veri\)" + name, std::string(static_cast<size_t>(kMiB), 'x'));
  }
};

TEST_F(RunShareTargetTest, ARefusalOfFreeSpaceRestsOnAFreshReading) {
  for (const char* name : {"a.bin", R"(alt\b.bin)", R"(alt\c.bin)", "d.bin"}) PutLarge(name);
  // Room for any one file with the margin, never for all four: the last
  // reading less what was claimed since grants only the first; each later
  // file reads the share again and fits, as its transfers end one by one.
  files().SetFreeSpace(R"(\\nas\yedek)", EnterpriseBackup::kFreeSpaceMargin + kMiB + kMiB / 2);
  BackupResult result = RunJob();
  EXPECT_EQ(result.Copied, 4);
  EXPECT_EQ(result.Errors, 0);

  PutLarge("e.bin");
  files().SetFreeSpace(R"(\\nas\yedek)", EnterpriseBackup::kFreeSpaceMargin + kMiB - 1);
  result = RunJob();
  EXPECT_EQ(result.Copied, 0);
  EXPECT_EQ(result.Skipped, 4);
  EXPECT_EQ(result.Errors, 1);
}

TEST_F(RunShareTargetTest, CopiesFoundInTheFolderListingsAreSkippedOrCopiedAsLooksDecided) {
  PutSource({"a.txt", R"(alt\b.txt)", R"(alt\c.txt)", R"(yeni\d.txt)"});
  ASSERT_EQ(RunJob().Copied, 4);
  // A copy removed from the share is made again; a folder where a copy
  // belongs is never taken for it.
  files().Delete(R"(\\nas\yedek\Belgeler\alt\c.txt)");
  files().Delete(R"(\\nas\yedek\Belgeler\a.txt)");
  files().CreateDirectories(R"(\\nas\yedek\Belgeler\a.txt)");
  const BackupResult result = RunJob();
  EXPECT_EQ(result.Skipped, 2);
  EXPECT_EQ(result.Copied, 1);
  EXPECT_EQ(result.Errors, 1);
  EXPECT_EQ(files().Content(R"(\\nas\yedek\Belgeler\alt\c.txt)"), R"(alt\c.txt)");
}

}  // namespace
}  // namespace zeva
