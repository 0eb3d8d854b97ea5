// The version folder: count and age limits, the newest version kept always.

#include <gmock/gmock.h>

#include <algorithm>

#include "TransferFixture.h"

namespace zeva::EnterpriseBackup::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(TransferTest, ElevenReplacementsWithLimitTenKeepTheTenNewest) {
  job.ConflictMode = ConflictMode::OverwriteAlways;
  job.MaxVersionsPerFile = 10;
  PutSource("içerik", env.clock.UtcNow());  // young content: only the count limit applies
  Copy();
  std::vector<std::string> archived;
  for (int i = 0; i < 11; ++i) {
    env.clock.Advance(kTicksPerMinute);
    Copy();
    const auto now = Sorted(Versions());
    for (const auto& name : now)
      if (std::find(archived.begin(), archived.end(), name) == archived.end()) archived.push_back(name);
  }

  EXPECT_EQ(result.Copied, 12);
  ASSERT_THAT(archived, SizeIs(11));
  EXPECT_THAT(Sorted(Versions()), ElementsAreArray(archived.begin() + 1, archived.end()));
}

struct TrimCase {
  const char* name;
  int retentionDays;
  int maxVersions;
  std::vector<int> agesInDays;  // in archiving order, oldest archived first
  std::vector<int> survivors;   // indexes into agesInDays
};

class TrimTest : public TransferTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(TrimTest, AppliesCountAndAgeButNeverRemovesTheNewest) {
  const TrimCase& c = GetParam();
  job.RetentionDays = c.retentionDays;
  job.MaxVersionsPerFile = c.maxVersions;
  const std::string folder = VersionFolder(job, kDest);
  std::vector<std::string> names;
  for (size_t i = 0; i < c.agesInDays.size(); ++i) {
    const std::string name = "2026010" + std::to_string(i + 1) + "T120000000-" + NewGuid() + ".bak";
    env.files.PutFile(folder + "\\" + name, "v");
    env.files.SetLastWrite(folder + "\\" + name, env.clock.UtcNow() - c.agesInDays[i] * kTicksPerDay);
    names.push_back(name);
  }
  env.files.PutFile(folder + "\\not-a-version.txt", "x");

  TrimVersions(job, kDest);

  std::vector<std::string> expected{"not-a-version.txt"};
  for (int index : c.survivors) expected.push_back(names[static_cast<size_t>(index)]);
  EXPECT_THAT(Sorted(Versions()), ElementsAreArray(Sorted(expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimTest,
    ::testing::Values(TrimCase{"OlderThanRetentionGoes", 90, 10, {100, 50, 10}, {1, 2}},
                      TrimCase{"SingleAncientVersionStays", 90, 10, {400}, {0}},
                      TrimCase{"NewestStaysWhateverItsAge", 30, 10, {400, 300, 200}, {2}},
                      TrimCase{"RetentionZeroOnlyCounts", 0, 2, {900, 800, 700, 600}, {2, 3}},
                      TrimCase{"CountBelowTwoCountsAsTwo", 0, 1, {3, 2, 1}, {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, TrimWithVersionsOffOrWithoutFolderDoesNothing) {
  EXPECT_NO_THROW(TrimVersions(job, kDest));
  const std::string folder = VersionFolder(job, kDest);
  for (int i = 0; i < 4; ++i) env.files.PutFile(folder + "\\2026010" + std::to_string(i) + "T000000000-x.bak", "v");
  job.KeepVersions = false;
  job.MaxVersionsPerFile = 2;

  TrimVersions(job, kDest);

  EXPECT_THAT(Versions(), SizeIs(4));
}

TEST_F(TransferTest, FailedDeletionEndsTheTrimButTheFileCountsAsCopied) {
  job.ConflictMode = ConflictMode::OverwriteAlways;
  job.MaxVersionsPerFile = 2;
  const std::string folder = VersionFolder(job, kDest);
  for (int i = 1; i <= 4; ++i)
    env.files.PutFile(folder + "\\2025010" + std::to_string(i) + "T000000000-x.bak", "v");
  PutSource("yeni");
  PutDest("eski");
  env.files.FailNext(FsOp::kDelete, "*.bak", winerr::kAccessDenied);

  Copy();

  EXPECT_EQ(result.Copied, 1);
  EXPECT_EQ(result.Errors, 0);
  EXPECT_THAT(ReportRows()[0], HasSubstr("\"BAŞARILI\""));
  EXPECT_THAT(LogText(), HasSubstr("SAKLAMA UYARISI: "));
  // Newest two stay by rule; the first deletion failed and ended the trim.
  EXPECT_THAT(Versions(), SizeIs(5));
}

TEST_F(TransferTest, NewestVersionSortsIgnoringCaseAndOnlyAmongBakFiles) {
  EXPECT_EQ(NewestVersion(job, kDest), std::nullopt);
  const std::string folder = VersionFolder(job, kDest);
  for (const char* name : {"20260101T000000000-a.bak", "20260102T000000000-b.BAK", "zzz.txt"})
    env.files.PutFile(folder + "\\" + name, name);
  env.files.CreateDirectories(folder + "\\20260103T000000000-c.bak");

  EXPECT_EQ(NewestVersion(job, kDest), folder + "\\20260102T000000000-b.BAK");
}

TEST_F(TransferTest, SingleFileJobKeepsVersionsUnderTheFileName) {
  job.SourcePath = "C:\\kaynak\\test.txt";
  env.files.PutFile("C:\\kaynak\\test.txt", "yeni içerik");
  env.files.PutFile("D:\\hedef\\test.txt", "eski");

  Copy("\\\\?\\C:\\kaynak\\test.txt");

  EXPECT_EQ(result.Copied, 1);
  EXPECT_THAT(env.files.FilesBelow("D:\\hedef\\.zeva_versions\\test.txt"), SizeIs(1));
}

}  // namespace
}  // namespace zeva::EnterpriseBackup::testing
