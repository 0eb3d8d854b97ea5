// Snapshots of a job's source volume through a scripted provider: the
// refusals in their order, the re-rooted source path, and that nothing is
// left on the volume.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Progress/ProgressTestEnv.h"
#include "VssSnapshot/VssSnapshot.h"

namespace zeva {
namespace {

using Calls = std::vector<std::string>;

constexpr const char* kUncMessage =
    "VSS yalnızca bu Windows bilgisayarındaki yerel disklerde kullanılabilir. NAS/UNC için "
    "kaynak cihaz snapshot'u gerekir.";
constexpr const char* kDriveMessage = "VSS için yerel Windows disk harfi gerekiyor.";
constexpr const char* kNtfsMessage = "Bu VSS uygulaması yalnızca yerel NTFS birimlerini destekler.";
// The same device path the scripted provider returns by default.
constexpr const char* kDevice = R"(\\?\GLOBALROOT\Device\HarddiskVolumeShadowCopy7)";

class VssSnapshotTest : public ::testing::Test {
 protected:
  // A success comes back as a ZevaError reading "no error", so the message comparison fails.
  ZevaError CreateError(const std::string& path) {
    try {
      VssSnapshot::Create(path);
    } catch (const ZevaError& e) {
      return e;
    }
    return ZevaError("no error");
  }

  progresstest::TestEnv env;
  platform::Env::Scope scope{env};
  progresstest::ScriptedSnapshots& provider = env.snapshotsDouble;
};

TEST_F(VssSnapshotTest, RefusalsComeInOrderAndTakeNoSnapshot) {
  struct Case {
    const char* path;
    bool supported;
    const char* message;
    Calls calls;
  };
  const Case cases[] = {
      {"", true, kUncMessage, {}},
      {" \t ", true, kUncMessage, {}},
      {R"(\\nas\yedek\veri)", false, kUncMessage, {}},
      {R"(\\?\D:\Veri)", true, kUncMessage, {}},
      {"Veriler", false, kDriveMessage, {}},
      {"D:Veriler", true, kDriveMessage, {}},
      {"/srv/veri", true, kDriveMessage, {}},
      {R"(D:\Veri)", false, kNtfsMessage, {R"(Supports D:\)"}},
      {R"(E:\)", false, kNtfsMessage, {R"(Supports E:\)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Cleared for each case, so each one compares only its own calls.
    provider.calls.clear();
    provider.supported = c.supported;
    EXPECT_STREQ(c.message, CreateError(c.path).what());
    EXPECT_EQ(c.calls, provider.calls);
  }
}

TEST_F(VssSnapshotTest, SourcePathIsTheFullPathReRootedOnTheDevice) {
  struct Case {
    const char* path;
    const char* device;
    const char* volume;
    std::string sourcePath;
  };
  const std::string device = kDevice;
  // The expected paths show slashes turned into backslashes and the drive letter's case kept in
  // the volume root. Trailing separators go, "." and ".." are resolved, doubled separators
  // collapse, and trailing backslashes of the device path are trimmed before joining. A bare root
  // gives the device plus one backslash.
  const Case cases[] = {
      {R"(D:\)", kDevice, R"(D:\)", device + "\\"},
      {"D:/", kDevice, R"(D:\)", device + "\\"},
      {R"(D:\Veriler\Muhasebe)", kDevice, R"(D:\)", device + R"(\Veriler\Muhasebe)"},
      {"d:/Veriler/Alt/", kDevice, R"(d:\)", device + R"(\Veriler\Alt)"},
      {R"(D:\Veriler\..\Diğer\.\\x)", kDevice, R"(D:\)", device + R"(\Diğer\x)"},
      {R"(D:\Veriler)", R"(\\?\GLOBALROOT\Device\HarddiskVolumeShadowCopy7\\)", R"(D:\)",
       device + R"(\Veriler)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    provider.calls.clear();
    provider.devicePath = c.device;
    // The snapshot is destroyed at the end of each iteration.
    VssSnapshot snapshot = VssSnapshot::Create(c.path);
    EXPECT_EQ(c.sourcePath, snapshot.SourcePath());
    EXPECT_EQ((Calls{std::string("Supports ") + c.volume, std::string("Create ") + c.volume}),
              provider.calls);
  }
  EXPECT_TRUE(provider.live.empty());  // each one deleted when it went out of scope
}

TEST_F(VssSnapshotTest, ProviderFailurePassesOnUnchanged) {
  // Both the message and the code must arrive unchanged.
  provider.createError = ZevaError("Erişim engellendi.", winerr::kAccessDenied);
  const ZevaError error = CreateError(R"(D:\Veri)");
  EXPECT_STREQ("Erişim engellendi.", error.what());
  EXPECT_EQ(winerr::kAccessDenied, error.code());
  EXPECT_TRUE(provider.live.empty());
}

// With no device path, Create deletes the snapshot it just took before throwing, so nothing stays
// on the volume.
TEST_F(VssSnapshotTest, MissingDevicePathDeletesTheSnapshotFirst) {
  provider.devicePath.clear();
  EXPECT_STREQ("VSS DeviceObject bulunamadı.", CreateError(R"(D:\Veri)").what());
  EXPECT_EQ((Calls{R"(Supports D:\)", R"(Create D:\)", "Delete snap1"}), provider.calls);
  EXPECT_TRUE(provider.live.empty());

  // A failing delete during that cleanup does not replace the first error.
  provider.deleteError = ZevaError("Birim meşgul.");  // the first error is what the run sees
  EXPECT_STREQ("VSS DeviceObject bulunamadı.", CreateError(R"(D:\Veri)").what());
}

TEST_F(VssSnapshotTest, DisposeDeletesOnceHoweverOftenCalled) {
  {
    VssSnapshot first = VssSnapshot::Create(R"(D:\Veri)");
    // The moved-from object deletes nothing when it is destroyed, so the call list holds a single
    // Delete.
    VssSnapshot moved(std::move(first));
    EXPECT_EQ(1u, provider.live.size());
    moved.Dispose();
    EXPECT_TRUE(provider.live.empty());
    moved.Dispose();
  }
  EXPECT_EQ((Calls{R"(Supports D:\)", R"(Create D:\)", "Delete snap1"}), provider.calls);
}

// Dispose swallows the delete failure and writes one log line. The second Dispose neither retries
// nor logs again.
TEST_F(VssSnapshotTest, FailedDeleteIsLoggedUnderSystemAndNotRepeated) {
  VssSnapshot snapshot = VssSnapshot::Create(R"(D:\Veri)");
  provider.deleteError = ZevaError("Gölge kopya silinemedi.", winerr::kAccessDenied);
  EXPECT_NO_THROW(snapshot.Dispose());
  EXPECT_NO_THROW(snapshot.Dispose());
  const std::string log = env.LogText();
  EXPECT_EQ(1, progresstest::CountOf(log, "[system] VSS TEMİZLEME HATASI: Gölge kopya silinemedi.\r\n"));
  // Only one line ending in the whole log, so nothing else was logged.
  EXPECT_EQ(1, progresstest::CountOf(log, "\r\n"));
  EXPECT_EQ(1, std::count(provider.calls.begin(), provider.calls.end(), "Delete snap1"));
}

}  // namespace
}  // namespace zeva
