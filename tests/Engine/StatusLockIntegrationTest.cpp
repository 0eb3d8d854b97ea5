// Status recording across processes on the real Linux layer: the machine-wide
// status lock must keep concurrent load-modify-save cycles from overwriting
// each other's entries.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BackupEngine/BackupEngine.h"
#include "Models/Paths.h"
#include "Models/Storage.h"
#include "Platform/Platform.h"
#include "TrayPublicStatus/TrayPublicStatus.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;

class StatusLockIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zeva-status-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // Set before any fork so that every child records into the same store.
    ASSERT_EQ(setenv("ProgramData", folder_.c_str(), 1), 0);
  }
  void TearDown() override {
    unsetenv("ProgramData");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Runs `body` in a child process; the child ends with `body`'s exit code.
  template <typename Body>
  pid_t Fork(Body body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
  }

  static int ExitCodeOf(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  std::string LogText() {
    std::string text;
    const fs::path logs = fs::path(folder_) / "ZevaBilgisayarYedekleme" / "Logs";
    if (!fs::exists(logs)) return text;
    for (const auto& entry : fs::directory_iterator(logs)) {
      FILE* f = fopen(entry.path().c_str(), "rb");
      if (!f) continue;
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      fclose(f);
    }
    return text;
  }

  std::string folder_;
};

TEST_F(StatusLockIntegrationTest, ConcurrentProcessesKeepEveryJobsFinalEntry) {
  constexpr int kProcesses = 4;
  constexpr int kRunsEach = 15;
  std::vector<std::string> ids;
  for (int p = 0; p < kProcesses; ++p) ids.push_back(NewGuid());

  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(Fork([&, p] {
      BackupJob job;
      job.Id = ids[p];
      for (int run = 1; run <= kRunsEach; ++run)
        BackupEngine::SaveResult(job, BackupResult{run, p, 0, false});
      return 0;
    }));
  }
  for (pid_t child : children) EXPECT_EQ(ExitCodeOf(child), 0);

  const StatusList saved = Storage::LoadStatuses();
  std::map<std::string, int> entries;
  for (const JobStatus& s : saved.Items) ++entries[s.JobId.value_or("")];
  ASSERT_EQ(saved.Items.size(), static_cast<size_t>(kProcesses));
  for (int p = 0; p < kProcesses; ++p) {
    EXPECT_EQ(entries[ids[p]], 1) << ids[p];
    for (const JobStatus& s : saved.Items) {
      if (s.JobId != ids[p]) continue;
      EXPECT_EQ(s.Copied, kRunsEach);
      EXPECT_EQ(s.Skipped, p);
      EXPECT_EQ(s.Result, "Başarılı");
      EXPECT_NE(s.LastSuccessUtc, kMinTime);
    }
  }
  EXPECT_EQ(LogText().find("HATASI"), std::string::npos) << LogText();
  const std::optional<TrayPublicSnapshot> snapshot = TrayPublicStatus::Read();
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(snapshot->Copied, kRunsEach);
}

// A process that dies holding the lock leaves it abandoned; the next
// recording takes it over instead of giving up after 30 s.
TEST_F(StatusLockIntegrationTest, LockOfADeadProcessIsTakenOver) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = Fork([&] {
    close(ready[0]);
    auto lock = platform::Env::Current().Objects().OpenMutex(BackupEngine::kStatusLockName);
    if (lock->Wait(BackupEngine::kStatusLockWaitMs) == platform::NamedMutex::WaitResult::kTimeout)
      return 3;
    const char byte = 1;
    if (write(ready[1], &byte, 1) != 1) return 4;
    _exit(0);  // dies holding the lock: no release, no destructor
  });
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the holder could not take the lock";
  close(ready[0]);
  ASSERT_EQ(ExitCodeOf(holder), 0);

  BackupJob job;
  BackupEngine::SaveResult(job, BackupResult{2, 0, 0, false});

  const StatusList saved = Storage::LoadStatuses();
  ASSERT_EQ(saved.Items.size(), 1u);
  EXPECT_EQ(saved.Items[0].JobId, job.Id);
  EXPECT_EQ(saved.Items[0].Copied, 2);
  EXPECT_EQ(LogText().find("HATASI"), std::string::npos) << LogText();
}

}  // namespace
}  // namespace zeva
