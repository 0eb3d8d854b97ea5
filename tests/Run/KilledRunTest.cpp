// A run that ends at any moment (the process killed) never leaves a copy
// missing or torn, and the run after it completes everything and leaves no
// work file behind. The kill is an exception no handler of the product
// catches, thrown at one file-system call on the target; every call of the
// run is tried in turn.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "Common/Error.h"
#include "Common/Text.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "EnterpriseBackup/TransferSteps.h"
#include "EnterpriseBackup/Versions.h"
#include "RunFixture.h"

namespace zeva {
namespace {

using platform::fake::FsOp;

struct Killed {};

// Versions kept or not; a target that gives files second names (a local
// disk) or not (a share).
struct KillCase {
  bool versions;
  bool links;
};

constexpr const char* kTarget = R"(D:\Yedek)";
const std::vector<std::string> kReplaced = {"a.txt", "b.txt", R"(alt\c.txt)"};
const std::vector<std::string> kAdded = {"yeni.txt"};

std::string OldContent(const std::string& name) { return "eski " + name; }
std::string NewContent(const std::string& name) { return "yeni ve daha uzun içerik: " + name; }

class KilledRunTest : public testing::RunFixture, public ::testing::WithParamInterface<KillCase> {
 protected:
  // A first run stores the old copies; then the sources change.
  void Prepare() {
    NewMachine();
    job.KeepVersions = GetParam().versions;
    job.RetryCount = 1;
    for (const std::string& name : kReplaced) files().PutFile(Source(name), OldContent(name));
    ASSERT_EQ(RunJob().Copied, static_cast<int>(kReplaced.size()));
    fake().clock.Advance(kTicksPerDay);
    for (const std::string& name : kReplaced) files().PutFile(Source(name), NewContent(name));
    for (const std::string& name : kAdded) files().PutFile(Source(name), NewContent(name));
    if (!GetParam().links) files().FailAlways(FsOp::kMoveOverKeeping, "", winerr::kNotSupported);
  }

  // Runs the job, killing it at the `killAt`-th call on the target (never
  // when 0); returns how many calls on the target the run made.
  int RunKilledAt(int killAt) {
    int calls = 0;
    files().SetOperationHook([&](FsOp, const std::string& path) {
      if (path.find(kTarget) == std::string::npos) return;
      if (++calls == killAt) throw Killed{};
    });
    try {
      RunJob();
    } catch (const Killed&) {
    }
    files().SetOperationHook({});
    return calls;
  }

  static std::string Source(const std::string& name) { return R"(C:\Veri\)" + name; }
  static std::string Dest(const std::string& name) { return std::string(kTarget) + "\\" + name; }
  std::string Extended(const std::string& name) { return "\\\\?\\" + Dest(name); }

