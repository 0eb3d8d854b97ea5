// The Linux service manager layer's pieces that need no service process:
// the systemd state mapping, readiness notices and the pid file.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "Platform/linux/LinuxServiceControl.h"
#include "Platform/linux/ServiceNotify.h"
#include "Platform/linux/ServicePidFile.h"
#include "../Platform/TempFolder.h"

namespace zeva::platform::linux_impl {
namespace {

// Line order in the show output does not matter. Reloading counts as running, while failed and
// masked count as stopped. An unknown unit or empty output gives no state.
TEST(SystemdState, ShowOutputMapsToTheWindowsStateNames) {
  struct Case {
    const char* show;
    std::optional<ServiceState> state;
  };
  const Case cases[] = {
      {"LoadState=loaded\nActiveState=active\nSubState=running\n", ServiceState::kRunning},
      {"ActiveState=reloading\nLoadState=loaded\n", ServiceState::kRunning},
      {"LoadState=loaded\nActiveState=activating\nSubState=start\n", ServiceState::kStartPending},
      {"LoadState=loaded\nActiveState=deactivating\nSubState=stop-sigterm\n",
       ServiceState::kStopPending},
      {"LoadState=loaded\nActiveState=inactive\nSubState=dead\n", ServiceState::kStopped},
      {"LoadState=loaded\nActiveState=failed\nSubState=failed\n", ServiceState::kStopped},
      {"LoadState=masked\nActiveState=inactive\n", ServiceState::kStopped},
      {"LoadState=not-found\nActiveState=inactive\nSubState=dead\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(StateFromSystemdShow(c.show), c.state) << c.show;
}

// A datagram socket standing in for systemd's notification socket.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& name) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(name.begin(), name.end(), address.sun_path);
    // A leading '@' makes an abstract socket: the first byte becomes zero, and the length below
    // counts only the name's bytes, with no terminating zero.
    if (name[0] == '@') address.sun_path[0] = '\0';
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) ADD_FAILURE() << "bind";
    // The five-second receive timeout lets Receive return empty instead of hanging when nothing is
    // sent.
    timeval timeout{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setenv("NOTIFY_SOCKET", name.c_str(), 1);
  }
  ~NotifySocket() {
    ::unsetenv("NOTIFY_SOCKET");
    ::close(fd_);
  }
  std::string Receive() {
    char buffer[256];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // recv returns -1 on timeout, which becomes an empty string.
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }

 private:
  int fd_ = -1;
};

TEST(ServiceNotify, ReadinessReachesPathAndAbstractSockets) {
  testing::TempFolder folder;
  for (const std::string& name :
       {folder.Host("notify"), "@zeva-notify-test-" + std::to_string(::getpid())}) {
    NotifySocket socket(name);
    NotifyServiceManager("READY=1");
    NotifyServiceManager("STOPPING=1");
    EXPECT_EQ(socket.Receive(), "READY=1") << name;
    EXPECT_EQ(socket.Receive(), "STOPPING=1") << name;
  }
  // This runs after NotifySocket's destructor removed NOTIFY_SOCKET; it must neither throw nor
  // fail.
  NotifyServiceManager("READY=1");  // without NOTIFY_SOCKET: nothing, no failure
}

TEST(ServicePidFile, OneLiveHolderAtATimeAndAReleasedFileIsNotBelieved) {
  testing::TempFolder folder;
  const std::string path = folder.Host("Hizmet.pid");
  {
    std::ofstream(path) << "1 Running\n";  // left by a process that is gone
    // A record no one holds a claim on is not taken as a live service.
    EXPECT_FALSE(ReadLivePidFile(path).has_value());

    // While held is alive, a second Claim on the same path, even from the same process, throws
    // with kAlreadyRunning.
    ServicePidFile held = ServicePidFile::Claim(path);
    try {
      ServicePidFile::Claim(path);
      ADD_FAILURE() << "a second instance was let in";
    } catch (const ZevaError& e) {
      EXPECT_EQ(e.code(), service_errors::kAlreadyRunning);
    }
    // This test process was not started with --service: its record is not believed.
    EXPECT_FALSE(ReadLivePidFile(path).has_value());
    held.SetState(ServiceState::kRunning);
    std::string record;
    std::getline(std::ifstream(path), record);
    // The record may be padded with trailing spaces, so it is trimmed before comparing. If the
    // line were all spaces, npos + 1 wraps to 0 and the text compared would be empty.
    EXPECT_EQ(record.substr(0, record.find_last_not_of(' ') + 1),
              std::to_string(::getpid()) + " Running");
    // Remove deletes the file; the check after the block shows it is gone.
    held.Remove();
  }
  EXPECT_FALSE(std::ifstream(path).good()) << "a clean stop removes the file";
  // After a clean removal the path can be claimed again.
  ServicePidFile again = ServicePidFile::Claim(path);  // free again
}

// The pid file's place is one for every caller: a caller who may not write
// /run must still look where the service (root) wrote it.
TEST(ServicePidFile, ThePlaceDoesNotDependOnWhoAsks) {
  // Changing to another user id needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to ask as another user";
  testing::TempFolder folder;
  // Makes the folder readable and enterable for the other user, so it can resolve a path inside
  // it.
  ASSERT_EQ(::chmod(folder.host().c_str(), 0755), 0);
  for (bool withProgramData : {false, true}) {
    std::string places[2];
    for (int asNobody = 0; asNobody < 2; ++asNobody) {
      int channel[2];
      ASSERT_EQ(::pipe(channel), 0);
      // Each question is asked in a child process, so changing the user does not touch the test
      // process. _exit skips the parent's destructors and test teardown in the child.
      pid_t child = ::fork();
      if (child == 0) {
        if (withProgramData) {
          ::setenv("ProgramData", folder.host().c_str(), 1);
        } else {
          ::unsetenv("ProgramData");
        }
        // The group is dropped before the user, because a process that has left root can no longer
        // change its group.
        if (asNobody && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(1);
        const std::string path = ServicePidFilePath("ZevaBilgisayarYedekleme");
        ::_exit(::write(channel[1], path.data(), path.size()) > 0 ? 0 : 1);
      }
      ::close(channel[1]);
      char buffer[512];
      // One read of at most 512 bytes. The child writes the whole path in one call and then exits.
      ssize_t size = ::read(channel[0], buffer, sizeof buffer);
      ::close(channel[0]);
      ::waitpid(child, nullptr, 0);
      // An empty place means the child failed to drop its user or to write.
      places[asNobody] = size > 0 ? std::string(buffer, static_cast<size_t>(size)) : "";
    }
    EXPECT_FALSE(places[0].empty());
    // Both users must get the same path, both with and without ProgramData set.
    EXPECT_EQ(places[0], places[1]) << (withProgramData ? "with" : "without") << " ProgramData";
  }
}

}  // namespace
}  // namespace zeva::platform::linux_impl
