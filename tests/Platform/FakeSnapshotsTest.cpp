/*
 * Tests the fake shadow-copy provider together with the fake file system, which serves each
 * snapshot's device path. Both come from one FakeEnv. A snapshot freezes a whole volume, refuses
 * writes, disappears on Delete, and can be refused or made faulty by one-shot injected failures.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ErrorCode.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva::platform::fake {
namespace {

using ::zeva::platform::testing::CodeOf;

// Makes one Read into a 64-byte buffer and trims to the count returned, so it suits only files of
// at most 64 bytes.
std::string ReadWhole(FileSystem& fs, const std::string& path) {
  auto file = fs.OpenRead(path);
  std::string data(64, '\0');
  data.resize(file->Read(data.data(), data.size()));
  return data;
}

class FakeSnapshotsTest : public ::testing::Test {
 protected:
  FakeSnapshotsTest() {
    fs.AddDrive("D:");
    fs.PutFile("D:\\Veri\\defter.xlsx", "eski");
  }
  FakeEnv env;
  FakeFileSystem& fs = env.files;
  FakeSnapshots& snapshots = env.snapshots;
};

TEST_F(FakeSnapshotsTest, SnapshotShowsTheVolumeFrozenAndReadOnly) {
  fs.HoldExclusive("D:\\Veri\\defter.xlsx");  // open in another program
  // A file held exclusively elsewhere does not stop the snapshot.
  SnapshotProvider::Snapshot shot = env.Snapshots().Create("D:\\");
  EXPECT_EQ(shot.devicePath, "\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy1");
  fs.ReleaseExclusive("D:\\Veri\\defter.xlsx");
  fs.PutFile("D:\\Veri\\defter.xlsx", "yeni içerik");
  fs.PutFile("D:\\Veri\\sonra.txt", "sonra");

  const std::string frozen = shot.devicePath + "\\Veri\\defter.xlsx";
  // The snapshot keeps "eski" for OpenRead and ReadAll alike, while the live file has the new
  // content.
  EXPECT_EQ(ReadWhole(fs, frozen), "eski");
  EXPECT_EQ(fs.ReadAll(frozen), "eski");
  EXPECT_EQ(fs.ReadAll("D:\\Veri\\defter.xlsx"), "yeni içerik");
  // Lowercase "veri" still finds the folder, and sonra.txt, written after the snapshot, is absent.
  std::vector<DirEntry> listed = fs.List(shot.devicePath + "\\veri");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "defter.xlsx");
  EXPECT_TRUE(fs.Stat(shot.devicePath + "\\").isDirectory);
  EXPECT_EQ(CodeOf([&] { fs.OpenRead(shot.devicePath + "\\Veri\\sonra.txt"); }),
            winerr::kFileNotFound);

  struct Case {
    const char* what;
    std::function<void()> operation;
  } writes[] = {
      {"create", [&] { fs.CreateNew(shot.devicePath + "\\Veri\\x"); }},
      {"append", [&] { fs.OpenAppend(frozen); }},
      {"delete", [&] { fs.Delete(frozen); }},
      {"rename", [&] { fs.Rename(frozen, "D:\\Veri\\x"); }},
      {"time", [&] { fs.SetLastWriteTime(frozen, 1); }},
      {"folder", [&] { fs.CreateDirectories(shot.devicePath + "\\Yeni"); }},
  };
  for (const auto& w : writes) EXPECT_EQ(CodeOf(w.operation), winerr::kAccessDenied) << w.what;
  // Snapshot contents are not stored as entries: only live C: and D: paths exist, and the refused
  // writes added none.
  for (const auto& entry : fs.Entries())
    EXPECT_EQ(entry.path.rfind("D:\\", 0) == 0 || entry.path.rfind("C:\\", 0) == 0, true)
        << entry.path;

  ASSERT_EQ(snapshots.Live().size(), 1u);
  snapshots.Delete(shot.id);
  EXPECT_TRUE(snapshots.Live().empty());
  // After Delete the device path no longer resolves.
  EXPECT_EQ(CodeOf([&] { fs.ReadAll(frozen); }), winerr::kPathNotFound);
}

TEST_F(FakeSnapshotsTest, SupportAndInjectedFailuresLeaveTheExpectedSnapshots) {
  fs.AddShare("\\\\nas\\yedek");
  fs.AddDrive("E:");
  snapshots.SetSupported("E:", false);
  // C: needs no setup and drive letters match in any case; shares, relative paths and volumes set
  // unsupported are refused.
  EXPECT_TRUE(snapshots.Supports("C:\\"));
  EXPECT_TRUE(snapshots.Supports("d:\\"));
  EXPECT_FALSE(snapshots.Supports("E:\\"));
  EXPECT_FALSE(snapshots.Supports("\\\\nas\\yedek"));
  EXPECT_FALSE(snapshots.Supports("göreli"));

  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* volume;
    int createCode;
    size_t liveAfterCreate;
  } cases[] = {
      {"unsupported volume", [] {}, "E:\\", winerr::kNotSupported, 0},
      {"missing drive", [] {}, "Q:\\", winerr::kPathNotFound, 0},
      {"create refused", [&] { snapshots.FailCreate(winerr::kAccessDenied); }, "D:\\",
       winerr::kAccessDenied, 0},
      {"made without a device path", [&] { snapshots.LoseDevicePathNext(); }, "D:\\", winerr::kNone,
       1},
  };
  // The cases run in order on one fixture, and each injected failure is used up by the Create
  // after it. The successful case deletes its snapshot so the live count is 0 again.
  for (const auto& c : cases) {
    c.arrange();
    SnapshotProvider::Snapshot shot;
    EXPECT_EQ(CodeOf([&] { shot = snapshots.Create(c.volume); }), c.createCode) << c.what;
    EXPECT_EQ(snapshots.Live().size(), c.liveAfterCreate) << c.what;
    if (c.createCode == winerr::kNone) {
      EXPECT_EQ(shot.devicePath, "") << c.what;
      snapshots.Delete(shot.id);
    }
  }

  auto first = snapshots.Create("D:\\");
  auto second = snapshots.Create("D:\\Veri");  // the whole volume either way
  EXPECT_NE(first.devicePath, second.devicePath);
  // A snapshot made from a subfolder still exposes paths from the volume root.
  EXPECT_EQ(fs.ReadAll(second.devicePath + "\\Veri\\defter.xlsx"), "eski");
  snapshots.FailDelete(winerr::kAccessDenied);
  // The refused delete leaves the snapshot live; the retry succeeds.
  EXPECT_EQ(CodeOf([&] { snapshots.Delete(first.id); }), winerr::kAccessDenied);
  EXPECT_EQ(snapshots.Live().size(), 2u);
  snapshots.Delete(first.id);
  snapshots.Delete(second.id);
  EXPECT_EQ(CodeOf([&] { snapshots.Delete(second.id); }), winerr::kInvalidParameter);
  EXPECT_TRUE(snapshots.Live().empty());
  // Four creates in the cases plus two here: failed creates count too.
  EXPECT_EQ(snapshots.CreateCalls(), 6);
}

}  // namespace
}  // namespace zeva::platform::fake
