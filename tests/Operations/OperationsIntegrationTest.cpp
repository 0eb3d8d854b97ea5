// Drill, overview log, verify and restore on the real Linux layer, with a
// backup tree written by hand into temporary folders.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "BackupOperations/BackupOperations.h"
#include "Common/Text.h"
#include "Engine/ErrorText.h"
#include "Models/Paths.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using test::ErrorText;
using ::testing::HasSubstr;

// Each test gets a fresh folder under /tmp holding a source tree Veri, a backup tree Yedek, a link
// target Dis and an empty restore destination Geri, with ProgramData pointed inside it so the
// product's data folder is removed with the rest.
class OperationsIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zeva-operations-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern names the created folder; on
    // null the assertion ends SetUp.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "ProgramData");
    // The third argument 1 overwrites any inherited value; DataFolder() expects the product's
    // folder under this path.
    ASSERT_EQ(setenv("ProgramData", (root_ / "ProgramData").c_str(), 1), 0);

    Write("Veri/a.txt", "bir");
    Write("Veri/alt/b.txt", "iki");
    Write("Yedek/a.txt", "bir");
    Write("Yedek/alt/b.txt", "iki");
    // Besides the two current copies the backup holds a file with no source, the target id and an
    // old version, and the tests expect verify and restore to treat these differently from the
    // current copies.
    Write("Yedek/silinen.txt", "yalnız yedekte");
    Write("Yedek/.zeva-target-id", "kimlik");
    Write("Yedek/.zeva_versions/a.txt.20260101", "eski");
    // An empty folder with no source counterpart; the restore test expects it back as bos/.
    fs::create_directories(root_ / "Yedek/bos");
    // Links out of the trees: neither operation may follow them.
    Write("Dis/gizli.txt", "dışarıda");
    fs::create_directory_symlink(root_ / "Dis", root_ / "Veri/baglanti");
    fs::create_directory_symlink(root_ / "Dis", root_ / "Yedek/baglanti");
    fs::create_symlink(root_ / "Dis/gizli.txt", root_ / "Yedek/kisayol.txt");
    fs::create_directories(root_ / "Geri");

    job.SourcePath = Win("Veri");
    job.TargetPath = Win("Yedek");
  }
  void TearDown() override {
    unsetenv("ProgramData");
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(root_, ignored);
  }

  void Write(const std::string& relative, const std::string& content) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // "C:\tmp\zeva-operations-...\<relative>"
  std::string Win(const std::string& relative) {
    // With root_ /tmp/zeva-operations-ab12cd and relative Veri/a.txt this gives
    // C:\tmp\zeva-operations-ab12cd\Veri\a.txt.
    return "C:" + ReplaceAll((root_ / relative).string(), "/", "\\");
  }
  std::set<std::string> Below(const std::string& relative) {
    std::set<std::string> names;
    // The iterator does not enter directory links by default, so baglanti is listed once, without
    // the trailing slash that the is_symlink check withholds, and nothing of Dis appears.
    for (const auto& e : fs::recursive_directory_iterator(root_ / relative))
      names.insert(fs::relative(e.path(), root_ / relative).string() +
                   (e.is_directory() && !e.is_symlink() ? "/" : ""));
    return names;
  }
  fs::path DataFolder() { return root_ / "ProgramData/ZevaBilgisayarYedekleme"; }

  fs::path root_;
  BackupJob job;
};

TEST_F(OperationsIntegrationTest, VerifiesAndRestoresTheCurrentCopies) {
  // The expected two are a.txt and alt/b.txt; the backup-only file and the links add nothing.
  EXPECT_EQ(BackupOperations::VerifyStoredFiles(job), 2);

  BackupOperations::RestoreTo(job, Win("Geri"));
  // Work names at the backup root and all three links are absent, while the backup-only file and
  // the empty folder return.
  EXPECT_EQ(Below("Geri"), (std::set<std::string>{"a.txt", "alt/", "alt/b.txt", "bos/",
                                                  "silinen.txt"}));
  EXPECT_EQ(Read(root_ / "Geri/alt/b.txt"), "iki");
  EXPECT_EQ(ErrorText([&] { BackupOperations::RestoreTo(job, Win("Geri")); }),
            "Geri yükleme hedefi mevcut ve BOŞ bir mutlak klasör olmalı.");
  EXPECT_FALSE(fs::exists(DataFolder() / "Logs")) << "neither operation writes the daily log";

  // Changing the source after the backup makes its stored copy stale, so verify names the source
  // path.
  Write("Veri/alt/b.txt", "iki, değişti");
  EXPECT_EQ(ErrorText([&] { BackupOperations::VerifyStoredFiles(job); }),
            "Dosya doğrulanamadı: " + Win("Veri/alt/b.txt"));
}

TEST_F(OperationsIntegrationTest, DrillAndOverviewLeaveOnlyTheirRecords) {
  BackupOperations::SampleRestoreTest(
      job, {"\\\\?\\" + Win("Veri/a.txt"), "\\\\?\\" + Win("Veri/alt/b.txt")}, {});
  EXPECT_TRUE(fs::is_empty(DataFolder() / "RestoreTest"));

  BackupOperations::PublishSummary(job, {2, 0, 0, false}, Win("rapor.csv"));
  BackupOperations::PublishSummary(job, {0, 2, 1, false}, Win("rapor.csv"));
  // MatchesRegex must match the whole text, so the file holds exactly these two CRLF lines: a
  // timestamp with seven fractional digits, the job id, the status and the three counts, in call
  // order.
  const std::string overview = Read(DataFolder() / "Reports/overview.log");
  EXPECT_THAT(overview, ::testing::MatchesRegex(
                            "[0-9-]{10}T[0-9:]{8}\\.[0-9]{7}Z\\|" + job.Id + "\\|BAŞARILI\\|2\\|0\\|0\r\n"
                            "[0-9-]{10}T[0-9:]{8}\\.[0-9]{7}Z\\|" + job.Id + "\\|KISMİ/HATA\\|0\\|2\\|1\r\n"));

  std::string log;
  for (const auto& e : fs::directory_iterator(DataFolder() / "Logs")) log += Read(e.path());
  EXPECT_THAT(log, HasSubstr("GERİ YÜKLEME TESTİ: 2 küçük dosya geçici alana açılarak doğrulandı."));
}

}  // namespace
}  // namespace zeva
