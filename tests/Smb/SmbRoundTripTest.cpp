// Backups of many small files and a few large ones onto shares of the
// private smbd, counted in libsmbclient calls: the copies of a folder come
// from one listing, a new file costs a handful of requests, and whatever
// the server does in between (a restart, a single-session share, a stop)
// the target ends as a complete copy of the source without work files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "BackupEngine/BackupEngine.h"
#include "LiveProgress/LiveProgress.h"
#include "Platform/HostFiles.h"
#include "Platform/TempFolder.h"
#include "Platform/WorkerProcess.h"
#include "Platform/linux/SmbLibrary.h"
#include "Smb/ShareRunSuite.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadHost;
using platform::testing::WriteHost;
using smbtest::FilesIn;

constexpr int kFolders = 3;
constexpr int kFilesPerFolder = 20;
constexpr int kSmallFiles = kFolders * kFilesPerFolder;
constexpr int kLargeFiles = 2;
constexpr int kFiles = kSmallFiles + kLargeFiles;

// libsmbclient calls since `before`, by function.
std::map<std::string, uint64_t> CallsSince(const std::map<std::string, uint64_t>& before) {
  std::map<std::string, uint64_t> calls;
  for (const auto& count : platform::linux_impl::SmbCallCounts()) {
    const auto old = before.find(count.function);
    calls[count.function] = count.calls - (old == before.end() ? 0 : old->second);
  }
  return calls;
}

std::map<std::string, uint64_t> CallsNow() { return CallsSince({}); }

// Calls that go to the server. ReaddirPlus2 hands out one entry of a
// listing that its Opendir (and the library's own batches) already fetched.
uint64_t Requests(const std::map<std::string, uint64_t>& calls) {
  uint64_t total = 0;
  for (const auto& [name, count] : calls)
    if (name != "ReaddirPlus2") total += count;
  return total;
}

// Files below `root` as "relative path=content", the product's own folders left out.
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(e.path(), root).string();
    if (e.is_regular_file() && relative.rfind(".zeva", 0) != 0)
      files.insert(relative + "=" + ReadHost(e.path()));
  }
  return files;
}

class SmbRoundTripTest : public smbtest::ShareRunSuite {
 protected:
  void SetUp() override {
    ShareRunSuite::SetUp();
    for (int folder = 0; folder < kFolders; ++folder) {
      for (int file = 0; file < kFilesPerFolder; ++file) {
        const std::string name = "kaynak/klasör " + std::to_string(folder) + "/belge " +
                                 std::to_string(file) + ".txt";
        WriteHost(tmp.Host(name), std::string(static_cast<size_t>(100 + 37 * file), 'a' + folder));
      }
    }
    // Longer than one transfer buffer: these keep a signature for resuming.
    for (int file = 0; file < kLargeFiles; ++file)
      WriteHost(tmp.Host("kaynak/büyük " + std::to_string(file) + ".bin"),
                std::string(static_cast<size_t>(3 * 1024 * 1024 + file), 'z'));
  }
  void TearDown() override {
    LiveProgress::SetObserver(nullptr);
    ShareRunSuite::TearDown();
  }

  BackupJob Job(const std::string& share, const std::string& folder) {
    return ShareJob("Gidiş dönüş", "kaynak", share, folder);
  }
  // The target holds exactly the source, and its work folder no work file.
  void ExpectCompleteCopy(const BackupJob& job, const fs::path& target) {
    EXPECT_EQ(Tree(target), Tree(tmp.Host("kaynak")));
    EXPECT_EQ(FilesIn(target / ".zeva_work" / job.Id), 0u);
  }
};

TEST_F(SmbRoundTripTest, FewRequestsPerFileAndOneListingPerFolder) {
  const BackupJob job = Job("misafir", "sayım");
  const auto beforeFirst = CallsNow();
  const BackupResult first = BackupEngine::Run(job, never);
  const auto firstCalls = CallsSince(beforeFirst);
  ASSERT_EQ(first.Copied, kFiles);
  ASSERT_EQ(first.Errors, 0);
  // Per new small file eight (SmbReadBackTest counts them exactly), per large
  // one a few more (its signature, one read and write per megabyte). The rest
  // is the run's own (identity, folders, listings, free space), a few dozen at most.
  EXPECT_LE(Requests(firstCalls), 13u * kFiles + 60) << ::testing::PrintToString(firstCalls);
  EXPECT_LE(firstCalls.at("StatVFS"), 5u);

  const auto beforeSecond = CallsNow();
  const BackupResult second = BackupEngine::Run(job, never);
  const auto secondCalls = CallsSince(beforeSecond);
  EXPECT_EQ(second.Skipped, kFiles);
  EXPECT_EQ(second.Errors, 0);
  // The copies come from one listing per folder, not one look per file.
  EXPECT_LE(secondCalls.at("Stat"), 12u) << ::testing::PrintToString(secondCalls);
  EXPECT_LE(secondCalls.at("Opendir"), kFolders + 2u);
  EXPECT_LE(Requests(secondCalls), 30u) << ::testing::PrintToString(secondCalls);
  ExpectCompleteCopy(job, HostTarget("misafir", "sayım"));
}

