// The btrfs snapshot provider on a real, loop-mounted btrfs volume mapped as
// drive S:, and the product's snapshot and copy run on top of it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <linux/magic.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BtrfsVolume.h"
#include "Common/Error.h"
#include "EnterpriseBackup/EnterpriseBackup.h"
#include "Platform/Platform.h"
#include "Platform/HostFiles.h"
#include "Platform/ScratchMount.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LinuxSnapshots.h"
#include "VssSnapshot/VssSnapshot.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using platform::linux_impl::DriveTable;
using platform::linux_impl::LinuxSnapshots;
using platform::testing::ReadHost;
using platform::testing::WriteHost;
using platform::linux_impl::MachineDriveTable;
using platform::linux_impl::SetDriveTableForTests;
using platform::linux_impl::ToHostPath;
using platform::testing::BtrfsVolume;
using platform::testing::ScratchMount;

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  return names;
}

class LinuxSnapshotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!volume.skipReason().empty()) GTEST_SKIP() << volume.skipReason();
  }
  void TearDown() override { SetDriveTableForTests(savedDrives); }

  // Maps S: to `hostFolder` (and T: to `other` when given).
  void MapDrives(const std::string& hostFolder, const std::string& other = std::string()) {
    DriveTable table{{'S', hostFolder}};
    if (!other.empty()) table['T'] = other;
    SetDriveTableForTests(table);
  }

  const DriveTable savedDrives = MachineDriveTable();
  BtrfsVolume volume;
  LinuxSnapshots provider;
};

TEST_F(LinuxSnapshotsTest, SupportsOnlyDrivesOnBtrfs) {
  ScratchMount tmpfs("tmpfs", "size=1m");
  ASSERT_TRUE(tmpfs.mounted());
  fs::create_directory(volume.Host("veri"));
  SetDriveTableForTests({{'S', volume.root()}, {'V', volume.Host("veri")}, {'T', tmpfs.folder().host()}});
  struct statfs root {};
  ASSERT_EQ(::statfs("/", &root), 0);

  struct Case {
    const char* drive;
    bool supported;
  } cases[] = {
      {"S:\\", true},
      {"s:\\", true},
      {"V:\\", true},  // a plain folder of the volume
      {"T:\\", false},
      {"Q:\\", false},  // not mapped
      {"C:\\", root.f_type == BTRFS_SUPER_MAGIC},
  };
  for (const Case& c : cases) EXPECT_EQ(provider.Supports(c.drive), c.supported) << c.drive;

  try {
    provider.Create("T:\\");
    FAIL() << "snapshot of tmpfs";
  } catch (const ZevaError& e) {
    EXPECT_EQ(e.code(), winerr::kNotSupported) << e.what();
  }
  EXPECT_TRUE(Entries(tmpfs.folder().host()).empty());
}

// The snapshot is taken of the subvolume that holds the drive's folder, in
// that subvolume's snapshot folder, whether the drive is the mount point, a
// plain folder inside it or a nested subvolume.
TEST_F(LinuxSnapshotsTest, CreateFreezesTheDriveAndDeleteRemovesTheSnapshot) {
  fs::create_directory(volume.Host("veri"));
  BtrfsVolume::CreateSubvolume(volume.Host("hacim"));
  struct Case {
    std::string driveFolder;
    std::string subvolumeRoot;
  } cases[] = {
      {volume.root(), volume.root()},
      {volume.Host("veri"), volume.root()},
      {volume.Host("hacim"), volume.Host("hacim")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driveFolder);
    MapDrives(c.driveFolder);
    const fs::path live = fs::path(c.driveFolder) / "alt" / "dosya.txt";
    WriteHost(live, "eski");

    const auto snapshot = provider.Create("S:\\");
    const fs::path snapshotFolder = fs::path(c.subvolumeRoot) / ".zeva-snapshots";
    EXPECT_EQ(fs::path(snapshot.id).parent_path(), snapshotFolder);
    struct stat folderInfo {};
    ASSERT_EQ(::stat(snapshotFolder.c_str(), &folderInfo), 0);
    EXPECT_EQ(folderInfo.st_mode & 0777, 0700u);
    ASSERT_TRUE(snapshot.devicePath.starts_with("\\\\?\\")) << snapshot.devicePath;

    const fs::path frozen = ToHostPath(snapshot.devicePath + "\\alt\\dosya.txt");
    EXPECT_EQ(ReadHost(frozen), "eski");
    WriteHost(live, "yeni");
    WriteHost(fs::path(c.driveFolder) / "alt" / "sonradan.txt", "x");
    EXPECT_EQ(ReadHost(live), "yeni");
    EXPECT_EQ(ReadHost(frozen), "eski");
    EXPECT_FALSE(fs::exists(frozen.parent_path() / "sonradan.txt"));
    EXPECT_FALSE(std::ofstream(frozen, std::ios::app)) << "snapshot is writable";
    EXPECT_FALSE(std::ofstream(frozen.parent_path() / "yeni.txt")) << "snapshot is writable";

    provider.Delete(snapshot.id);
    EXPECT_FALSE(fs::exists(snapshot.id));
    EXPECT_TRUE(Entries(snapshotFolder).empty());
    EXPECT_EQ(ReadHost(live), "yeni");
  }
}

