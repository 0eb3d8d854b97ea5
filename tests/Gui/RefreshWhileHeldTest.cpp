// The grid refresh on the real Linux file layer while a running job holds
// its files: the window's refresh reads around the writers' locks and never
// waits for them (a wait here would freeze the window for the whole run).

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Gui/GuiTestData.h"
#include "LiveProgress/LiveProgress.h"
#include "MainForm/JobRows.h"
#include "Models/Paths.h"
#include "Models/Storage.h"
#include "Platform/Platform.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using guitest::Job;
using guitest::kJobA;
using guitest::kJobB;

class RefreshWhileHeldTest : public ::testing::Test {
 protected:
  RefreshWhileHeldTest() {
    std::string pattern = (fs::temp_directory_path() / "zeva-refresh-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    programData_ = pattern;
    ::setenv("ProgramData", programData_.c_str(), 1);
  }
  ~RefreshWhileHeldTest() override {
    ::unsetenv("ProgramData");
    fs::remove_all(programData_);
  }

  fs::path programData_;
};

TEST_F(RefreshWhileHeldTest, ReadsTheStoresAndTheLiveProgressWhileTheRunHoldsThem) {
  auto& files = platform::Env::Current().Files();
  Storage::SaveJobs(JobList{{Job(kJobA, "Muhasebe"), Job(kJobB, "Belgeler")}});
  JobStatus status;
  status.JobId = kJobB;
  status.LastAttemptUtc = platform::Env::Current().Time().UtcNow();
  status.Result = kResultSuccess;
  Storage::SaveStatuses(StatusList{{status}});
  ProgressInfo live;
  live.JobId = kJobA;
  live.UpdatedUtc = platform::Env::Current().Time().UtcNow();
  live.Phase = kPhaseScanning;
  live.Scanned = 7;
  ProgressStore::Write(live);

  // What a run keeps open while it writes: each file under the writer's
  // exclusive lock, plus a replacement of the store half written.
  std::vector<std::unique_ptr<platform::WritableFile>> held;
  for (const std::string& path : {Paths::Jobs(), Paths::Statuses(), ProgressStore::FilePath(kJobA)}) {
    held.push_back(files.OpenAppend(path));
  }
  held.push_back(files.CreateNew(Paths::Statuses() + ".tmp"));
  held.back()->Write("<?xml", 5);

  auto refresh = std::async(std::launch::async, [] { return MainForm::Refresh(false); });
  ASSERT_EQ(refresh.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the refresh waits for the running job's files";
  MainForm::Refreshed r = refresh.get();
  ASSERT_EQ(r.rows.size(), 2u) << r.statusLine;
  EXPECT_EQ(r.rows[0].result, "Kaynak taranıyor");
  EXPECT_EQ(r.rows[0].progress, "Taranan: 7 | Hata: 0");
  EXPECT_EQ(r.rows[1].result, "Başarılı");
}

}  // namespace
}  // namespace zeva
