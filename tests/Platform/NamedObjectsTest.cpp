#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "ChildProcess.h"
#include "Common/Text.h"
#include "Platform/linux/LinuxNamedObjects.h"
#include "Platform/linux/ObjectFolders.h"
#include "TempFolder.h"

namespace zeva::platform::linux_impl {
namespace {

using testing::ChildProcess;
using testing::TempFolder;
using WaitResult = NamedMutex::WaitResult;

constexpr int kGenerousMs = 10'000;  // only bounds a wait that must succeed

class NamedObjectsTest : public ::testing::Test {
 protected:
  std::string MachineFolder() const { return temp_.Host("locks"); }
  std::string SessionFolder() const { return MachineFolder() + "/" + SessionFolderName(); }

  TempFolder temp_;
  LinuxNamedObjects objects_{temp_.Host("locks")};
};

// The child takes `name` at once and reports 'H', or 'E' when it existed.
int HoldMutexUntilTold(const std::string& machineFolder, const std::string& name, int in, int out,
                       const std::function<void(NamedMutex&)>& end) {
  LinuxNamedObjects objects(machineFolder);
  bool existed = false;
  auto mutex = objects.CreateOwnedMutex(name, existed);
  ChildProcess::WriteByte(out, mutex ? 'H' : 'E');
  if (!mutex) return 1;
  ChildProcess::ReadByte(in);
  end(*mutex);
  return 0;
}

TEST_F(NamedObjectsTest, MutexHeldByAnotherProcessIsSeenAndWaitedForInVain) {
  const std::string name = "Global\\ZevaBilgisayarYedekleme_Status";
  ChildProcess owner([&](int in, int out) {
    return HoldMutexUntilTold(MachineFolder(), name, in, out, [](NamedMutex&) {});
  });
  ASSERT_EQ(owner.Receive(), 'H');

  auto mutex = objects_.OpenMutex(name);
  EXPECT_EQ(mutex->Wait(0), WaitResult::kTimeout);
  EXPECT_EQ(mutex->Wait(100), WaitResult::kTimeout);
  bool existed = false;
  EXPECT_EQ(objects_.CreateOwnedMutex(name, existed), nullptr);
  EXPECT_TRUE(existed);
  EXPECT_TRUE(objects_.MutexExists(name));

  owner.Send('x');
  EXPECT_EQ(owner.WaitExitCode(), 0);
  EXPECT_FALSE(objects_.MutexExists(name));
  EXPECT_EQ(mutex->Wait(kGenerousMs), WaitResult::kAcquired);
}

TEST_F(NamedObjectsTest, WaitTellsAnOrderlyReleaseFromAnOwnerThatDied) {
  struct Case {
    const char* how;
    std::function<void(NamedMutex&)> end;  // run in the owner once told
    bool killFromOutside;
    WaitResult expected;
  } cases[] = {
      {"released", [](NamedMutex& m) { m.Release(); }, false, WaitResult::kAcquired},
      {"handle closed", [](NamedMutex&) {}, false, WaitResult::kAcquired},
      {"ended holding it", [](NamedMutex&) { ::_exit(0); }, false, WaitResult::kAbandoned},
      {"killed", nullptr, true, WaitResult::kAbandoned},
  };
  int round = 0;
  for (const auto& c : cases) {
    std::string name = "Global\\ZevaEnterprise_" + std::to_string(++round);
    ChildProcess owner(
        [&](int in, int out) { return HoldMutexUntilTold(MachineFolder(), name, in, out, c.end); });
    ASSERT_EQ(owner.Receive(), 'H') << c.how;
    if (c.killFromOutside) {
      owner.Kill(SIGKILL);
    } else {
      owner.Send('x');
    }
    owner.Wait();

    auto mutex = objects_.OpenMutex(name);
    EXPECT_EQ(mutex->Wait(kGenerousMs), c.expected) << c.how;
    mutex->Release();
    // Whoever takes it after an orderly release finds nothing abandoned.
    EXPECT_EQ(objects_.OpenMutex(name)->Wait(0), WaitResult::kAcquired) << c.how;
  }
}

TEST_F(NamedObjectsTest, SecondCreatorInAnotherProcessLearnsThatItExisted) {
  const std::string name = "Local\\ZevaBilgisayarYedeklemeTrayTek";
  bool existed = true;
  auto mine = objects_.CreateOwnedMutex(name, existed);
  ASSERT_NE(mine, nullptr);
  EXPECT_FALSE(existed);

  ChildProcess second([&](int in, int out) {
    return HoldMutexUntilTold(MachineFolder(), name, in, out, [](NamedMutex&) {});
  });
  EXPECT_EQ(second.Receive(), 'E');
  EXPECT_EQ(second.WaitExitCode(), 1);

  mine.reset();
  ChildProcess third([&](int in, int out) {
    return HoldMutexUntilTold(MachineFolder(), name, in, out, [](NamedMutex&) {});
  });
  EXPECT_EQ(third.Receive(), 'H');
  third.Send('x');
  EXPECT_EQ(third.WaitExitCode(), 0);
}

TEST_F(NamedObjectsTest, WaitingAgainOnAHeldHandleNeedsAsManyReleases) {
  const std::string name = "Local\\ZevaBilgisayarYedeklemeGuiTek";
  auto mine = objects_.OpenMutex(name);
  auto other = objects_.OpenMutex(name);
  ASSERT_EQ(mine->Wait(0), WaitResult::kAcquired);
  ASSERT_EQ(mine->Wait(0), WaitResult::kAcquired);
  mine->Release();
  EXPECT_EQ(other->Wait(0), WaitResult::kTimeout);
  mine->Release();
  mine->Release();  // not held any more: nothing happens
  EXPECT_EQ(other->Wait(0), WaitResult::kAcquired);
}

TEST_F(NamedObjectsTest, ProbingAMutexNeverCreatesOrTakesIt) {
  EXPECT_FALSE(objects_.MutexExists("Local\\ZevaBilgisayarYedeklemeTrayTek"));
  struct stat st {};
  EXPECT_NE(::stat((SessionFolder() + "/ZevaBilgisayarYedeklemeTrayTek").c_str(), &st), 0);

  auto mutex = objects_.OpenMutex("Local\\ZevaBilgisayarYedeklemeTrayTek");
  EXPECT_FALSE(objects_.MutexExists("Local\\ZevaBilgisayarYedeklemeTrayTek"));
  EXPECT_EQ(mutex->Wait(0), WaitResult::kAcquired);
  EXPECT_TRUE(objects_.MutexExists("Local\\ZevaBilgisayarYedeklemeTrayTek"));
}

TEST_F(NamedObjectsTest, SignalsFromAnotherProcessAreTakenOnce) {
  const std::string name = "Local\\ZevaBilgisayarYedeklemeGuiGoster";
  auto listener = objects_.CreateEvent(name);
  EXPECT_FALSE(listener->TryTake());

  ChildProcess tray([&](int, int) {
    LinuxNamedObjects objects(MachineFolder());
    return objects.SetEvent(name) && objects.SetEvent(name) ? 0 : 1;
  });
  EXPECT_EQ(tray.WaitExitCode(), 0);
  EXPECT_TRUE(listener->TryTake());
  EXPECT_FALSE(listener->TryTake());

  EXPECT_TRUE(objects_.SetEvent(name));
  EXPECT_TRUE(listener->TryTake());
}

TEST_F(NamedObjectsTest, SettingAnEventNobodyListensToFails) {
  const std::string name = "Local\\ZevaBilgisayarYedeklemeGuiGoster";
  EXPECT_FALSE(objects_.SetEvent(name));  // never created
  objects_.CreateEvent(name).reset();
  EXPECT_FALSE(objects_.SetEvent(name));  // its listener is gone
  objects_.OpenMutex("Local\\BirKilit");
  EXPECT_FALSE(objects_.SetEvent("Local\\BirKilit"));  // not an event
}

TEST_F(NamedObjectsTest, ObjectsLiveInSharedFoldersThatEveryLocalUserMayUse) {
  mode_t previous = ::umask(077);
  auto listener = objects_.CreateEvent("Local\\ZevaBilgisayarYedeklemeGuiGoster");
  auto mutex = objects_.OpenMutex("Global\\ZevaBilgisayarYedekleme_Status");
  ::umask(previous);

  struct Expected {
    std::string path;
    mode_t type, mode;
  } expected[] = {
      {MachineFolder(), S_IFDIR, 01777},
      {SessionFolder(), S_IFDIR, 01777},
      {SessionFolder() + "/ZevaBilgisayarYedeklemeGuiGoster", S_IFIFO, 0666},
      {MachineFolder() + "/ZevaBilgisayarYedekleme_Status", S_IFREG, 0},
  };
  for (const auto& e : expected) {
    struct stat st {};
    ASSERT_EQ(::lstat(e.path.c_str(), &st), 0) << e.path;
    EXPECT_EQ(st.st_mode & S_IFMT, e.type) << e.path;
    if (e.mode != 0) {
      EXPECT_EQ(st.st_mode & 07777, e.mode) << e.path;
    }
  }
}

TEST_F(NamedObjectsTest, NamesThatAreNoPlainFileNameAreRefused) {
  for (const char* name : {"Global\\", "Local\\..", "Global\\a/b", "Local\\a\\b", ""}) {
    try {
      objects_.OpenMutex(name);
      ADD_FAILURE() << name;
    } catch (const ZevaError& e) {
      EXPECT_EQ(e.code(), winerr::kInvalidName) << name;
    }
  }
}

TEST(MachineNamedObjects, GlobalMutexOfTheMachineIsALockFileOfTheMachineFolder) {
  LinuxNamedObjects objects;
  std::string leaf = "ZevaTest_" + NewGuid();
  bool existed = true;
  auto mutex = objects.CreateOwnedMutex("Global\\" + leaf, existed);
  ASSERT_NE(mutex, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(objects.MutexExists("Global\\" + leaf));
  struct stat st {};
  bool inRunLock = ::stat(("/run/lock/ZevaBilgisayarYedekleme/" + leaf).c_str(), &st) == 0;
  mutex.reset();
  std::remove(("/run/lock/ZevaBilgisayarYedekleme/" + leaf).c_str());
  EXPECT_TRUE(inRunLock || ::access("/run/lock", W_OK) != 0);
}

}  // namespace
}  // namespace zeva::platform::linux_impl
