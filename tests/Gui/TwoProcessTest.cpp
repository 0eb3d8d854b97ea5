// The window program and the tray agent as separate processes meeting over
// the session's real named objects: a second window start only signals the
// first, and the tray's "Programı Aç" brings the hidden window forward once
// its password is typed. Offscreen; see GuiProcess.cpp for the driven side.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Program/Installation.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(30);

// A child process with its stdin and stdout on pipes; killed when dropped.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Child() {
    ::close(in_);
    ::close(out_);
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(::write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // The next line the child prints, or "(nothing)" when it stays silent.
  std::string Next() {
    const auto deadline = steady_clock::now() + kPatience;
    for (;;) {
      if (size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        return "(nothing)";
      }
      char chunk[256];
      ssize_t got = ::read(out_, chunk, sizeof chunk);
      if (got <= 0) return "(ended)";
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  // The exit code, or -1 when the child had not ended within the patience.
  int Wait() {
    const auto deadline = steady_clock::now() + kPatience;
    while (steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(20000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool ended_ = false;
  std::string buffer_;
};

// The window and the tray meet in the folder of the logon session. Without
// one (a container, a service), every process shares a single folder, and a
// window of someone else's test would answer the signals. Taking a login uid
// gives this process, and the children it starts, a session of their own;
// a process that already has one keeps it.
void TakeOwnSession() {
  std::ifstream current("/proc/self/loginuid");
  long long uid = -1;
  if (!(current >> uid) || uid != 4294967295LL) return;
  std::ofstream("/proc/self/loginuid") << ::geteuid();
}

class TwoProcessTest : public ::testing::Test {
 protected:
  TwoProcessTest() {
    TakeOwnSession();
    std::string pattern = (fs::temp_directory_path() / "zeva-gui-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    programData_ = pattern;
    ::setenv("ProgramData", programData_.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  ~TwoProcessTest() override {
    ::unsetenv("ProgramData");
    fs::remove_all(programData_);
  }

  fs::path programData_;
};

TEST_F(TwoProcessTest, ASecondStartSignalsTheFirstAndTheTrayBringsTheHiddenWindowBack) {
  // Without root the window program restarts itself through the elevation prompt.
  if (::geteuid() != 0) GTEST_SKIP() << "the window program runs as root only";
  const std::string password = testing::kTestPassword;

  Child window({ZEVA_GUI_PROCESS, "window"});
  ASSERT_EQ(window.Next(), "password?");
  window.Send(password);
  ASSERT_EQ(window.Next(), "login ok");
  ASSERT_EQ(window.Next(), "shown");

  // The real window program, started again in the same session: it only
  // signals the running window and ends with 0; that window then asks for
  // the password before it comes forward.
  Child second({ZEVA_BIN_DIR "/ZevaBilgisayarYedekleme"});
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(window.Next(), "password?");
  window.Send(password);
  EXPECT_EQ(window.Next(), "login ok");

  window.Send("close");
  ASSERT_EQ(window.Next(), "hidden");

  // The tray's "Programı Aç": a wrong password leaves the window hidden, the
  // right one brings it forward.
  Child tray({ZEVA_GUI_PROCESS, "tray"});
  tray.Send("open");
  EXPECT_EQ(tray.Next(), "opened");
  ASSERT_EQ(window.Next(), "password?");
  window.Send("Yanlış şifre");
  EXPECT_EQ(window.Next(), "login refused");
  tray.Send("open");
  EXPECT_EQ(tray.Next(), "opened");
  ASSERT_EQ(window.Next(), "password?") << "the window came forward without its password";
  window.Send(password);
  EXPECT_EQ(window.Next(), "login ok");
  EXPECT_EQ(window.Next(), "shown");
}

}  // namespace
}  // namespace zeva
