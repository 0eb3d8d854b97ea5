// The btrfs snapshot provider on a real, loop-mounted btrfs volume mapped as
// drive S:, and the product's snapshot and copy run on top of it.

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BackupEngine/BackupEngine.h"
#include "BackupService/BackupWindowsService.h"
#include "BtrfsVolume.h"
#include "Common/Error.h"
#include "EnterpriseBackup/EnterpriseBackup.h"
#include "Models/Paths.h"
#include "Platform/HostFiles.h"
#include "Platform/Platform.h"
#include "Platform/ScratchMount.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LinuxSnapshots.h"
#include "VssSnapshot/VssSnapshot.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using platform::linux_impl::DriveTable;
using platform::linux_impl::LinuxSnapshots;
using platform::linux_impl::MachineDriveTable;
using platform::linux_impl::SetDriveTableForTests;
using platform::linux_impl::ToHostPath;
using platform::testing::BtrfsVolume;
using platform::testing::ReadHost;
using platform::testing::ScratchMount;
using platform::testing::WriteHost;

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  return names;
}

// A Windows path with exactly one separator at its end.
std::string WithSeparator(const std::string& path) {
  return path.ends_with("\\") ? path : path + "\\";
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class LinuxSnapshotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!volume.skipReason().empty()) GTEST_SKIP() << volume.skipReason();
  }
  void TearDown() override {
    SetDriveTableForTests(savedDrives);
    unsetenv("ProgramData");
  }

  // A data folder outside the volume for what the product logs.
  void UseDataFolder() {
    fs::create_directories(volume.outside().Host("data"));
    ASSERT_EQ(setenv("ProgramData", volume.outside().Host("data").c_str(), 1), 0);
  }
  std::string LogText() {
    std::string log;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(ToHostPath(Paths::LogDir()), error))
      if (entry.is_regular_file()) log += ReadHost(entry.path());
    return log;
  }

  // Maps S: to `hostFolder` (and T: to `other` when given).
  void MapDrives(const std::string& hostFolder, const std::string& other = std::string()) {
    DriveTable table{{'S', hostFolder}};
    if (!other.empty()) table['T'] = other;
    SetDriveTableForTests(table);
  }

  // Entries that look like this provider's snapshots but are not: a
  // writable subvolume in the snapshot folder, a read-only snapshot
  // elsewhere, a plain folder in the snapshot folder.
  struct LookAlikes {
    std::string writable, elsewhere, plain;
  };
  LookAlikes PlantLookAlikes() {
    const std::string folder = volume.Host(".zeva-snapshots");
    LookAlikes planted{folder + "/0123456789abcdef0123456789abcdef",
                       volume.Host("baska/fedcba9876543210fedcba9876543210"),
                       folder + "/00000000000000000000000000000000"};
    BtrfsVolume::CreateSubvolume(planted.writable);
    fs::create_directory(volume.Host("baska"));
    BtrfsVolume::CreateReadOnlySnapshot(volume.root(), planted.elsewhere);
    fs::create_directory(planted.plain);
    return planted;
  }

  const DriveTable savedDrives = MachineDriveTable();
  BtrfsVolume volume;
  LinuxSnapshots provider;
};

