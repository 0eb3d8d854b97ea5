/*
 * Tests LinuxNamedObjects, which gives Windows-style named mutexes and events as files under a
 * base folder. "Global\" names go in a machine folder, and "Local\" names go in a session folder
 * named after SessionFolderName. Mutexes are regular 0600 files and events are 0666 FIFOs.
 * Cross-process cases run HoldMutexUntilTold in a ChildProcess, with one-byte replies fixing the
 * order of steps. The tests cover timeouts, abandoned mutexes, nested holds, probing, event
 * signals, file modes under any umask, and refusal of folders another user owns or may write.
 * Tests that need root skip without it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>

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

// temp_ is declared before objects_, so the base folder exists when objects_ is built on it. The
// path helpers give where the folders are expected to appear.
class NamedObjectsTest : public ::testing::Test {
 protected:
  std::string Base() const { return temp_.host(); }
  std::string MachineFolder() const { return temp_.Host("ZevaBilgisayarYedekleme"); }
  std::string SessionFolder() const {
    return temp_.Host("ZevaBilgisayarYedekleme-" + SessionFolderName());
  }

  TempFolder temp_;
  LinuxNamedObjects objects_{temp_.host()};
};

// The child takes `name` at once and reports 'H', or 'E' when it existed.
int HoldMutexUntilTold(const std::string& machineFolder, const std::string& name, int in, int out,
                       const std::function<void(NamedMutex&)>& end) {
  // The child builds its own LinuxNamedObjects on the same base, so it shares nothing in memory
  // with the parent. It returns 1 when the mutex already existed.
  LinuxNamedObjects objects(machineFolder);
  bool existed = false;
  auto mutex = objects.CreateOwnedMutex(name, existed);
  ChildProcess::WriteByte(out, mutex ? 'H' : 'E');
  if (!mutex) return 1;
  // The byte's value is ignored: it only says "go on". After `end`, returning drops the mutex
  // handle.
  ChildProcess::ReadByte(in);
  end(*mutex);
  return 0;
}

// While the child holds the mutex, waits of 0 and 100 ms both time out. CreateOwnedMutex returns
// null and sets `existed`. Once the child has exited, nothing holds it and a wait succeeds.
TEST_F(NamedObjectsTest, MutexHeldByAnotherProcessIsSeenAndWaitedForInVain) {
  const std::string name = "Global\\ZevaBilgisayarYedekleme_Status";
  ChildProcess owner([&](int in, int out) {
    return HoldMutexUntilTold(Base(), name, in, out, [](NamedMutex&) {});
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

// The owner lets go in four ways: Release, returning so the handle is destroyed, _exit while
// holding it, or being killed. Only the last two must make the next wait report kAbandoned.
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
    // A fresh name in each round keeps one case from seeing the state of another.
    std::string name = "Global\\ZevaEnterprise_" + std::to_string(++round);
    ChildProcess owner(
        [&](int in, int out) { return HoldMutexUntilTold(Base(), name, in, out, c.end); });
    ASSERT_EQ(owner.Receive(), 'H') << c.how;
    if (c.killFromOutside) {
      owner.Kill(SIGKILL);
    } else {
      owner.Send('x');
    }
    // Waiting for the child to end first means the release, or the death, has fully happened
    // before this process opens the mutex.
    owner.Wait();

    auto mutex = objects_.OpenMutex(name);
    EXPECT_EQ(mutex->Wait(kGenerousMs), c.expected) << c.how;
    // Releasing even an abandoned acquisition counts as an orderly release for whoever comes next.
    mutex->Release();
    // Whoever takes it after an orderly release finds nothing abandoned.
    EXPECT_EQ(objects_.OpenMutex(name)->Wait(0), WaitResult::kAcquired) << c.how;
  }
}

// `existed` starts true to show that CreateOwnedMutex sets it to false for a new mutex. The second
// process gets 'E' and exit code 1. Once `mine` is reset, a third process can create and hold the
// mutex.
TEST_F(NamedObjectsTest, SecondCreatorInAnotherProcessLearnsThatItExisted) {
  const std::string name = "Local\\ZevaBilgisayarYedeklemeTrayTek";
  bool existed = true;
  auto mine = objects_.CreateOwnedMutex(name, existed);
  ASSERT_NE(mine, nullptr);
  EXPECT_FALSE(existed);

  ChildProcess second([&](int in, int out) {
    return HoldMutexUntilTold(Base(), name, in, out, [](NamedMutex&) {});
  });
  EXPECT_EQ(second.Receive(), 'E');
  EXPECT_EQ(second.WaitExitCode(), 1);

  mine.reset();
  ChildProcess third([&](int in, int out) {
    return HoldMutexUntilTold(Base(), name, in, out, [](NamedMutex&) {});
  });
  EXPECT_EQ(third.Receive(), 'H');
  third.Send('x');
  EXPECT_EQ(third.WaitExitCode(), 0);
}

// Waits on the same handle nest. After two acquisitions, one Release still leaves the other handle
// timing out, and only the second Release frees it.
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

// MutexExists reports a held mutex, not an opened one. Probing creates no file in the session
// folder, and even after OpenMutex the answer stays false until a Wait takes it.
TEST_F(NamedObjectsTest, ProbingAMutexNeverCreatesOrTakesIt) {
  EXPECT_FALSE(objects_.MutexExists("Local\\ZevaBilgisayarYedeklemeTrayTek"));
  struct stat st {};
  EXPECT_NE(::stat((SessionFolder() + "/ZevaBilgisayarYedeklemeTrayTek").c_str(), &st), 0);

  auto mutex = objects_.OpenMutex("Local\\ZevaBilgisayarYedeklemeTrayTek");
  EXPECT_FALSE(objects_.MutexExists("Local\\ZevaBilgisayarYedeklemeTrayTek"));
  EXPECT_EQ(mutex->Wait(0), WaitResult::kAcquired);
  EXPECT_TRUE(objects_.MutexExists("Local\\ZevaBilgisayarYedeklemeTrayTek"));
}

// Two sets from the child add up to a single TryTake, so signals are not counted. A set from this
// process works the same way.
TEST_F(NamedObjectsTest, SignalsFromAnotherProcessAreTakenOnce) {
  const std::string name = "Local\\ZevaBilgisayarYedeklemeGuiGoster";
  auto listener = objects_.CreateEvent(name);
  EXPECT_FALSE(listener->TryTake());

  ChildProcess tray([&](int, int) {
    LinuxNamedObjects objects(Base());
    return objects.SetEvent(name) && objects.SetEvent(name) ? 0 : 1;
  });
  EXPECT_EQ(tray.WaitExitCode(), 0);
  EXPECT_TRUE(listener->TryTake());
  EXPECT_FALSE(listener->TryTake());

  EXPECT_TRUE(objects_.SetEvent(name));
  EXPECT_TRUE(listener->TryTake());
}

// SetEvent fails when there is no event to signal: one that was never created, one whose listener
// is gone, or a name taken by a mutex.
TEST_F(NamedObjectsTest, SettingAnEventNobodyListensToFails) {
  const std::string name = "Local\\ZevaBilgisayarYedeklemeGuiGoster";
  EXPECT_FALSE(objects_.SetEvent(name));  // never created
  objects_.CreateEvent(name).reset();
  EXPECT_FALSE(objects_.SetEvent(name));  // its listener is gone
  objects_.OpenMutex("Local\\BirKilit");
  EXPECT_FALSE(objects_.SetEvent("Local\\BirKilit"));  // not an event
}

// The folders are removed before each umask, so they are made again under it. Their modes must
// come out the same whatever the umask.
TEST_F(NamedObjectsTest, FoldersAndObjectsGetTheirModesWhateverTheUmask) {
  for (mode_t mask : {mode_t{077}, mode_t{022}, mode_t{0}}) {
    std::filesystem::remove_all(MachineFolder());
    std::filesystem::remove_all(SessionFolder());
    // The umask changes only around object creation and is restored before any assertion, so a
    // failure cannot leave it changed.
    mode_t previous = ::umask(mask);
    auto listener = objects_.CreateEvent("Local\\ZevaBilgisayarYedeklemeGuiGoster");
    auto local = objects_.OpenMutex("Local\\ZevaBilgisayarYedeklemeTrayTek");
    auto global = objects_.OpenMutex("Global\\ZevaBilgisayarYedekleme_Status");
    ::umask(previous);

    // The session folder belongs to SessionUser(); everything else belongs to the effective uid.
    struct Expected {
      std::string path;
      mode_t type, mode;
      uid_t owner;
    } expected[] = {
        {MachineFolder(), S_IFDIR, 0755, ::geteuid()},
        {SessionFolder(), S_IFDIR, 0755, SessionUser()},
        // Every local user may set the event ...
        {SessionFolder() + "/ZevaBilgisayarYedeklemeGuiGoster", S_IFIFO, 0666, ::geteuid()},
        // ... but only its owner may open, and so hold, a mutex.
        {SessionFolder() + "/ZevaBilgisayarYedeklemeTrayTek", S_IFREG, 0600, ::geteuid()},
        {MachineFolder() + "/ZevaBilgisayarYedekleme_Status", S_IFREG, 0600, ::geteuid()},
    };
    for (const auto& e : expected) {
      struct stat st {};
      // lstat is used so a link in place of any of these paths shows up as the wrong type.
      ASSERT_EQ(::lstat(e.path.c_str(), &st), 0) << e.path;
      EXPECT_EQ(st.st_mode & S_IFMT, e.type) << e.path;
      EXPECT_EQ(st.st_mode & 07777, e.mode) << e.path << " umask " << std::oct << mask;
      EXPECT_EQ(st.st_uid, e.owner) << e.path;
    }
  }
}

// What another local user can do to the objects of root's processes: set the
// show-window event, and nothing else.
TEST_F(NamedObjectsTest, AnotherUserCanSetTheEventButNeitherPlantNorHoldObjects) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // The base is opened to others so the other uid can reach the folders under it at all.
  ASSERT_EQ(::chmod(Base().c_str(), 0755), 0);
  const std::string event = "Local\\ZevaBilgisayarYedeklemeGuiGoster";
  auto listener = objects_.CreateEvent(event);
  auto status = objects_.OpenMutex("Global\\ZevaBilgisayarYedekleme_Status");
  auto gui = objects_.OpenMutex("Local\\ZevaBilgisayarYedeklemeGuiTek");

  // The child switches to uid and gid 65534, or returns 90 if it cannot. Bit 1 means it could open
  // a held mutex file, bit 2 that it could create a mutex file, and bit 4 that SetEvent failed.
  // Zero means only the event worked.
  ChildProcess other([&](int, int) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 90;
    int result = 0;
    for (const std::string& held : {MachineFolder() + "/ZevaBilgisayarYedekleme_Status",
                                    SessionFolder() + "/ZevaBilgisayarYedeklemeGuiTek"}) {
      if (::open(held.c_str(), O_RDONLY) >= 0) result |= 1;  // could flock and hold it
    }
    for (const std::string& planted :
         {MachineFolder() + "/ZevaEnterprise_000000000000000000000000",
          SessionFolder() + "/ZevaBilgisayarYedeklemeTrayTek"}) {
      if (::open(planted.c_str(), O_RDWR | O_CREAT, 0600) >= 0) result |= 2;
    }
    LinuxNamedObjects objects(Base());
    if (!objects.SetEvent(event)) result |= 4;
    return result;
  });
  EXPECT_EQ(other.WaitExitCode(), 0);
  EXPECT_TRUE(listener->TryTake());
  // The other user held nothing, so both mutexes are still free afterwards.
  EXPECT_EQ(status->Wait(0), WaitResult::kAcquired);
  EXPECT_EQ(gui->Wait(0), WaitResult::kAcquired);
}

// The folder is created, then given to `owner`, and chmod comes last, so it ends up with exactly
// `mode` whatever the umask.
void Premade(const std::string& folder, mode_t mode, uid_t owner) {
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
  ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0) << folder;
  ASSERT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
}

// A folder that someone else made, or that others may write, is never used:
// whoever did it could plant our objects or hold them.
TEST_F(NamedObjectsTest, FoldersOfAnotherUserOrWritableByOthersAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folder";
  struct Case {
    const char* what;
    bool global;
    std::function<void(const std::string&)> prepare;
  } cases[] = {
      {"machine folder of another user", true,
       [](const std::string& f) { Premade(f, 0755, 65534); }},
      {"machine folder writable by all", true,
       [](const std::string& f) { Premade(f, 0777, 0); }},
      {"machine folder writable by its group", true,
       [](const std::string& f) { Premade(f, 0775, 0); }},
      {"machine folder as a link", true,
       [this](const std::string& f) {
         std::filesystem::create_directory(temp_.Host("elsewhere"));
         std::filesystem::create_directory_symlink(temp_.Host("elsewhere"), f);
       }},
      {"session folder of another user", false,
       [](const std::string& f) { Premade(f, 0755, 65534); }},
      {"session folder writable by all", false,
       [](const std::string& f) { Premade(f, 01777, 0); }},
  };
  // Folders and "elsewhere" are cleared each round, so each case starts with only its own prepared
  // folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(MachineFolder());
    std::filesystem::remove_all(SessionFolder());
    std::filesystem::remove_all(temp_.Host("elsewhere"));
    const std::string folder = c.global ? MachineFolder() : SessionFolder();
    c.prepare(folder);
    const std::string mutex = c.global ? "Global\\ZevaBilgisayarYedekleme_Status"
                                       : "Local\\ZevaBilgisayarYedeklemeGuiTek";
    try {
      bool existed = false;
      // Must throw kAccessDenied, with "Kilit klasörüne güvenilmiyor" somewhere in the message.
      objects_.CreateOwnedMutex(mutex, existed);
      ADD_FAILURE() << "the folder was used";
    } catch (const ZevaError& e) {
      EXPECT_EQ(e.code(), winerr::kAccessDenied);
      EXPECT_NE(std::string(e.what()).find("Kilit klasörüne güvenilmiyor"), std::string::npos)
          << e.what();
    }
    // A folder that is not trusted cannot show who holds the mutex, so MutexExists must answer
    // true.
    EXPECT_TRUE(objects_.MutexExists(mutex)) << "not ours to tell: taken as held";
    // Events live only in the session folder, so only the session cases check that creating and
    // setting an event are refused too.
    if (!c.global) {
      EXPECT_THROW(objects_.CreateEvent("Local\\ZevaBilgisayarYedeklemeGuiGoster"), ZevaError);
      EXPECT_FALSE(objects_.SetEvent("Local\\ZevaBilgisayarYedeklemeGuiGoster"));
    }
    // canonical follows the link case to its target, so the emptiness check covers the folder that
    // was actually pointed to.
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::canonical(folder)))
        << "nothing was put in it";
  }
}

// A base that others may write is refused unless it has the sticky bit. With 01777 it is accepted.
TEST_F(NamedObjectsTest, ABaseOthersMayWriteWithoutTheStickyBitIsRefused) {
  ASSERT_EQ(::chmod(Base().c_str(), 0777), 0);
  EXPECT_THROW(objects_.OpenMutex("Global\\ZevaBilgisayarYedekleme_Status"), ZevaError);
  ASSERT_EQ(::chmod(Base().c_str(), 01777), 0);  // as /run/lock and /tmp are
  EXPECT_NE(objects_.OpenMutex("Global\\ZevaBilgisayarYedekleme_Status"), nullptr);
}

TEST_F(NamedObjectsTest, NamesThatAreNoPlainFileNameAreRefused) {
  // Refused names: an empty leaf, "..", a slash, a second backslash, and the empty string. Each
  // must give kInvalidName.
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
  // This uses the default base. A NewGuid leaf keeps this run from clashing with any other mutex
  // there.
  LinuxNamedObjects objects;
  std::string leaf = "ZevaTest_" + NewGuid();
  bool existed = true;
  auto mutex = objects.CreateOwnedMutex("Global\\" + leaf, existed);
  ASSERT_NE(mutex, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(objects.MutexExists("Global\\" + leaf));
  // Under /run, where nobody but root makes folders; never in the
  // world-writable /run/lock, where another user could make ours first.
  struct stat file {};
  struct stat folder {};
  // The facts are gathered before the handle is dropped and the file removed, so cleanup happens
  // even when the test skips.
  bool inRun = ::stat(("/run/ZevaBilgisayarYedekleme/" + leaf).c_str(), &file) == 0 &&
               ::lstat("/run/ZevaBilgisayarYedekleme", &folder) == 0;
  mutex.reset();
  std::remove(("/run/ZevaBilgisayarYedekleme/" + leaf).c_str());
  // Only after cleanup does a non-root run skip, since it may not have the machine folder under
  // /run.
  if (::geteuid() != 0) GTEST_SKIP() << "only root makes the machine folder";
  ASSERT_TRUE(inRun);
  EXPECT_EQ(folder.st_uid, 0u);
  EXPECT_EQ(folder.st_mode & 07777, 0755u);
  EXPECT_NE(::access(("/run/lock/ZevaBilgisayarYedekleme/" + leaf).c_str(), F_OK), 0);
}

}  // namespace
}  // namespace zeva::platform::linux_impl
