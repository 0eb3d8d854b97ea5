// The commit: the old copy goes to the version folder or ".rollback", and is
// put back when the new copy cannot take its name.

#include <gmock/gmock.h>

#include "TransferFixture.h"

namespace zeva::EnterpriseBackup::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Versions kept; a volume that gives files second names (a local disk) or
// not (a share: the old copy moves aside before the new one moves in).
struct FailedCommitCase {
  bool versions;
  bool links;
};

class FailedCommitTest : public TransferTest,
                         public ::testing::WithParamInterface<FailedCommitCase> {};

TEST_P(FailedCommitTest, PutsTheOldCopyBackAndKeepsTheCompletePart) {
  job.KeepVersions = GetParam().versions;
  job.RetryCount = 1;
  const std::string content = Pattern(2 * kMiB);
  PutSource(content);
  PutDest("eski kopya", kSourceTime - kTicksPerDay);
  if (GetParam().links) {
    env.files.FailNext(FsOp::kMoveOverKeeping, "*.part", winerr::kAccessDenied);
  } else {
    env.files.FailNext(FsOp::kMoveOverKeeping, "", winerr::kNotSupported);
    env.files.FailNext(FsOp::kRename, "*.part", winerr::kAccessDenied);
  }

  Copy();

  EXPECT_EQ(result.Errors, 1);
  EXPECT_THAT(ReportRows()[0], HasSubstr("\"HATA\",\"YETKİ: "));
  EXPECT_EQ(DestContent(), "eski kopya");
  EXPECT_FALSE(Exists(Work().rollback));
  // Put back from the newest version, that version stays; with second names
  // the old copy never left the destination.
  EXPECT_THAT(Versions(), SizeIs(GetParam().versions && !GetParam().links ? 1 : 0));
  EXPECT_EQ(env.files.Stat(Work().part).size, 2 * kMiB);

  // The next run finds the complete ".part", writes nothing into it and commits.
  const int64_t writtenBefore = env.files.BytesWritten();
  result = BackupResult{};
  Copy();
  EXPECT_EQ(result.Copied, 1);
  EXPECT_EQ(DestContent(), content);
  EXPECT_LT(env.files.BytesWritten() - writtenBefore, 64 * 1024);
  EXPECT_FALSE(Exists(Work().rollback));
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedCommitTest,
                         ::testing::Values(FailedCommitCase{false, false},
                                           FailedCommitCase{true, false},
                                           FailedCommitCase{false, true},
                                           FailedCommitCase{true, true}),
                         [](const auto& info) {
                           return std::string(info.param.versions ? "Versions" : "Rollback") +
                                  (info.param.links ? "OnLinkingVolume" : "WithoutLinks");
                         });

TEST_F(TransferTest, WithoutVersionsTheOldCopyIsDiscardedAfterTheCommit) {
  job.KeepVersions = false;
  PutSource("yeni içerik");
  PutDest("eski", kSourceTime - kTicksPerDay);

  Copy();

  EXPECT_EQ(DestContent(), "yeni içerik");
  EXPECT_FALSE(Exists(Work().rollback));
  EXPECT_THAT(Versions(), IsEmpty());
}

TEST_F(TransferTest, LeftoverRollbackOfAnEarlierCommitDoesNotBlockTheFile) {
  job.KeepVersions = false;
  PutSource("yeni içerik");
  PutDest("eski", kSourceTime - kTicksPerDay);
  env.files.CreateDirectories(WorkFolder(job));
  env.files.PutFile(Work().rollback, "daha eski");

  Copy();

  EXPECT_EQ(result.Copied, 1);
  EXPECT_EQ(DestContent(), "yeni içerik");
  EXPECT_FALSE(Exists(Work().rollback));
}

// A folder where the file's copy belongs is somebody's data, not an old copy:
// it is neither archived nor replaced, and the file fails.
TEST_F(TransferTest, FolderInPlaceOfTheCopyIsLeftAloneAndTheFileFails) {
  job.RetryCount = 1;
  PutSource("yeni içerik");
  env.files.CreateDirectories(kDest);
  env.files.PutFile(std::string(kDest) + "\\içerik.txt", "klasördeki veri");

  Copy();

  EXPECT_EQ(result.Errors, 1);
  EXPECT_EQ(result.Copied, 0);
  EXPECT_TRUE(env.files.Stat(kDest).isDirectory);
  EXPECT_EQ(env.files.Content(std::string(kDest) + "\\içerik.txt"), "klasördeki veri");
  EXPECT_THAT(Versions(), IsEmpty());
}

TEST_F(TransferTest, ArchivingThatFailsLeavesTheOldCopyWhereItWas) {
  job.RetryCount = 1;
  PutSource("yeni içerik");
  PutDest("eski", kSourceTime - kTicksPerDay);
  env.files.FailNext(FsOp::kCreateDirectories, "*\\.zeva_versions\\*", winerr::kAccessDenied);

  Copy();

  EXPECT_EQ(result.Errors, 1);
  EXPECT_EQ(DestContent(), "eski");
  EXPECT_TRUE(Exists(Work().part));
}

TEST_F(TransferTest, ReplacedCopyMovesToItsVersionFolderWithItsTime) {
  const std::string source = "\\\\?\\C:\\kaynak\\sub\\a.txt";
  env.files.PutFile(source, "yeni");
  env.files.PutFile("D:\\hedef\\sub\\a.txt", "eski kopya");
  env.files.SetLastWrite("D:\\hedef\\sub\\a.txt", kSourceTime);

  Copy(source);

  const std::string folder = VersionFolder(job, "\\\\?\\D:\\hedef\\sub\\a.txt");
  EXPECT_EQ(folder, "\\\\?\\D:\\hedef\\.zeva_versions\\sub\\a.txt");
  const auto versions = env.files.List(folder);
  ASSERT_THAT(versions, SizeIs(1));
  EXPECT_THAT(versions[0].name, ::testing::MatchesRegex("[0-9]{8}T[0-9]{9}-[0-9a-f]{32}\\.bak"));
  EXPECT_EQ(versions[0].name.substr(0, 18), "20260115T100000000");  // the fake clock's UTC now
  EXPECT_EQ(env.files.Content(folder + "\\" + versions[0].name), "eski kopya");
  EXPECT_EQ(versions[0].info.lastWriteUtc, kSourceTime);
}

}  // namespace
}  // namespace zeva::EnterpriseBackup::testing
