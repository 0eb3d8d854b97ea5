// Runs on the real Linux layer, where local disks take several transfers at
// once: files whose names differ only in case (only the first is copied), a
// larger tree with files of several copy buffers, and the live progress of a
// long transfer while the run's thread waits for it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "Common/FileOps.h"
#include "Common/Text.h"
#include "EnterpriseBackup/CopyPhase.h"
#include "EnterpriseBackup/EnterpriseBackup.h"
#include "EnterpriseBackup/SourceScan.h"
#include "EnterpriseBackup/SourceWalk.h"
#include "LiveProgress/LiveProgress.h"
#include "Platform/Platform.h"
#include "Platform/HostFiles.h"
#include "Platform/TempFolder.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadHost;
using platform::testing::WriteHost;

constexpr size_t kMiB = 1024 * 1024;

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string UpperDigest(const std::string& bytes) {
  std::string digest = FileOps::Sha256Hex(bytes);
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return digest;
}

// "alt\b.txt" -> "alt/b.txt"
std::string HostRelative(std::string relative) {
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return relative;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t begin = 0; begin < text.size();) {
    const size_t end = text.find("\r\n", begin);
    lines.push_back(text.substr(begin, end - begin));
    begin = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

class ParallelCopyLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(setenv("ProgramData", tmp.Host("data").c_str(), 1), 0);
    fs::create_directories(tmp.Host("data"));
    source = tmp.Host("kaynak");
    target = tmp.Host("hedef");
    job.Name = "Paralel";
    job.SourcePath = tmp.Win("kaynak");
    job.TargetPath = tmp.Win("hedef");
    // What these runs are about: a local target takes several transfers.
    ASSERT_GT(EnterpriseBackup::TransfersInFlight(job), 1);
  }
  void TearDown() override {
    LiveProgress::SetObserver(nullptr);
    unsetenv("ProgramData");
  }

  // A source file, remembered with its content under its relative name.
  void PutSource(const std::string& relative, const std::string& content) {
    WriteHost(source / HostRelative(relative), content);
    contents[relative] = content;
  }

  // Several hundred small files in nested folders.
  void PutSmallFiles(int count) {
    for (int n = 0; n < count; ++n)
      PutSource("Bölüm" + std::to_string(n % 5) + "\\Alt" + std::to_string(n % 3) + "\\not" +
                    std::to_string(n) + ".txt",
                "not " + std::to_string(n) + std::string(static_cast<size_t>(n % 200), '.'));
  }

  std::vector<std::string> WalkOrder() {
    std::vector<std::string> order;
    BackupResult ignored;
    EnterpriseBackup::WalkSource(
        job, {}, ignored, [&](const std::string& file, const platform::FileInfo&) {
          order.push_back(EnterpriseBackup::Relative(job.SourcePath, file));
        });
    return order;
  }

  // The rows of the job's newest report, header included.
  std::vector<std::string> NewestReportRows() {
    const fs::path folder =
        fs::path(tmp.Host("data")) / "ZevaBilgisayarYedekleme" / "Reports" / job.Id;
    std::vector<fs::path> reports;
    for (const auto& entry : fs::directory_iterator(folder)) reports.push_back(entry.path());
    if (reports.empty()) {
      ADD_FAILURE() << "no report";
      return {};
    }
    std::sort(reports.begin(), reports.end());
    return SplitLines(ReadHost(reports.back()));
  }

  // Rows of a run that copied (or, when `skipped`, skipped) every file of
  // `contents`, in walk order.
  std::vector<std::string> ExpectedRows(bool skipped) {
    std::vector<std::string> rows{"\"Dosya\",\"Sonuç\",\"Açıklama\",\"Ek\""};
    for (const std::string& relative : WalkOrder()) {
      if (!contents.contains(relative)) continue;
      rows.push_back("\"" + relative + "\"," +
                     (skipped
                          ? std::string("\"ATLANDI\",\"Aynı dosya/var olan dosya\"")
                          : "\"BAŞARILI\",\"SHA-256=" + UpperDigest(contents.at(relative)) + "\"") +
                     ",\"\"");
    }
    return rows;
  }

  void ExpectCopiesEqualSources() {
    for (const auto& [relative, content] : contents) {
      const fs::path copy = target / HostRelative(relative);
      ASSERT_TRUE(fs::exists(copy)) << relative;
      EXPECT_EQ(fs::file_size(copy), content.size()) << relative;
      EXPECT_TRUE(ReadHost(copy) == content) << relative << " differs from its source";
    }
  }

  // Work files left in the job's work folder.
  std::vector<std::string> WorkLeftovers() {
    std::vector<std::string> left;
    const fs::path work = target / ".zeva_work" / job.Id;
    if (!fs::exists(work)) return left;
    for (const auto& entry : fs::recursive_directory_iterator(work))
      left.push_back(entry.path().filename());
    return left;
  }

  platform::testing::TempFolder tmp;
  fs::path source, target;
  BackupJob job;
  std::map<std::string, std::string> contents;  // by relative name
};

