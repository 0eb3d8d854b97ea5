// Share runs with worker processes (the console program in worker mode) on
// the private smbd: with none, one or several workers a run leaves the same
// rows, copies, versions and work files, and a killed worker changes nothing
// of the outcome. A restarted server, a share of one session and a stop,
// with and without workers: SmbRoundTripTest.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "BackupEngine/BackupEngine.h"
#include "LiveProgress/LiveProgress.h"
#include "Platform/HostFiles.h"
#include "Platform/TempFolder.h"
#include "Platform/WorkerProcess.h"
#include "Smb/ShareRunSuite.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadHost;
using platform::testing::WriteHost;
using smbtest::FilesIn;

constexpr int kSmallFiles = 60;
constexpr int kLargeFiles = 2;
constexpr int kFiles = kSmallFiles + kLargeFiles;

// Files below `root` as "relative path=hash of the content"; a version,
// whose name carries the time, under its file's folder in the versions folder.
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string relative = fs::relative(e.path(), root).string();
    if (relative.rfind(".zeva_work", 0) == 0 || relative.rfind(".zeva-target", 0) == 0) continue;
    if (relative.rfind(".zeva_versions", 0) == 0)
      relative = relative.substr(0, relative.rfind('/'));
    files.insert(relative + "=" + std::to_string(std::hash<std::string>{}(ReadHost(e.path()))));
  }
  return files;
}

// The report rows of every run of the job, in order, without their time.
std::vector<std::string> Rows(const fs::path& data, const std::string& jobId) {
  std::set<fs::path> reports;
  for (const auto& e : fs::recursive_directory_iterator(data))
    if (e.path().extension() == ".csv" && e.path().parent_path().filename() == jobId)
      reports.insert(e.path());
  std::vector<std::string> rows;
  for (const fs::path& report : reports) {
    std::ifstream in(report);
    std::string line;
    while (std::getline(in, line))
      if (line.find("BAŞARILI") != std::string::npos || line.find("ATLANDI") != std::string::npos ||
          line.find("HATA") != std::string::npos)
        rows.push_back(line.substr(0, line.rfind(',')));
  }
  return rows;
}