// What a listing tells decides as a look at each copy did: a copy whose
// name differs in case only is the same file on the share; a changed source
// is copied with its old copy kept as a version; a removed copy comes back.
TEST_F(SmbRoundTripTest, CopiesFromTheListingDecideAsLooksAtEachDid) {
  const BackupJob job = Job("misafir", "karar");
  ASSERT_EQ(BackupEngine::Run(job, never).Copied, kFiles);
  const fs::path target = HostTarget("misafir", "karar");

  fs::rename(target / "klasör 0" / "belge 3.txt", target / "klasör 0" / "BELGE 3.TXT");
  fs::remove(target / "klasör 1" / "belge 4.txt");
  WriteHost(tmp.Host("kaynak/klasör 2/belge 5.txt"), "yeni içerik, başka uzunluk");

  const BackupResult again = BackupEngine::Run(job, never);
  EXPECT_EQ(again.Copied, 2);
  EXPECT_EQ(again.Skipped, kFiles - 2);
  EXPECT_EQ(again.Errors, 0);
  EXPECT_EQ(ReadHost(target / "klasör 1" / "belge 4.txt"), ReadHost(tmp.Host("kaynak/klasör 1/belge 4.txt")));
  EXPECT_EQ(ReadHost(target / "klasör 2" / "belge 5.txt"), "yeni içerik, başka uzunluk");
  EXPECT_EQ(FilesIn(target / ".zeva_versions" / "klasör 2" / "belge 5.txt"), 1u);
  EXPECT_EQ(FilesIn(target / ".zeva_work" / job.Id), 0u);
}

// A server restarted while the run goes on (between two files, once a third
// of them is copied): the dropped connection is made again and no file fails.
// The scenarios below, run by this process alone and with three worker
// processes (the console program in its worker mode).
class SmbRoundTripWorkersTest : public SmbRoundTripTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    SmbRoundTripTest::SetUp();
    platform::Workers().SetProgram(ZEVA_BIN_DIR "/ZevaBilgisayarYedeklemeCLI");
    ASSERT_EQ(setenv("ZEVA_SHARE_WORKERS", std::to_string(GetParam()).c_str(), 1), 0);
  }
  void TearDown() override {
    platform::Workers().SetProgram("");
    unsetenv("ZEVA_SHARE_WORKERS");
    SmbRoundTripTest::TearDown();
  }
  // A target folder of its own for each count of workers.
  static std::string Folder(const std::string& name) { return name + std::to_string(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Workers, SmbRoundTripWorkersTest, ::testing::Values(0, 3));

TEST_P(SmbRoundTripWorkersTest, AServerRestartedInTheMiddleFailsNoFile) {
  const BackupJob job = Job("misafir", Folder("yeniden"));
  bool restarted = false;
  LiveProgress::SetObserver([&](const ProgressInfo& info) {
    if (!restarted && info.Copied >= kFiles / 3) {
      restarted = true;
      server_->Stop();
      server_->Start();
    }
  });
  const BackupResult result = BackupEngine::Run(job, never);
  LiveProgress::SetObserver(nullptr);
  EXPECT_TRUE(restarted);
  EXPECT_EQ(result.Copied, kFiles);
  EXPECT_EQ(result.Errors, 0);
  ExpectCompleteCopy(job, HostTarget("misafir", Folder("yeniden")));
}

// A share that takes one session at a time: the run's single connection is
// it, and workers find no session of their own.
TEST_P(SmbRoundTripWorkersTest, AShareOfOneSessionTakesTheWholeRun) {
  const BackupJob job = Job("tek", Folder("oturum"));
  const BackupResult first = BackupEngine::Run(job, never);
  EXPECT_EQ(first.Copied, kFiles);
  EXPECT_EQ(first.Errors, 0);
  const BackupResult second = BackupEngine::Run(job, never);
  EXPECT_EQ(second.Skipped, kFiles);
  EXPECT_EQ(second.Errors, 0);
  ExpectCompleteCopy(job, HostTarget("tek", Folder("oturum")));
}

// A stop in the middle leaves only complete copies; the next run finishes
// the rest and leaves no work file behind.
TEST_P(SmbRoundTripWorkersTest, AStopInTheMiddleLeavesCompleteCopiesAndTheNextRunFinishes) {
  const BackupJob job = Job("misafir", Folder("durdur"));
  bool halfway = false;
  LiveProgress::SetObserver([&](const ProgressInfo& info) {
    if (info.Copied >= kFiles / 2) halfway = true;
  });
  const StopTest stopHalfway = [&] { return halfway; };
  const BackupResult stopped = BackupEngine::Run(job, stopHalfway);
  LiveProgress::SetObserver(nullptr);
  EXPECT_TRUE(stopped.Cancelled);
  EXPECT_GT(stopped.Copied, 0);
  EXPECT_LT(stopped.Copied, kFiles);
  const fs::path target = HostTarget("misafir", Folder("durdur"));
  const std::set<std::string> source = Tree(tmp.Host("kaynak"));
  for (const std::string& copy : Tree(target)) EXPECT_TRUE(source.contains(copy)) << copy;

  const BackupResult rest = BackupEngine::Run(job, never);
  EXPECT_EQ(rest.Copied + rest.Skipped, kFiles);
  EXPECT_EQ(rest.Skipped, stopped.Copied);
  EXPECT_EQ(rest.Errors, 0);
  ExpectCompleteCopy(job, target);
}

}  // namespace
}  // namespace zeva
