// The run-now request writer of the management window and the reader
// helpers of the service, on the fake platform.

#include <gtest/gtest.h>

#include <regex>

#include "BackupService/RunNowRequests.h"
#include "Models/Paths.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva {
namespace {

using platform::fake::FsOp;

// A 32-character lowercase hex id; Take's result is compared with it byte for byte.
constexpr const char* kId = "0123456789abcdef0123456789abcdef";

// Each test gets its own fake environment, made current by the Scope for the test's lifetime.
// SetUp calls Paths::Ensure so the requests folder exists before any write.
class RunNowRequestsTest : public ::testing::Test {
 protected:
  platform::fake::FakeEnv env;
  platform::Env::Scope scope{env};
  void SetUp() override { Paths::Ensure(); }
};

TEST_F(RunNowRequestsTest, TheRequestAppearsWholeUnderANewGuidNameHoldingOnlyTheId) {
  std::vector<std::string> steps;
  // Only create, write and rename steps are recorded, with the folder cut off, so the order in
  // which Write builds the file can be checked.
  env.files.SetOperationHook([&](FsOp op, const std::string& path) {
    if (op == FsOp::kCreateNew || op == FsOp::kRename || op == FsOp::kWrite)
      steps.push_back(std::string(platform::fake::ToString(op)) + " " +
                      path.substr(path.rfind('\\') + 1));
  });

  const std::string first = RunNowRequests::Write(kId);
  const std::string second = RunNowRequests::Write(kId);
  env.files.SetOperationHook(nullptr);

  const std::string name = first.substr(first.rfind('\\') + 1);
  ASSERT_TRUE(std::regex_match(name, std::regex("[0-9a-f]{32}\\.request"))) << name;
  EXPECT_EQ(first.substr(0, first.rfind('\\')), Paths::Requests());
  EXPECT_NE(first, second);
  EXPECT_EQ(env.files.Content(first), kId) << "no byte-order mark, no line end";

  const std::string guid = name.substr(0, 32);
  // steps holds the calls of both Write calls; only the first three, which come from the first
  // call, are checked.
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps[0], "CreateNew " + guid + ".tmp");
  EXPECT_EQ(steps[1], "Write " + guid + ".tmp");
  EXPECT_EQ(steps[2].rfind("Rename ", 0), 0u);
  // Two writes leave exactly two files, so each temporary name was renamed away.
  EXPECT_EQ(env.files.FilesBelow(Paths::Requests()).size(), 2u) << "no .tmp left";
}

TEST_F(RunNowRequestsTest, ATempFileThatCouldNotBeRenamedStaysAndIsNeverPending) {
  // With the rename failing, Write throws after the .tmp file was created, and that file stays
  // behind.
  env.files.FailNext(FsOp::kRename, "", winerr::kAccessDenied);
  EXPECT_THROW(RunNowRequests::Write(kId), ZevaError);

  const std::vector<std::string> left = env.files.FilesBelow(Paths::Requests());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].substr(left[0].size() - 4), ".tmp");
  EXPECT_TRUE(RunNowRequests::Pending().empty());
}

TEST_F(RunNowRequestsTest, TakeTrimsTheTextAndDeletesTheFile) {
  struct Case {
    const char* content;
    const char* id;
  };
  // Blanks, tabs, CR LF and a UTF-8 no-break space around the id are trimmed. An empty or
  // blank-only file gives an empty id, and the file is deleted in every case.
  const Case cases[] = {
      {kId, kId},
      {"  0123456789abcdef0123456789abcdef\r\n", kId},
      {"\t0123456789abcdef0123456789abcdef \n\n", kId},
      {"\xC2\xA0" "0123456789abcdef0123456789abcdef", kId},  // no-break space
      {"", ""},
      {" \r\n", ""},
  };
  for (const Case& c : cases) {
    // The same path is reused each round, which works because Take deletes it.
    const std::string path = Paths::Join(Paths::Requests(), "x.request");
    env.files.PutFile(path, c.content);
    EXPECT_EQ(RunNowRequests::Take(path), c.id) << c.content;
    EXPECT_FALSE(env.files.Exists(path));
  }
}

}  // namespace
}  // namespace zeva