// This process's share-transfer workers.
std::vector<pid_t> Workers() {
  std::vector<pid_t> pids;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    std::string cmdline;
    try {
      cmdline = ReadHost(e.path() / "cmdline");
    } catch (...) {
      continue;
    }
    if (cmdline.find("--share-transfer-worker") == std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string pid, comm, state;
    pid_t parent = 0;
    stat >> pid >> comm >> state >> parent;
    if (parent == ::getpid()) pids.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return pids;
}

class SmbWorkerPoolTest : public smbtest::ShareRunSuite {
 protected:
  void SetUp() override {
    ShareRunSuite::SetUp();
    platform::Workers().SetProgram(ZEVA_BIN_DIR "/ZevaBilgisayarYedeklemeCLI");
    SetWorkers(3);
    for (int file = 0; file < kSmallFiles; ++file)
      WriteHost(tmp.Host("kaynak/klasör " + std::to_string(file % 3) + "/belge " +
                         std::to_string(file) + ".txt"),
                std::string(static_cast<size_t>(100 + 37 * file),
                            static_cast<char>('a' + file % 7)));
    for (int file = 0; file < kLargeFiles; ++file)
      WriteHost(tmp.Host("kaynak/büyük " + std::to_string(file) + ".bin"),
                std::string(static_cast<size_t>(3 * 1024 * 1024 + file), 'z'));
  }
  void TearDown() override {
    LiveProgress::SetObserver(nullptr);
    platform::Workers().SetProgram("");
    unsetenv("ZEVA_SHARE_WORKERS");
    ShareRunSuite::TearDown();
  }
  static void SetWorkers(int count) {
    ASSERT_EQ(setenv("ZEVA_SHARE_WORKERS", std::to_string(count).c_str(), 1), 0);
  }

  BackupJob Job(const std::string& share, const std::string& folder) {
    return ShareJob("Havuz", "kaynak", share, folder);
  }
  void ExpectCompleteCopy(const BackupJob& job, const fs::path& target) {
    std::set<std::string> copies;
    for (const std::string& file : Tree(target))
      if (file.rfind(".zeva_versions", 0) != 0) copies.insert(file);
    EXPECT_EQ(copies, Tree(tmp.Host("kaynak")));
    EXPECT_EQ(FilesIn(target / ".zeva_work" / job.Id), 0u);
  }
  // Every `step`th small file and the first large one changed.
  void ChangeSome(int step) {
    for (int file = 0; file < kSmallFiles; file += step)
      WriteHost(tmp.Host("kaynak/klasör " + std::to_string(file % 3) + "/belge " +
                         std::to_string(file) + ".txt"),
                "değişti " + std::to_string(file));
    WriteHost(tmp.Host("kaynak/büyük 0.bin"), std::string(2 * 1024 * 1024, 'y'));
  }
};

TEST_F(SmbWorkerPoolTest, NoneOneOrSeveralWorkersLeaveTheSameRowsCopiesVersionsAndWorkFiles) {
  struct Outcome {
    std::vector<std::string> rows;
    std::set<std::string> tree;
    int copied = 0, skipped = 0, errors = 0;
  };
  std::vector<Outcome> outcomes;
  const fs::path source = tmp.Host("kaynak");
  const fs::path pristine = tmp.Host("ilk");
  fs::copy(source, pristine, fs::copy_options::recursive);
  for (const int workers : {0, 1, 3}) {
    SCOPED_TRACE(workers);
    fs::remove_all(source);
    fs::copy(pristine, source, fs::copy_options::recursive);
    SetWorkers(workers);
    const std::string folder = "havuz" + std::to_string(workers);
    BackupJob job = Job("misafir", folder);
    job.Id = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f" + std::to_string(workers);
    Outcome outcome;
    for (int run = 0; run < 3; ++run) {
      if (run == 1) ChangeSome(4);
      const BackupResult result = BackupEngine::Run(job, never);
      outcome.copied += result.Copied;
      outcome.skipped += result.Skipped;
      outcome.errors += result.Errors;
    }
    outcome.rows = Rows(tmp.Host("data"), job.Id);
    outcome.tree = Tree(HostTarget("misafir", folder));
    ExpectCompleteCopy(job, HostTarget("misafir", folder));
    outcomes.push_back(outcome);
  }
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[0].copied, kFiles + kSmallFiles / 4 + 1);
  EXPECT_EQ(outcomes[0].errors, 0);
  for (size_t i = 1; i < outcomes.size(); ++i) {
    EXPECT_EQ(outcomes[i].rows, outcomes[0].rows);
    EXPECT_EQ(outcomes[i].tree, outcomes[0].tree);
    EXPECT_EQ(outcomes[i].copied, outcomes[0].copied);
    EXPECT_EQ(outcomes[i].skipped, outcomes[0].skipped);
    EXPECT_EQ(outcomes[i].errors, 0);
  }
  EXPECT_EQ(outcomes[0].rows.size(), static_cast<size_t>(3 * kFiles));
}

// The workers are really there while a run goes on. A killed worker changes
// nothing of the other files; its own file is done by the run itself when
// the worker had not begun it, and otherwise fails with the reason (a request
// of the dead worker may still reach the server) until the next run.
TEST_F(SmbWorkerPoolTest, ARunOnAShareKeepsSeveralWorkersAndAKilledOneLosesNothing) {
  const BackupJob job = Job("misafir", "oldur");
  size_t seen = 0;
  bool killed = false;
  LiveProgress::SetObserver([&](const ProgressInfo& info) {
    if (!killed && info.Copied >= kFiles / 3) {
      const std::vector<pid_t> workers = Workers();
      seen = workers.size();
      if (!workers.empty()) {
        ::kill(workers.front(), SIGKILL);
        killed = true;
      }
    }
  });
  const BackupResult result = BackupEngine::Run(job, never);
  LiveProgress::SetObserver(nullptr);
  EXPECT_EQ(seen, 3u);
  EXPECT_TRUE(killed);
  EXPECT_EQ(result.Copied + result.Errors, kFiles);
  EXPECT_LE(result.Errors, 1);
  EXPECT_TRUE(Workers().empty());
  const std::vector<std::string> rows = Rows(tmp.Host("data"), job.Id);
  const auto failed = std::count_if(rows.begin(), rows.end(), [](const std::string& row) {
    return row.find("HATA") != std::string::npos &&
           row.find("beklenmedik biçimde sona erdi") != std::string::npos;
  });
  EXPECT_EQ(failed, result.Errors);

  // The dead worker's commit may still have reached the server: its copy,
  // verified before that commit, is then skipped.
  const BackupResult next = BackupEngine::Run(job, never);
  EXPECT_EQ(next.Copied + next.Skipped, kFiles);
  EXPECT_LE(next.Copied, result.Errors);
  EXPECT_EQ(next.Errors, 0);
  ExpectCompleteCopy(job, HostTarget("misafir", "oldur"));
}

}  // namespace
}  // namespace zeva
