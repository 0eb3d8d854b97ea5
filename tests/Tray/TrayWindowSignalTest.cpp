// The window and instance signals on the real Linux objects, across processes.
// The named objects live in a temp machine folder, never in the machine's own.

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "Platform/linux/LinuxNamedObjects.h"
#include "TrayWindowSignal/TrayWindowSignal.h"

namespace zeva {
namespace {

namespace Signals = TrayWindowSignal;

// The Linux platform of this process with its named objects in `folder`.
class TempObjectsEnv : public platform::Env {
 public:
  explicit TempObjectsEnv(const std::string& folder) : objects_(folder) {}
  platform::FileSystem& Files() override { return Default().Files(); }
  platform::Clock& Time() override { return Default().Time(); }
  platform::TimeZone& Zone() override { return Default().Zone(); }
  platform::NamedObjects& Objects() override { return objects_; }
  platform::Console& Terminal() override { return Default().Terminal(); }
  platform::Folders& Dirs() override { return Default().Dirs(); }
  platform::SnapshotProvider& Snapshots() override { return Default().Snapshots(); }

 private:
  platform::linux_impl::LinuxNamedObjects objects_;
};

std::string MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zeva-signal-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return pattern;
}

// Runs `body` in a child process and returns its exit code.
template <typename Body>
int RunInChild(Body body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TrayWindowSignalTest : public ::testing::Test {
 protected:
  ~TrayWindowSignalTest() override { std::filesystem::remove_all(folder); }

  std::string folder = MakeTempFolder();
  TempObjectsEnv env{folder};
  platform::Env::Scope scope{env};
};

TEST_F(TrayWindowSignalTest, SignalReachesTheListenerOfAnotherProcessOnce) {
  EXPECT_FALSE(Signals::Signal());  // no window listens yet

  auto listener = Signals::CreateListener();
  ASSERT_TRUE(listener);
  EXPECT_FALSE(listener->TryTake());

  // Two signals before one take count as one showing.
  EXPECT_EQ(0, RunInChild([] { return Signals::Signal() && Signals::Signal() ? 0 : 1; }));
  EXPECT_TRUE(listener->TryTake());
  EXPECT_FALSE(listener->TryTake());

  EXPECT_EQ(0, RunInChild([] { return Signals::Signal() ? 0 : 1; }));
  EXPECT_TRUE(listener->TryTake());

  // A second listener (a window built again) opens the same event.
  auto second = Signals::CreateListener();
  EXPECT_EQ(0, RunInChild([] { return Signals::Signal() ? 0 : 1; }));
  EXPECT_TRUE(listener->TryTake() || second->TryTake());

  listener.reset();
  second.reset();
  EXPECT_EQ(1, RunInChild([] { return Signals::Signal() ? 0 : 1; }));  // the window has closed
}

TEST_F(TrayWindowSignalTest, TrayIsRunningWhileAnotherProcessHoldsTheTrayMutex) {
  EXPECT_FALSE(Signals::TrayIsRunning());

  // The management window's own mutex is not the tray's.
  bool existed = true;
  auto gui = env.Objects().CreateOwnedMutex(Signals::GuiMutex, existed);
  ASSERT_TRUE(gui);
  EXPECT_FALSE(Signals::TrayIsRunning());

  int ready[2];
  ASSERT_EQ(0, ::pipe(ready));
  pid_t tray = ::fork();
  if (tray == 0) {
    bool trayExisted = true;
    auto held = platform::Env::Current().Objects().CreateOwnedMutex(Signals::TrayMutex, trayExisted);
    char answer = held && !trayExisted ? 'y' : 'n';
    if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char answer = 0;
  ASSERT_EQ(1, ::read(ready[0], &answer, 1));
  ::close(ready[0]);
  EXPECT_EQ('y', answer);

  EXPECT_TRUE(Signals::TrayIsRunning());
  auto second = env.Objects().CreateOwnedMutex(Signals::TrayMutex, existed);
  EXPECT_TRUE(existed);  // a second tray agent in this logon ends at once
  EXPECT_FALSE(second);

  ::kill(tray, SIGKILL);
  ::waitpid(tray, nullptr, 0);
  EXPECT_FALSE(Signals::TrayIsRunning());
  auto next = env.Objects().CreateOwnedMutex(Signals::TrayMutex, existed);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(next);
}

}  // namespace
}  // namespace zeva
