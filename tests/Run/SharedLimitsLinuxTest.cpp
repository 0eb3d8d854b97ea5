// The limits of a run hold for the run as a whole while several transfers
// are in flight, on the real Linux layer: the target's free space (a small
// tmpfs, needs root) and the job's bandwidth limit.

#include <gmock/gmock.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "EnterpriseBackup/CopyPhase.h"
#include "EnterpriseBackup/EnterpriseBackup.h"
#include "Platform/HostFiles.h"
#include "Platform/ScratchMount.h"
#include "Platform/TempFolder.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadHost;
using platform::testing::WriteHost;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr size_t kMiB = 1024 * 1024;

class SharedLimitsLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(setenv("ProgramData", tmp.Host("data").c_str(), 1), 0);
    fs::create_directories(tmp.Host("data"));
    job.Name = "Sınırlar";
    job.SourcePath = tmp.Win("kaynak");
    job.TargetPath = tmp.Win("hedef");
  }
  void TearDown() override { unsetenv("ProgramData"); }

  // Four files of `size` bytes each, named 1.bin to 4.bin.
  void PutFourFiles(size_t size) {
    for (char n = '1'; n <= '4'; ++n)
      WriteHost(fs::path(tmp.Host("kaynak")) / (std::string(1, n) + ".bin"), std::string(size, n));
  }

  // The rows of the job's report, without the header.
  std::vector<std::string> ReportRows() {
    const fs::path folder =
        fs::path(tmp.Host("data")) / "ZevaBilgisayarYedekleme" / "Reports" / job.Id;
    std::vector<std::string> rows;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string text = ReadHost(entry.path());
      for (size_t begin = text.find("\r\n") + 2; begin < text.size();) {
        const size_t end = text.find("\r\n", begin);
        rows.push_back(text.substr(begin, end - begin));
        begin = end + 2;
      }
    }
    return rows;
  }

  platform::testing::TempFolder tmp;
  BackupJob job;
};

// 64 MiB hold two files of 20 MiB with the 16 MiB margin to spare, not three:
// the transfers in flight count what the others still have to write, so the
// run copies two and fails the other two before their first byte, as a run
// with one transfer at a time would.
TEST_F(SharedLimitsLinuxTest, FreeSpaceCountsWhatTransfersInFlightStillWrite) {
  platform::testing::ScratchMount disk("tmpfs", "size=64m");
  if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
  job.TargetPath = disk.folder().Win("hedef");
  ASSERT_GT(EnterpriseBackup::TransfersInFlight(job), 1);
  PutFourFiles(20 * kMiB);

  const BackupResult result = EnterpriseBackup::Run(job, {});

  EXPECT_EQ(result.Copied, 2);
  EXPECT_EQ(result.Errors, 2);
  std::vector<std::string> failed;
  for (const std::string& row : ReportRows())
    if (row.find("\"HATA\"") != std::string::npos) failed.push_back(row);
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_THAT(failed, Each(HasSubstr("Hedefte yeterli boş alan yok (güvenlik payı: 16 MB).")));
  // Nothing of the failed files was written: no copy, no work file.
  std::vector<std::string> work;
  for (const auto& entry : fs::recursive_directory_iterator(disk.folder().Host("hedef/.zeva_work")))
    if (entry.is_regular_file()) work.push_back(entry.path().filename());
  EXPECT_THAT(work, IsEmpty());
  int copies = 0;
  for (char n = '1'; n <= '4'; ++n)
    if (fs::exists(disk.folder().Host("hedef/") + n + ".bin")) ++copies;
  EXPECT_EQ(copies, 2);
}

// Four files of 4 MiB at 8 MiB/s take two seconds however many transfers are
// in flight; each paced on its own, they would be done in half a second.
TEST_F(SharedLimitsLinuxTest, BandwidthLimitHoldsForTheWholeRun) {
  ASSERT_GT(EnterpriseBackup::TransfersInFlight(job), 1);
  PutFourFiles(4 * kMiB);
  job.BandwidthLimitKBs = 8 * 1024;

  const auto started = std::chrono::steady_clock::now();
  const BackupResult result = EnterpriseBackup::Run(job, {});
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(result.Copied, 4);
  EXPECT_GE(took, std::chrono::milliseconds(1700));
}

}  // namespace
}  // namespace zeva