TEST_F(LinuxSnapshotsTest, SupportsOnlyDrivesOnBtrfs) {
  ScratchMount tmpfs("tmpfs", "size=1m");
  ASSERT_TRUE(tmpfs.mounted());
  fs::create_directory(volume.Host("veri"));
  SetDriveTableForTests(
      {{'S', volume.root()}, {'V', volume.Host("veri")}, {'T', tmpfs.folder().host()}});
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
// the snapshot folder at the volume's mount point, whether the drive is the
// mount point, a plain folder inside it or a nested subvolume.
TEST_F(LinuxSnapshotsTest, CreateFreezesTheDriveAndDeleteRemovesTheSnapshot) {
  fs::create_directory(volume.Host("veri"));
  BtrfsVolume::CreateSubvolume(volume.Host("hacim"));
  for (const std::string& driveFolder :
       {volume.root(), volume.Host("veri"), volume.Host("hacim")}) {
    SCOPED_TRACE(driveFolder);
    MapDrives(driveFolder);
    const fs::path live = fs::path(driveFolder) / "alt" / "dosya.txt";
    WriteHost(live, "eski");

    const auto snapshot = provider.Create("S:\\");
    const fs::path snapshotFolder = volume.Host(".zeva-snapshots");
    EXPECT_EQ(fs::path(snapshot.id).parent_path(), snapshotFolder);
    struct stat folderInfo {};
    ASSERT_EQ(::stat(snapshotFolder.c_str(), &folderInfo), 0);
    EXPECT_EQ(folderInfo.st_mode & 0777, 0700u);
    ASSERT_TRUE(snapshot.devicePath.starts_with("\\\\?\\")) << snapshot.devicePath;

    const fs::path frozen = ToHostPath(snapshot.devicePath + "\\alt\\dosya.txt");
    EXPECT_EQ(ReadHost(frozen), "eski");
    WriteHost(live, "yeni");
    WriteHost(fs::path(driveFolder) / "alt" / "sonradan.txt", "x");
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

  // Look-alikes, and the real snapshot reached through a link or dot
  // components.
  const auto [writable, elsewhere, plain] = PlantLookAlikes();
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

// Windows form of a host path under drive C: (the root file system).
std::string Win(const std::string& hostPath) {
  return platform::linux_impl::ToWindowsPath(hostPath, {{'C', ""}});
}

// A snapshot made by another process that was then killed before it could
// delete it; returns its id.
std::string SnapshotOfAKilledProcess(const std::string& volumeRoot) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::string();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    try {
      LinuxSnapshots own;
      const std::string id = own.Create(volumeRoot).id;
      if (::write(pipeFds[1], id.data(), id.size()) != static_cast<ssize_t>(id.size())) ::_exit(3);
      ::raise(SIGKILL);
    } catch (...) {
    }
    ::_exit(2);
  }
  ::close(pipeFds[1]);
  std::string id(4096, '\0');
  const ssize_t got = ::read(pipeFds[0], id.data(), id.size());
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
  id.resize(got > 0 ? static_cast<size_t>(got) : 0);
  EXPECT_TRUE(fs::is_directory(id)) << id;
  return id;
}

// The drive C: is the root file system (not btrfs here); the btrfs volume is
// mounted in a folder of it, with a nested subvolume "hacim". A path's
// volume is the subvolume that holds it, reached through links, down to a
// missing tail; a path on another file system is its own, unsupported root.
TEST_F(LinuxSnapshotsTest, LocateFindsTheSubvolumeThatHoldsThePath) {
  SetDriveTableForTests({});
  BtrfsVolume::CreateSubvolume(volume.Host("hacim"));
  fs::create_directories(volume.Host("hacim/alt"));
  fs::create_directories(volume.Host("veri"));
  fs::create_directories(volume.outside().Host("disari"));
  fs::create_directory_symlink(volume.Host("hacim"), volume.outside().Host("bag"));
  fs::create_directories(volume.Host("veri/bagli"));
  ASSERT_EQ(::mount(volume.outside().Host("disari").c_str(), volume.Host("veri/bagli").c_str(),
                    nullptr, MS_BIND, nullptr),
            0);
  const auto ownSnapshot = provider.Create(Win(volume.root()));  // not another volume
  const std::string mnt = Win(volume.root());
  const std::string hacim = Win(volume.Host("hacim"));
  const std::string outside = Win(volume.outside().Host("disari"));

  const std::vector<std::string> none;
  const std::vector<std::string> bagli{mnt + "\\veri\\bagli"};
  struct Case {
    std::string path;
    std::string volumeRoot;
    std::string below;
    bool supported;
    std::vector<std::string> apart;
  } cases[] = {
      {mnt, mnt, "", true, {hacim, mnt + "\\veri\\bagli"}},
      {mnt + "\\veri", mnt, "veri", true, bagli},
      {mnt + "\\veri\\a.txt", mnt, "veri\\a.txt", true, none},
      {hacim, hacim, "", true, none},
      {hacim + "\\alt\\yok\\daha", hacim, "alt\\yok\\daha", true, none},
      {Win(volume.outside().Host("bag")) + "\\alt", hacim, "alt", true, none},
      {outside, outside, "", false, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto where = provider.Locate(c.path);
    EXPECT_EQ(where.volumeRoot, c.volumeRoot);
    EXPECT_EQ(where.below, c.below);
    EXPECT_EQ(where.apart, c.apart);
    EXPECT_EQ(provider.Supports(where.volumeRoot), c.supported);
  }
  provider.Delete(ownSnapshot.id);
  ::umount2(volume.Host("veri/bagli").c_str(), MNT_DETACH);
}

// The source on a btrfs volume that is mounted inside drive C: (whose root
// is on another file system): in a nested subvolume, at the mount point
// itself, and a whole drive mapped onto the volume. Each run reads the
// frozen source; a file system mounted inside the source, or a nested
// subvolume, is not part of the snapshot (it shows as an empty folder
// there) and each run logs which folders it leaves out.
TEST_F(LinuxSnapshotsTest, VssSnapshotCoversTheFileSystemThatHoldsTheSource) {
  SetDriveTableForTests({{'S', volume.root()}});
  UseDataFolder();
  BtrfsVolume::CreateSubvolume(volume.Host("hacim"));
  WriteHost(volume.Host("hacim/veri/a.txt"), "hacim eski");
  WriteHost(volume.Host("kok.txt"), "kök eski");
  // A folder of the root file system mounted inside the source.
  fs::create_directories(volume.outside().Host("disari"));
  fs::create_directories(volume.Host("hacim/veri/bagli"));
  ASSERT_EQ(::mount(volume.outside().Host("disari").c_str(),
                    volume.Host("hacim/veri/bagli").c_str(), nullptr, MS_BIND, nullptr),
            0);
  WriteHost(volume.Host("hacim/veri/bagli/gecici.txt"), "geçici");

  struct Case {
    std::string source;
    bool volumeRoot;   // the source is the root of its subvolume
    std::string file;  // below the source
    std::string live;  // host path of that file
    std::string frozen;
  } cases[] = {
      {Win(volume.Host("hacim/veri")), false, "a.txt", volume.Host("hacim/veri/a.txt"),
       "hacim eski"},
      {Win(volume.root()), true, "kok.txt", volume.Host("kok.txt"), "kök eski"},
      {"S:\\", true, "kok.txt", volume.Host("kok.txt"), "kök eski"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    WriteHost(c.live, c.frozen);
    {
      VssSnapshot snapshot = VssSnapshot::Create(c.source);
      const std::string& path = snapshot.SourcePath();
      EXPECT_EQ(c.volumeRoot, path.ends_with("\\")) << path;
      WriteHost(c.live, "yeni");
      EXPECT_EQ(ReadHost(ToHostPath(WithSeparator(path) + c.file)), c.frozen) << path;
      if (c.file == "a.txt") {
        EXPECT_TRUE(fs::is_empty(ToHostPath(WithSeparator(path) + "bagli"))) << path;
        EXPECT_EQ(ReadHost(volume.Host("hacim/veri/bagli/gecici.txt")), "geçici");
      }
      EXPECT_EQ(Entries(volume.Host(".zeva-snapshots")).size(), 1u);
    }
    EXPECT_TRUE(Entries(volume.Host(".zeva-snapshots")).empty());
  }
  ::umount2(volume.Host("hacim/veri/bagli").c_str(), MNT_DETACH);
  // Each run is told which folders of its source the snapshot leaves out.
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "VSS UYARISI: S:\\hacim\\veri\\bagli ayrı bir birim"), 3) << log;
  EXPECT_EQ(CountOf(log, "VSS UYARISI: S:\\hacim ayrı bir birim"), 2) << log;
}

// Snapshots that killed processes left behind go; one in use by a live
// process, anybody's subvolumes, and a snapshot folder that is not root's
// alone stay.
TEST_F(LinuxSnapshotsTest, RemoveLeftoversDeletesOnlySnapshotsNobodyHolds) {
  SetDriveTableForTests({});
  BtrfsVolume::CreateSubvolume(volume.Host("hacim"));
  const std::string orphan = SnapshotOfAKilledProcess(Win(volume.Host("hacim")));
  const std::string secondOrphan = SnapshotOfAKilledProcess(Win(volume.root()));
  const auto inUse = provider.Create(Win(volume.root()));
  const std::string folder = volume.Host(".zeva-snapshots");
  EXPECT_EQ(fs::path(orphan).parent_path(), folder);

  const auto [writable, elsewhere, plain] = PlantLookAlikes();

  // A second mount of the volume whose snapshot folder a user made.
  const std::string userMount = volume.outside().Host("kullanici");
  fs::create_directory(userMount);
  ASSERT_EQ(::mount(volume.Host("hacim").c_str(), userMount.c_str(), nullptr, MS_BIND, nullptr), 0);
  const std::string userFolder = userMount + "/.zeva-snapshots";
  fs::create_directory(userFolder);
  ASSERT_EQ(::chown(userFolder.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(userFolder.c_str(), 0700), 0);
  const std::string users = userFolder + "/11111111111111111111111111111111";
  BtrfsVolume::CreateReadOnlySnapshot(volume.Host("hacim"), users);

  EXPECT_EQ(provider.RemoveLeftovers(), 2);
  EXPECT_FALSE(fs::exists(orphan));
  EXPECT_FALSE(fs::exists(secondOrphan));
  for (const std::string& kept : {inUse.id, writable, elsewhere, plain, users})
    EXPECT_TRUE(fs::is_directory(kept)) << kept;
  EXPECT_EQ(provider.RemoveLeftovers(), 0);

  provider.Delete(inUse.id);
  EXPECT_FALSE(fs::exists(inUse.id));
  BtrfsVolume::DeleteSubvolume(users);
  ::umount2(userMount.c_str(), MNT_DETACH);
}

// The next snapshot and the service's start each clear away what a killed
// run left, and log it.
TEST_F(LinuxSnapshotsTest, LeftoversGoWhenTheNextSnapshotIsMadeOrTheServiceStarts) {
  SetDriveTableForTests({});
  UseDataFolder();
  WriteHost(volume.Host("veri/a.txt"), "birinci");
  const std::string folder = volume.Host(".zeva-snapshots");

  const std::string leftover = SnapshotOfAKilledProcess(Win(volume.root()));
  {
    VssSnapshot snapshot = VssSnapshot::Create(Win(volume.Host("veri")));
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(Entries(folder).size(), 1u);
  }
  EXPECT_TRUE(Entries(folder).empty());

  const std::string another = SnapshotOfAKilledProcess(Win(volume.root()));
  {
    BackupService::BackupWindowsService service(
        [](BackupService::StopEvent& event, int timeoutMs) { return event.WaitFor(timeoutMs); },
        [](const BackupJob&, const StopTest&) { return BackupResult{}; });
    service.OnStart();
    service.OnStop();
  }
  EXPECT_FALSE(fs::exists(another));
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "kalan 1 VSS anlık görüntüsü silindi."), 2) << log;
}
}  // namespace
}  // namespace zeva
