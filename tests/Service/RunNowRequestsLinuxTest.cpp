// Run-now requests on the real Linux layer: only small regular files are
// read; a link, a FIFO or a large file in the requests folder is removed
// unread, and the reader never waits on it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BackupService/RunNowRequests.h"
#include "Common/Error.h"
#include "Credentials/TempProgramData.h"
#include "Models/Paths.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
constexpr const char* kId = "0123456789abcdef0123456789abcdef";

std::string Win(const fs::path& host) { return "C:" + host.string(); }

class RunNowRequestsLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override { Paths::Ensure(); }
  fs::path Requests() const { return programData_.DataFolder() / "Requests"; }

  credtest::TempProgramData programData_;
};

// Take in a child process, so that a reader that blocks is seen and ended.
// Returns the error code Take failed with, 0 on success, -1 when it blocked.
int TakeInChild(const fs::path& request) {
  pid_t child = ::fork();
  if (child == 0) {
    try {
      RunNowRequests::Take(Win(request));
      ::_exit(0);
    } catch (const ZevaError& e) {
      ::_exit(e.code() == winerr::kCantAccessFile ? 1 : 2);
    }
  }
  for (int waited = 0; waited < 100; ++waited) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child)
      return WEXITSTATUS(status) == 1 ? winerr::kCantAccessFile : WEXITSTATUS(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
}

TEST_F(RunNowRequestsLinuxTest, OnlySmallRegularFilesAreReadAndNothingElseHoldsTheReader) {
  const fs::path secret = programData_.path() / "gizli.txt";
  std::ofstream(secret) << "root'a ait gizli içerik";
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);

  std::ofstream(Requests() / "iyi.request") << "  " << kId << "\r\n";
  fs::create_symlink(secret, Requests() / "bag.request");
  ASSERT_EQ(::mkfifo((Requests() / "boru.request").c_str(), 0600), 0);
  std::ofstream(Requests() / "buyuk.request") << std::string(RunNowRequests::kMaxRequestBytes + 1, 'a');
  std::ofstream(Requests() / "sinirda.request") << std::string(RunNowRequests::kMaxRequestBytes, 'b');

  std::vector<std::string> pending = RunNowRequests::Pending();
  for (const std::string& path : pending)
    EXPECT_EQ(path.find("bag.request"), std::string::npos) << "a link is never a request";
  EXPECT_EQ(pending.size(), 4u);

  EXPECT_EQ(RunNowRequests::Take(Win(Requests() / "iyi.request")), kId);
  EXPECT_EQ(RunNowRequests::Take(Win(Requests() / "sinirda.request")),
            std::string(RunNowRequests::kMaxRequestBytes, 'b'));
  for (const char* name : {"bag.request", "boru.request", "buyuk.request"}) {
    EXPECT_EQ(TakeInChild(Requests() / name), winerr::kCantAccessFile) << name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(Requests() / name))) << name << " is removed";
  }
  EXPECT_TRUE(fs::is_empty(Requests()));
  std::ifstream kept(secret);
  std::string content((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "root'a ait gizli içerik") << "the link's target is untouched";
}

}  // namespace
}  // namespace zeva
