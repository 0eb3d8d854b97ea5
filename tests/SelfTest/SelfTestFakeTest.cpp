// The self-test on the in-memory platform: a fault at one place must end the
// test with the label of the check it breaks (or with the platform's error),
// and the test area must be gone either way.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Common/Error.h"
#include "Platform/fake/FakeEnv.h"
#include "Program/ErrorText.h"
#include "SelfTest/SelfTest.h"

namespace zeva {
namespace {

using platform::fake::FakeEnv;
using platform::fake::FsOp;

// The test area's folder name has a varying suffix, so faults and checks are aimed at it with a
// wildcard.
constexpr const char* kArea = "C:\\Temp\\WBM-Test-*";

TEST(SelfTestOnFakePlatform, EndsAtTheFirstBrokenCheckAndRemovesTheTestArea) {
  struct Case {
    const char* name;
    std::function<void(FakeEnv&)> arrange;
    int exitCode;
    // An error starting "TEST BAŞARISIZ" names the check that broke. "*" stands for a platform
    // error raised before any such label.
    std::string err;  // expected standard error; "*" any error of the platform
  };
  const Case cases[] = {
      {"nothing broken", [](FakeEnv&) {}, 0, ""},
      {"the first copy cannot read its source",
       [](FakeEnv& env) {
         env.files.FailAlways(FsOp::kOpenRead, std::string(kArea) + "\\source\\test.txt",
                              winerr::kAccessDenied);
       },
       1, "zeva::ZevaError: TEST BAŞARISIZ: ilk kopyalama\n"},
      {"the long file cannot be read",
       [](FakeEnv& env) {
         // The leading wildcard hits the long-named file in whatever folder the self-test puts it.
         env.files.FailAlways(FsOp::kOpenRead, "*\\uzun-adli-test-dosyasi.txt",
                              winerr::kAccessDenied);
       },
       1, "zeva::ZevaError: TEST BAŞARISIZ: 260 karakterden uzun dosya yolunun yedeklenmesi\n"},
      {"the restore cannot write",
       [](FakeEnv& env) {
         env.files.FailAlways(FsOp::kCreateNew, std::string(kArea) + "\\restore\\*",
                              winerr::kAccessDenied);
       },
       1, "*"},
      {"the source time cannot be set",
       [](FakeEnv& env) {
         env.files.FailAlways(FsOp::kSetLastWriteTime, std::string(kArea) + "\\source\\test.txt",
                              winerr::kAccessDenied);
       },
       1, "*"},
  };
  for (const Case& c : cases) {
    FakeEnv env;
    platform::Env::Scope scope(env);
    c.arrange(env);

    // The callback passed to Run turns the exception being handled into the text written to
    // standard error. The exit code is 0 on a pass and 1 on any failure.
    EXPECT_EQ(SelfTest::Run([] { return Program::DescribeCurrentException().full; }), c.exitCode)
        << c.name << ": " << env.console.ErrText();
    if (c.err == "*") {
      // rfind at position 0 equal to 0 means the text starts with this prefix.
      EXPECT_EQ(env.console.ErrText().rfind("zeva::ZevaError: ", 0), 0u) << c.name;
      EXPECT_EQ(env.console.ErrText().find("TEST BAŞARISIZ"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(env.console.ErrText(), c.err) << c.name;
    }
    // Standard output is empty exactly when the test fails, because the success line is printed
    // only on a pass.
    EXPECT_EQ(env.console.OutText().empty(), c.exitCode != 0) << c.name;
    // Faults are cleared so that looking at the files below sees what is stored, not the planted
    // failures.
    env.files.ClearFaults();
    EXPECT_TRUE(env.files.FilesBelow("C:\\Temp").empty()) << c.name;
    // No entry at all may keep the area's name, including empty folders that FilesBelow would not
    // list.
    for (const auto& entry : env.files.Entries())
      EXPECT_EQ(entry.path.find("WBM-Test-"), std::string::npos) << c.name << ": " << entry.path;
  }
}

}  // namespace
}  // namespace zeva