  std::string ContentOr(const std::string& path, const std::string& missing) {
    return files().Exists(path) ? files().Content(path) : missing;
  }
  // The old content kept beside the destination: its versions, or its ".rollback".
  std::vector<std::string> KeptOldCopies(const std::string& name) {
    std::vector<std::string> kept;
    const std::string folder = EnterpriseBackup::VersionFolder(job, Extended(name));
    if (files().Exists(folder))
      for (const std::string& version : files().FilesBelow(folder))
        kept.push_back(files().Content(version));
    const std::string rollback = EnterpriseBackup::WorkFilesOf(job, Extended(name)).rollback;
    if (files().Exists(rollback)) kept.push_back(files().Content(rollback));
    return kept;
  }
  std::vector<std::string> WorkFilesLeft() {
    const std::string folder = EnterpriseBackup::WorkFolder(job);
    return files().Exists(folder) ? files().FilesBelow(folder) : std::vector<std::string>{};
  }
};

TEST_P(KilledRunTest, EveryCopyIsOldOrNewAfterAKillAndTheNextRunLeavesNoWorkFile) {
  Prepare();
  const int calls = RunKilledAt(0);
  ASSERT_GT(calls, 10);

  for (int killAt = 1; killAt <= calls; ++killAt) {
    SCOPED_TRACE("killed at target call " + std::to_string(killAt));
    Prepare();
    RunKilledAt(killAt);

    for (const std::string& name : kReplaced) {
      const std::string now = ContentOr(Dest(name), "(yok)");
      if (GetParam().links) {
        EXPECT_THAT(now, ::testing::AnyOf(OldContent(name), NewContent(name))) << name;
      } else if (now == "(yok)") {
        // The moment between moving the old copy aside and the new one in.
        EXPECT_THAT(KeptOldCopies(name), ::testing::Contains(OldContent(name))) << name;
      } else {
        EXPECT_THAT(now, ::testing::AnyOf(OldContent(name), NewContent(name))) << name;
      }
    }
    for (const std::string& name : kAdded)
      EXPECT_THAT(ContentOr(Dest(name), "(yok)"), ::testing::AnyOf("(yok)", NewContent(name)));

    const BackupResult next = RunJob();
    EXPECT_EQ(next.Errors, 0);
    for (const std::string& name : kReplaced) {
      EXPECT_EQ(ContentOr(Dest(name), "(yok)"), NewContent(name)) << name;
      // Nothing lost: the replaced copy is the one version (with versions on).
      const std::vector<std::string> kept = KeptOldCopies(name);
      if (GetParam().versions) EXPECT_THAT(kept, ::testing::ElementsAre(OldContent(name))) << name;
    }
    for (const std::string& name : kAdded) EXPECT_EQ(ContentOr(Dest(name), "(yok)"), NewContent(name));
    EXPECT_THAT(WorkFilesLeft(), ::testing::IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledRunTest,
                         ::testing::Values(KillCase{true, true}, KillCase{false, true},
                                           KillCase{true, false}, KillCase{false, false}),
                         [](const auto& info) {
                           return std::string(info.param.versions ? "Versions" : "Rollback") +
                                  (info.param.links ? "OnLocalDisk" : "OnShare");
                         });

// The end of the run removes only what no later run needs: the work files of
// a file that failed stay, and so does a ".part" a later run may continue.
// A path as the fake lists it: without the extended prefix, upper case.
std::string Listed(const std::string& path) {
  return UpperInvariant(path.starts_with("\\\\?\\") ? path.substr(4) : path);
}

class EndOfRunTest : public testing::RunFixture {};

TEST_F(EndOfRunTest, KeepsTheWorkFilesOfFailedAndResumableFilesOnly) {
  job.RetryCount = 1;
  PutSource({"a.txt", "b.txt"});
  // b.txt fails in this run before its transfer begins: its copy is a link.
  files().PutFile(R"(D:\Yedek\b.txt)", "bağlantı");
  files().SetLink(R"(D:\Yedek\b.txt)", true);
  const std::string folder = EnterpriseBackup::WorkFolder(job);
  const auto work = [&](const std::string& name) {
    return EnterpriseBackup::WorkFilesOf(job, "\\\\?\\D:\\Yedek\\" + name);
  };
  files().CreateDirectories(folder);
  // Its earlier ".part" and ".meta" stay.
  files().PutFile(work("b.txt").part, "b");
  files().PutFile(work("b.txt").meta, "imza");
  // A file outside this run, cut off during its copy: continued later.
  files().PutFile(work("gitti.txt").part, "g");
  files().PutFile(work("gitti.txt").meta, "imza");
  // Left by commits cut off before their clean-up, and a ".part" without its
  // ".meta" (never continued).
  files().PutFile(work("eski.txt").meta, "imza");
  files().PutFile(work("eski.txt").rollback, "eski kopya");
  files().PutFile(work("yarim.txt").part, "y");
  files().PutFile(folder + "\\benim-notum.txt", "başkasının dosyası");

  const BackupResult result = RunJob();

  EXPECT_EQ(result.Copied, 1);
  EXPECT_EQ(result.Errors, 1);
  std::vector<std::string> expected = {work("b.txt").part, work("b.txt").meta,
                                       work("gitti.txt").part, work("gitti.txt").meta,
                                       folder + "\\benim-notum.txt"};
  std::vector<std::string> left;
  for (const std::string& file : files().FilesBelow(folder)) left.push_back(Listed(file));
  for (std::string& file : expected) file = Listed(file);
  EXPECT_THAT(left, ::testing::UnorderedElementsAreArray(expected));

  // A stopped run removes nothing.
  files().PutFile(work("eski.txt").meta, "imza");
  RunJob([] { return true; });
  EXPECT_TRUE(files().Exists(work("eski.txt").meta));
}

}  // namespace
}  // namespace zeva
