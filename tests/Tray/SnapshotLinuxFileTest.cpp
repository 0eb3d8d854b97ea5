// Publish and Read on the real Linux file layer, in a temp ProgramData.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "Tray/TrayTestData.h"

namespace zeva {
namespace {

using traytest::Status;
using traytest::Utc;
namespace Tray = TrayPublicStatus;
namespace fs = std::filesystem;

class SnapshotLinuxFile : public ::testing::Test {
 protected:
  SnapshotLinuxFile() {
    std::string pattern = (fs::temp_directory_path() / "zeva-tray-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    programData = pattern;
    ::setenv("ProgramData", programData.c_str(), 1);
  }
  ~SnapshotLinuxFile() override {
    ::unsetenv("ProgramData");
    fs::remove_all(programData);
  }

  fs::path programData;
};

TEST_F(SnapshotLinuxFile, PublishesBesideTheDataFolderAndReadsBack) {
  const fs::path folder = programData / "ZevaBilgisayarYedeklemeTrayStatusV2";
  EXPECT_FALSE(Tray::Read());  // no folder

  StatusList statuses{{Status("job", Utc(2026, 8, 1, 2, 0), kMinTime, kResultPartial, 1, 2, 3)}};
  Tray::Publish(statuses);
  statuses.Items[0].LastAttemptUtc = Utc(2026, 8, 2, 2, 0);
  Tray::Publish(statuses);

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  EXPECT_EQ(std::vector<std::string>{"status.xml"}, names);

  const auto snapshot = Tray::Read();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(2u, snapshot->History.size());
  EXPECT_EQ("job", snapshot->LastJobKey);

  fs::remove(folder / "status.xml");
  EXPECT_FALSE(Tray::Read());  // folder without file
}

// The service runs under UMask=0077; every local user's tray must still read
// the snapshot, also one that an earlier version left readable by root only.
TEST_F(SnapshotLinuxFile, EveryLocalUserMayReadTheSnapshotWhateverTheWritersUmask) {
  const fs::path folder = programData / "ZevaBilgisayarYedeklemeTrayStatusV2";
  StatusList statuses{{Status("job", Utc(2026, 8, 1, 2, 0), kMinTime, kResultPartial, 1, 2, 3)}};
  for (mode_t mask : {mode_t{077}, mode_t{022}, mode_t{077}}) {
    statuses.Items[0].LastAttemptUtc += kTicksPerMinute;  // a new run each time
    const mode_t previous = ::umask(mask);
    Tray::Publish(statuses);
    ::umask(previous);
    struct stat folderStat {}, fileStat {};
    ASSERT_EQ(::stat(folder.c_str(), &folderStat), 0);
    ASSERT_EQ(::stat((folder / "status.xml").c_str(), &fileStat), 0);
    EXPECT_EQ(folderStat.st_mode & 07777, 0755u) << "umask " << std::oct << mask;
    EXPECT_EQ(fileStat.st_mode & 07777, 0644u) << "umask " << std::oct << mask;
    // An earlier version's root-only snapshot and folder are opened up by the next run.
    ASSERT_EQ(::chmod((folder / "status.xml").c_str(), 0600), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  }
}

}  // namespace
}  // namespace zeva