TEST_F(LinuxSnapshotsTest, DeleteRefusesWhatItDidNotMake) {
  MapDrives(volume.root());
  const auto mine = provider.Create("S:\\");
  const std::string name = fs::path(mine.id).filename();
  const std::string folder = volume.Host(".zeva-snapshots");

  // Look-alikes: a writable subvolume in the snapshot folder, a read-only
  // snapshot elsewhere, a plain folder, and the real snapshot reached
  // through a link or dot components.
  const std::string writable = folder + "/0123456789abcdef0123456789abcdef";
  BtrfsVolume::CreateSubvolume(writable);
  fs::create_directory(volume.Host("baska"));
  const std::string elsewhere = volume.Host("baska/fedcba9876543210fedcba9876543210");
  BtrfsVolume::CreateReadOnlySnapshot(volume.root(), elsewhere);
  const std::string plain = folder + "/00000000000000000000000000000000";
  fs::create_directory(plain);
  fs::create_directory_symlink(volume.root(), volume.Host("bag"));

  const std::string refused[] = {
      writable,
      elsewhere,
      plain,
      volume.Host("bag/.zeva-snapshots/") + name,
      volume.Host("baska/../.zeva-snapshots/") + name,
      folder + "/./" + name,
      volume.Host(".zeva-snapshots"),
      volume.root(),
      ".zeva-snapshots/" + name,
      "",
  };
  for (const std::string& id : refused) {
    SCOPED_TRACE(id);
    EXPECT_THROW(provider.Delete(id), ZevaError);
  }
  for (const std::string& kept : {writable, elsewhere, plain, mine.id})
    EXPECT_TRUE(fs::is_directory(kept)) << kept;

  provider.Delete(mine.id);
  EXPECT_FALSE(fs::exists(mine.id));
  try {
    provider.Delete(mine.id);
    FAIL() << "deleted twice";
  } catch (const ZevaError& e) {
    EXPECT_NE(e.code(), winerr::kNone) << e.what();
  }
}

TEST_F(LinuxSnapshotsTest, VssSnapshotReadsTheFrozenSourceUntilDisposed) {
  MapDrives(volume.root());
  WriteHost(volume.Host("veri/a.txt"), "birinci");
  WriteHost(volume.Host("veri/alt/b.txt"), "ikinci");

  std::string snapshotId;
  {
    VssSnapshot snapshot = VssSnapshot::Create("S:\\veri");
    const std::string& path = snapshot.SourcePath();
    ASSERT_TRUE(path.starts_with("\\\\?\\S:\\.zeva-snapshots\\")) << path;
    ASSERT_TRUE(path.ends_with("\\veri")) << path;
    const std::vector<std::string> made = Entries(volume.Host(".zeva-snapshots"));
    ASSERT_EQ(made.size(), 1u);

    WriteHost(volume.Host("veri/a.txt"), "değişti");
    fs::remove(volume.Host("veri/alt/b.txt"));
    EXPECT_EQ(ReadHost(ToHostPath(path + "\\a.txt")), "birinci");
    EXPECT_EQ(ReadHost(ToHostPath(path + "\\alt\\b.txt")), "ikinci");

    snapshot.Dispose();
    EXPECT_TRUE(Entries(volume.Host(".zeva-snapshots")).empty());
    snapshot.Dispose();
  }
  EXPECT_TRUE(Entries(volume.Host(".zeva-snapshots")).empty());
}

TEST_F(LinuxSnapshotsTest, VssSnapshotRefusesADriveThatIsNotBtrfs) {
  ScratchMount tmpfs("tmpfs", "size=1m");
  ASSERT_TRUE(tmpfs.mounted());
  MapDrives(volume.root(), tmpfs.folder().host());
  try {
    VssSnapshot::Create("T:\\veri");
    FAIL() << "snapshot of tmpfs";
  } catch (const ZevaError& e) {
    EXPECT_STREQ(e.what(), "Bu VSS uygulaması yalnızca yerel NTFS birimlerini destekler.");
  }
  EXPECT_TRUE(Entries(tmpfs.folder().host()).empty());
}

// A whole run with UseLocalVss: the live source changes once the run is
// under way (at its first stop check, after the snapshot), and the copies,
// the sample restore test and the report still see the source as it was.
TEST_F(LinuxSnapshotsTest, RunWithLocalVssCopiesTheSnapshotAndLeavesNoSnapshot) {
  MapDrives(volume.root());
  const platform::testing::TempFolder& outside = volume.outside();
  ASSERT_EQ(setenv("ProgramData", outside.Host("data").c_str(), 1), 0);
  fs::create_directories(outside.Host("data"));
  WriteHost(volume.Host("veri/a.txt"), "birinci");
  WriteHost(volume.Host("veri/alt/b.txt"), "ikinci");

  BackupJob job;
  job.Name = "Btrfs";
  job.SourcePath = "S:\\veri";
  job.TargetPath = outside.Win("hedef");
  job.UseLocalVss = true;
  job.RestoreSampleTest = true;

  bool changed = false;
  const BackupResult result = EnterpriseBackup::Run(job, [&] {
    if (!changed) {
      changed = true;
      WriteHost(volume.Host("veri/a.txt"), "değişti");
      WriteHost(volume.Host("veri/sonradan.txt"), "yeni");
    }
    return false;
  });
  unsetenv("ProgramData");

  EXPECT_TRUE(changed);
  EXPECT_EQ(result.Copied, 2);
  EXPECT_EQ(result.Errors, 0);
  EXPECT_EQ(ReadHost(outside.Host("hedef/a.txt")), "birinci");
  EXPECT_EQ(ReadHost(outside.Host("hedef/alt/b.txt")), "ikinci");
  EXPECT_FALSE(fs::exists(outside.Host("hedef/sonradan.txt")));
  EXPECT_TRUE(Entries(volume.Host(".zeva-snapshots")).empty());
}

}  // namespace
}  // namespace zeva
