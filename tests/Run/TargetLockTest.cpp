/*
 * Checks how a job's target folder becomes a lock key. TargetLockPath resolves the stored text
 * like a full path, and TargetLockName builds a named-object name from a digest of the upper-cased
 * result. Only the target matters, never the source.
 */
#include <gtest/gtest.h>

#include "EnterpriseBackup/EnterpriseBackup.h"

namespace zeva::EnterpriseBackup {
namespace {

struct KeyTextCase {
  const char* stored;
  const char* keyText;
};

TEST(TargetLockPath, ResolvesLikeTheFullPathButKeepsTrailingSeparatorsAndBlanks) {
  // Leading blanks are trimmed but trailing blanks are kept. A run of separators collapses to one,
  // and a trailing separator survives. A climb above the drive root stops at the root. Forward
  // slashes become backslashes, and letter case is kept.
  const KeyTextCase cases[] = {
      {R"(D:\Yedek)", R"(D:\Yedek)"},
      {R"(D:\Yedek\)", R"(D:\Yedek\)"},
      {R"(D:\Yedek\\)", R"(D:\Yedek\)"},
      {"d:/yedek/", R"(d:\yedek\)"},
      {R"(D:\a\.\b\..\Yedek)", R"(D:\a\Yedek)"},
      {R"(D:\..\..\Yedek)", R"(D:\Yedek)"},
      {R"(D:\a\..)", R"(D:\)"},
      {R"(D:\)", R"(D:\)"},
      {R"(D:\Yedek )", R"(D:\Yedek )"},
      {R"(  D:\Yedek)", R"(D:\Yedek)"},
      {R"(\\nas\paylasim\yedek\)", R"(\\nas\paylasim\yedek\)"},
      {R"(\\nas\\paylasim\\a\..\yedek)", R"(\\nas\paylasim\yedek)"},
  };
  for (const KeyTextCase& c : cases)
    EXPECT_EQ(TargetLockPath(std::string(c.stored)), c.keyText) << c.stored;
}

BackupJob JobWritingTo(const std::string& target, const std::string& source = R"(C:\Veri)") {
  BackupJob job;
  job.SourcePath = source;
  job.TargetPath = target;
  return job;
}

TEST(TargetLockName, IsTheDigestOfTheUpperCasedFullTarget) {
  // SHA-256 of the UTF-8 of "D:\YEDEK\" and of "D:\IŞ\" (invariant: i -> I).
  EXPECT_EQ(TargetLockName(JobWritingTo(R"(d:\yedek\)")),
            "Global\\ZevaEnterprise_9ad67e05718c27d35fadaa52");
  EXPECT_EQ(TargetLockName(JobWritingTo(R"(D:\iş\)")),
            "Global\\ZevaEnterprise_289cab73dce9d51fa7cf593b");
}

TEST(TargetLockName, OneKeyPerTargetFolderAsWrittenWhateverTheSource) {
  const std::string base = TargetLockName(JobWritingTo(R"(D:\Yedek)", R"(C:\Veri)"));
  EXPECT_EQ(TargetLockName(JobWritingTo(R"(D:\Yedek)", R"(E:\Başka)")), base);
  EXPECT_EQ(TargetLockName(JobWritingTo(R"(d:/YEDEK)")), base);
  EXPECT_EQ(TargetLockName(JobWritingTo(R"(D:\Arşiv\..\Yedek)")), base);
  EXPECT_NE(TargetLockName(JobWritingTo(R"(D:\Yedek\)")), base);
  EXPECT_NE(TargetLockName(JobWritingTo(R"(D:\Yedek2)")), base);
}

}  // namespace
}  // namespace zeva::EnterpriseBackup
