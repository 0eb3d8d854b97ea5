// The self-test against the real Linux layer, with its data folder and its
// temporary folder pointed at a fresh host folder.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "Platform/Platform.h"
#include "Platform/fake/FakeEnv.h"
#include "Program/ErrorText.h"
#include "SelfTest/SelfTest.h"
#include "TrayPublicStatus/TrayPublicStatus.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;

// Matched exactly, once per passing run.
constexpr const char* kSuccessLine =
    "TÜM TESTLER BAŞARILI (ilk kopya, atlama, SHA-256, sürümler, geri yükleme, değişiklik "
    "koruması, UNC, tepsi).\n";

// The Linux platform with a console that records instead of printing.
class RecordingConsoleEnv : public platform::Env {
 public:
  // Every service except the console is forwarded to the default Linux environment, so files, time
  // and named objects are real.
  platform::FileSystem& Files() override { return linux().Files(); }
  platform::Clock& Time() override { return linux().Time(); }
  platform::TimeZone& Zone() override { return linux().Zone(); }
  platform::NamedObjects& Objects() override { return linux().Objects(); }
  platform::Console& Terminal() override { return console; }
  platform::Folders& Dirs() override { return linux().Dirs(); }
  platform::SnapshotProvider& Snapshots() override { return linux().Snapshots(); }

  platform::fake::FakeConsole console;

 private:
  // Looked up on each call, so the default environment in force at that moment is used.
  static platform::Env& linux() { return platform::Env::Default(); }
};

// Sets an environment variable for its own lifetime. It restores the previous value, or removes
// the variable if there was none.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // The old value is copied into a std::string before setenv, because setenv may invalidate what
    // getenv returned.
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals are passed
  // here.
  const char* name_;
  std::optional<std::string> old_;
};

int RunSelfTest() {
  return SelfTest::Run([] { return Program::DescribeCurrentException().full; });
}

class SelfTestOnLinux : public ::testing::Test {
 protected:
  // Members start in declaration order. root_ and temp_ exist before tmpdir_ points TMPDIR at
  // temp_, and env_ exists before scope_ installs it. The folder itself is created in the body,
  // before any test runs.
  SelfTestOnLinux() : root_(MakeRoot()), temp_(root_ + "/tmp") {
    fs::create_directories(temp_);
  }
  ~SelfTestOnLinux() override {
    std::error_code ignored;
    // The error_code overload keeps cleanup from throwing in a destructor.
    fs::remove_all(root_, ignored);
  }

  // Test areas the self-test left in the temporary folder.
  int TestAreasLeft() const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(temp_))
      count += entry.path().filename().string().starts_with("WBM-Test-");
    return count;
  }

  static std::string MakeRoot() {
    std::string pattern = (fs::temp_directory_path() / "zeva-selftest-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place with the name of the folder it created.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    return pattern;
  }

  std::string root_;
  std::string temp_;
  // TMPDIR sends the self-test's test areas into temp_, where TestAreasLeft counts them.
  ScopedVariable tmpdir_{"TMPDIR", temp_};
  RecordingConsoleEnv env_;
  platform::Env::Scope scope_{env_};
};

TEST_F(SelfTestOnLinux, PassesTwiceInARowAndLeavesWhatARunLeaves) {
  // Set per test, so each test chooses its own data folder.
  ScopedVariable programData("ProgramData", root_ + "/ProgramData");
  for (int round = 1; round <= 2; ++round) {
    EXPECT_EQ(RunSelfTest(), 0) << "round " << round << ": " << env_.console.ErrText();
    EXPECT_EQ(TestAreasLeft(), 0) << "round " << round;
  }
  // One success line per round, with nothing else printed.
  EXPECT_EQ(env_.console.OutText(), std::string(kSuccessLine) + kSuccessLine);
  EXPECT_EQ(env_.console.ErrText(), "");

  // The last run of each test met the mass-change guard; its outcome is what
  // the tray shows afterwards.
  const std::optional<TrayPublicSnapshot> tray = TrayPublicStatus::Read();
  ASSERT_TRUE(tray);
  // A partial result with errors is what the guard's outcome leaves for the tray.
  EXPECT_EQ(tray->Result, std::string(kResultPartial));
  EXPECT_GT(tray->Errors, 0);
  EXPECT_TRUE(fs::exists(root_ + "/ProgramData/ZevaBilgisayarYedekleme/Reports/overview.log"));
}

TEST_F(SelfTestOnLinux, ADataFolderThatCannotBeCreatedEndsTheTestWithItsError) {
  // Root ignores permissions, but nobody can create a folder below a file.
  std::ofstream(root_ + "/not-a-folder") << "x";
  ScopedVariable programData("ProgramData", root_ + "/not-a-folder/ProgramData");

  // The failure comes from the platform, so no check label is printed, and output stays empty.
  EXPECT_EQ(RunSelfTest(), 1);
  EXPECT_EQ(env_.console.OutText(), "");
  const std::string err = env_.console.ErrText();
  EXPECT_EQ(err.rfind("zeva::ZevaError: ", 0), 0u) << err;
  EXPECT_EQ(err.find("TEST BAŞARISIZ"), std::string::npos) << err;
  EXPECT_EQ(err.back(), '\n');
  EXPECT_EQ(TestAreasLeft(), 0);
}

}  // namespace
}  // namespace zeva