// Names that differ only in case would share one place on a target that
// ignores case, and their work files everywhere: the first of each group (walk
// order) is copied with its own content, each later one fails before any of
// them is transferred, its row ahead of the copies. The transfers are paced
// and never retried, so two of them on the same work files would show.
TEST_F(ParallelCopyLinuxTest, NamesDifferingOnlyInCaseCopyTheFirstAndFailTheOthers) {
  const std::vector<std::string> sameWorkFiles[] = {
      {R"(Raporlar\RAPOR.TXT)", R"(Raporlar\Rapor.txt)", R"(Raporlar\rapor.txt)"},
      {R"(Hava\ILIK.txt)", R"(Hava\ilik.txt)", R"(Hava\ılık.txt)"},
  };
  unsigned seed = 1;
  for (const auto& group : sameWorkFiles)
    for (const std::string& relative : group) {
      PutSource(relative, RandomBytes(kMiB + seed * 1000, seed));
      ++seed;
    }
  PutSmallFiles(200);
  job.RetryCount = 1;
  job.BandwidthLimitKBs = 8 * 1024;  // an eighth of a second per MiB
  // Subfolders are walked last listed first: "Raporlar" before "Hava".
  std::vector<std::string> failedRows;
  for (const auto& group : sameWorkFiles)
    for (size_t i = 1; i < group.size(); ++i) {
      contents.erase(group[i]);
      failedRows.push_back(
          "\"" + group[i] + "\",\"HATA\",\"DOSYA_HATASI: " +
          ReplaceAll(EnterpriseBackup::CaseTwinMessage(group[0]), "\"", "\"\"") + "\",\"\"");
    }

  const BackupResult first = EnterpriseBackup::Run(job, {});
  EXPECT_EQ(first.Errors, 4);
  EXPECT_EQ(first.Copied, static_cast<int>(contents.size()));
  ExpectCopiesEqualSources();
  for (const auto& group : sameWorkFiles)
    for (size_t i = 1; i < group.size(); ++i)
      EXPECT_FALSE(fs::exists(target / HostRelative(group[i]))) << group[i];
  std::vector<std::string> rows = ExpectedRows(false);
  rows.insert(rows.begin() + 1, failedRows.begin(), failedRows.end());
  EXPECT_EQ(NewestReportRows(), rows);
  EXPECT_TRUE(WorkLeftovers().empty());

  const BackupResult second = EnterpriseBackup::Run(job, {});
  EXPECT_EQ(second.Errors, 4);
  EXPECT_EQ(second.Copied, 0);
  EXPECT_EQ(second.Skipped, static_cast<int>(contents.size()));
  rows = ExpectedRows(true);
  rows.insert(rows.begin() + 1, failedRows.begin(), failedRows.end());
  EXPECT_EQ(NewestReportRows(), rows);
}

TEST_F(ParallelCopyLinuxTest, LargerTreeIsCopiedCompletelyAndReportedInWalkOrder) {
  PutSmallFiles(300);
  PutSource(R"(Arşiv\bir.bin)", RandomBytes(kMiB, 11));
  PutSource(R"(Arşiv\Eski\iki.bin)", RandomBytes(2 * kMiB + 1, 12));
  PutSource(R"(üç.bin)", RandomBytes(3 * kMiB - 7, 13));
  PutSource(R"(Bölüm2\Alt1\boş.txt)", "");

  const BackupResult first = EnterpriseBackup::Run(job, {});
  EXPECT_EQ(first.Errors, 0);
  EXPECT_FALSE(first.Cancelled);
  EXPECT_EQ(first.Copied, static_cast<int>(contents.size()));
  ExpectCopiesEqualSources();
  EXPECT_EQ(NewestReportRows(), ExpectedRows(false));
  const std::vector<std::string> left = WorkLeftovers();
  EXPECT_TRUE(left.empty()) << left.size() << " work files left, first " << left.front();

  const BackupResult second = EnterpriseBackup::Run(job, {});
  EXPECT_EQ(second.Skipped, static_cast<int>(contents.size()));
  EXPECT_EQ(second.Copied + second.Errors, 0);
  EXPECT_EQ(NewestReportRows(), ExpectedRows(true));
}

// While the run's thread waits for a long transfer, the live progress shows
// how far that file has come.
TEST_F(ParallelCopyLinuxTest, LiveProgressShowsTheBytesOfALongTransferInFlight) {
  constexpr size_t kSize = 4 * kMiB;
  PutSmallFiles(20);
  PutSource(R"(Video\kayıt.bin)", RandomBytes(kSize, 21));
  job.BandwidthLimitKBs = 2 * 1024;  // about two seconds for the large file

  std::mutex mutex;
  int midway = 0;
  int64_t midwayTotal = 0;
  ProgressInfo last;
  LiveProgress::SetObserver([&](const ProgressInfo& info) {
    std::lock_guard lock(mutex);
    if (info.CurrentBytes > 0 && info.CurrentBytes < info.CurrentTotal) {
      ++midway;
      midwayTotal = info.CurrentTotal;
    }
    last = info;
  });
  const BackupResult result = EnterpriseBackup::Run(job, {});
  LiveProgress::SetObserver(nullptr);

  EXPECT_EQ(result.Errors, 0);
  EXPECT_EQ(result.Copied, static_cast<int>(contents.size()));
  std::lock_guard lock(mutex);
  EXPECT_GT(midway, 0) << "the progress never showed the file in transfer";
  EXPECT_EQ(midwayTotal, static_cast<int64_t>(kSize));
  EXPECT_FALSE(last.Running);
  EXPECT_EQ(last.CurrentBytes, 0);
  EXPECT_EQ(last.CurrentTotal, 0);
  EXPECT_EQ(last.Processed, static_cast<int>(contents.size()));
}

}  // namespace
}  // namespace zeva
