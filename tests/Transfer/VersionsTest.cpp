// The version folder: count and age limits, the newest version kept always.

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <limits>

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

// A version's name as NewVersionName gives it when archiving at `utc`.
std::string VersionName(Ticks utc) {
  const CivilTime c = ToCivil(utc);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02d%03d", c.year, c.month, c.day,
                c.hour, c.minute, c.second, c.fraction / 10'000);
  return std::string(stamp) + "-" + NewGuid() + ".bak";
}

struct TrimCase {
  const char* name;
  int retentionDays;
  int maxVersions;
  std::vector<int> archivedDaysAgo;  // in archiving order, oldest archived first
  int contentDaysAgo;                // when every version's content last changed at the source
  std::vector<int> survivors;        // indexes into archivedDaysAgo
};

class TrimTest : public TransferTest, public ::testing::WithParamInterface<TrimCase> {};

// The age limit counts from the archiving, which the name tells; the
// content's last-write time (that of the source when it was copied) never
// decides.
TEST_P(TrimTest, AppliesCountAndAgeButNeverRemovesTheNewest) {
  const TrimCase& c = GetParam();
  job.RetentionDays = c.retentionDays;
  job.MaxVersionsPerFile = c.maxVersions;
  const std::string folder = VersionFolder(job, kDest);
  const Ticks now = env.clock.UtcNow();
  std::vector<std::string> names;
  for (int days : c.archivedDaysAgo) {
    const std::string name = VersionName(now - days * kTicksPerDay - kTicksPerMinute);
    env.files.PutFile(folder + "\\" + name, "v");
    env.files.SetLastWrite(folder + "\\" + name, now - c.contentDaysAgo * kTicksPerDay);
    names.push_back(name);
  }
  env.files.PutFile(folder + "\\not-a-version.txt", "x");

  TrimVersions(job, kDest);

  std::vector<std::string> expected{"not-a-version.txt"};
  for (int index : c.survivors) expected.push_back(names[static_cast<size_t>(index)]);
  EXPECT_THAT(Sorted(Versions()), ElementsAreArray(Sorted(expected)));
}

constexpr int kLongUnchanged = 5000;  // days: content older than any limit below

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimTest,
    ::testing::Values(
        TrimCase{"ArchivedBeforeRetentionGoes", 90, 10, {100, 50, 10}, 0, {1, 2}},
        TrimCase{"LongUnchangedContentArchivedLatelyStays", 90, 10, {100, 50, 10}, kLongUnchanged, {1, 2}},
        TrimCase{"SingleAncientVersionStays", 90, 10, {400}, kLongUnchanged, {0}},
        TrimCase{"NewestStaysWhateverItsAge", 30, 10, {400, 300, 200}, 0, {2}},
        TrimCase{"RetentionZeroOnlyCounts", 0, 2, {900, 800, 700, 600}, kLongUnchanged, {2, 3}},
        TrimCase{"CountBelowTwoCountsAsTwo", 0, 1, {3, 2, 1}, 0, {1, 2}},
        // Limits reaching back before the clock's first day are no age limit
        // at all (the largest one used to overflow and delete all but one).
        TrimCase{"RetentionBeforeYearOneKeepsAll", 800'000, 10, {3000, 2000, 1000}, kLongUnchanged, {0, 1, 2}},
        TrimCase{"LargestRetentionKeepsAll", std::numeric_limits<int>::max(), 10, {3000, 2000, 1000},
                 kLongUnchanged, {0, 1, 2}},
        TrimCase{"LargestRetentionStillCounts", std::numeric_limits<int>::max(), 2, {3, 2, 1}, 0, {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// A ".bak" without a valid time in its name (put there by hand) cannot be
// judged by age: only the count limit removes it.
TEST_F(TransferTest, VersionWithoutArchiveTimeIsLeftToTheCountLimit) {
  job.RetentionDays = 30;
  job.MaxVersionsPerFile = 10;
  const std::string folder = VersionFolder(job, kDest);
  const Ticks now = env.clock.UtcNow();
  const std::string newest = VersionName(now - kTicksPerDay);
  for (const std::string& name :
       {VersionName(now - 400 * kTicksPerDay), std::string("20251399T250000000-elle.bak"),
        std::string("20240101T000000000.bak"), newest, std::string("elle-konmus.bak")})
    env.files.PutFile(folder + "\\" + name, "v");

  TrimVersions(job, kDest);

  // "elle-konmus.bak" sorts last, so it takes position 0 and stays anyway;
  // the day-old version is young; the impossible stamp cannot be judged.
  // The 400-day-old version goes, as does "20240101T000000000.bak", whose
  // stamp is valid.
  EXPECT_THAT(Sorted(Versions()),
              ElementsAre("20251399T250000000-elle.bak", newest, "elle-konmus.bak"));
}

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
