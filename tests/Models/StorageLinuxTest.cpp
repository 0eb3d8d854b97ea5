// The stores on the real Linux platform, in a temporary ProgramData.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Models/Log.h"
#include "Models/Paths.h"
#include "Models/Storage.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;

class StorageLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zeva-models-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    programData_ = pattern;
    const char* old = getenv("ProgramData");
    if (old) oldProgramData_ = old;
    setenv("ProgramData", programData_.c_str(), 1);
  }
  void TearDown() override {
    if (oldProgramData_)
      setenv("ProgramData", oldProgramData_->c_str(), 1);
    else
      unsetenv("ProgramData");
    std::error_code ignored;
    fs::remove_all(programData_, ignored);
  }
  fs::path Root() const { return programData_ / "ZevaBilgisayarYedekleme"; }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path programData_;
  std::optional<std::string> oldProgramData_;
};

TEST_F(StorageLinuxTest, SavesReplaceTheStoreKeepingPreviousAndItsMode) {
  JobList first{{BackupJob()}}, second{{BackupJob(), BackupJob()}};
  Storage::SaveJobs(first);
  ASSERT_EQ(chmod((Root() / "jobs.xml").c_str(), 0600), 0);
  Storage::SaveJobs(second);

  EXPECT_EQ(Read(Root() / "jobs.xml"), Storage::FormatJobs(second));
  EXPECT_EQ(Read(Root() / "jobs.xml.previous"), Storage::FormatJobs(first));
  EXPECT_EQ(fs::status(Root() / "jobs.xml").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  for (const auto& entry : fs::directory_iterator(Root()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  EXPECT_EQ(Storage::LoadJobs().Items.at(1).Id, second.Items[1].Id);
  EXPECT_TRUE(fs::is_directory(Root() / "Logs"));
  EXPECT_TRUE(fs::is_directory(Root() / "Requests"));
}

TEST_F(StorageLinuxTest, LogLinesLandInTheDailyFile) {
  Log::Write(std::nullopt, "bir\r\niki");
  std::vector<fs::path> logs;
  for (const auto& entry : fs::directory_iterator(Root() / "Logs")) logs.push_back(entry.path());
  ASSERT_EQ(logs.size(), 1u);
  const std::string content = Read(logs[0]);
  EXPECT_EQ(content.substr(19), " [system] bir  iki\r\n");
  EXPECT_EQ(logs[0].filename().string(), content.substr(0, 10) + ".log");
}

}  // namespace
}  // namespace zeva
