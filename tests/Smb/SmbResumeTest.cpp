// A transfer to a share whose server goes away in the middle of the copy:
// the run ends with the file failed and its partial copy kept in the work
// folder; once the server is back, the next run continues that partial copy
// instead of starting the file over.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BackupEngine/BackupEngine.h"
#include "LiveProgress/LiveProgress.h"
#include "Platform/HostFiles.h"
#include "Platform/TempFolder.h"
#include "Smb/SmbServer.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadHost;

constexpr int64_t kFileSize = 12 * 1024 * 1024;
constexpr int64_t kStopAfter = 4 * 1024 * 1024;

std::string Patterned(int64_t size) {
  std::string bytes(static_cast<size_t>(size), '\0');
  uint32_t state = 0x9E3779B9u;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

bool IsHex64(const std::string& text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// The ".part" files in the job's work folder on the server's disk.
std::vector<fs::path> PartFiles(const fs::path& workFolder) {
  std::vector<fs::path> parts;
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator(workFolder, ignored))
    if (e.is_regular_file() && e.path().extension() == ".part") parts.push_back(e.path());
  return parts;
}

class SmbResumeTest : public smbtest::ServerSuite {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.Host("data"));
    ASSERT_EQ(setenv("ProgramData", tmp.Host("data").c_str(), 1), 0);
    fs::create_directories(tmp.Host("kaynak"));
    std::ofstream(tmp.Host("kaynak/büyük.bin"), std::ios::binary) << content_;
  }
  void TearDown() override {
    LiveProgress::SetObserver(nullptr);
    unsetenv("ProgramData");
  }

  const std::string content_ = Patterned(kFileSize);
  platform::testing::TempFolder tmp;
};

TEST_F(SmbResumeTest, ContinuesThePartialCopyAfterTheServerCameBack) {
  const StopTest never = [] { return false; };
  BackupJob job;
  job.Name = "Kesinti";
  job.SourcePath = tmp.Win("kaynak");
  job.TargetPath = R"(\\127.0.0.1\misafir\hedef)";
  job.UseNetworkCredentials = false;
  job.BandwidthLimitKBs = 2048;
  job.RetryCount = 1;

  const fs::path hostTarget = fs::path(server_->Folder("misafir")) / "hedef";
  const fs::path hostDest = hostTarget / "büyük.bin";
  const fs::path workFolder = hostTarget / ".zeva_work" / job.Id;

  // First run: the server is stopped (on the run's own thread, inside its
  // progress report) once a third of the file has gone over; the next write
  // then finds the connection gone.
  bool stopped = false;
  LiveProgress::SetObserver([&](const ProgressInfo& info) {
    if (!stopped && info.CurrentBytes >= kStopAfter) {
      stopped = true;
      server_->Stop();
    }
  });
  BackupResult first = BackupEngine::Run(job, never);
  LiveProgress::SetObserver(nullptr);
  const bool wasStopped = stopped;
  server_->Start();  // back for the second run whatever the first one did
  ASSERT_TRUE(wasStopped);
  EXPECT_EQ(first.Copied, 0);
  EXPECT_EQ(first.Errors, 1);
  EXPECT_FALSE(first.Cancelled);
  EXPECT_FALSE(fs::exists(hostDest));

  const std::vector<fs::path> parts = PartFiles(workFolder);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_TRUE(IsHex64(parts[0].stem().string())) << parts[0];
  const int64_t leftOver = static_cast<int64_t>(fs::file_size(parts[0]));
  EXPECT_GT(leftOver, 0);
  EXPECT_LT(leftOver, kFileSize);
  EXPECT_EQ(ReadHost(parts[0]), content_.substr(0, static_cast<size_t>(leftOver)));

  // Second run: the first byte count it reports for the file already
  // includes what was left, so the copy went on from there.
  int64_t firstReported = -1;
  LiveProgress::SetObserver([&](const ProgressInfo& info) {
    if (firstReported < 0 && info.CurrentBytes > 0) firstReported = info.CurrentBytes;
  });
  BackupResult second = BackupEngine::Run(job, never);
  LiveProgress::SetObserver(nullptr);
  EXPECT_EQ(second.Copied, 1);
  EXPECT_EQ(second.Skipped, 0);
  EXPECT_EQ(second.Errors, 0);
  EXPECT_FALSE(second.Cancelled);
  EXPECT_GE(firstReported, leftOver);
  EXPECT_LE(firstReported, kFileSize);
  EXPECT_TRUE(ReadHost(hostDest) == content_) << "the stored copy differs from the source";
  EXPECT_TRUE(PartFiles(workFolder).empty());
}

}  // namespace
}  // namespace zeva
