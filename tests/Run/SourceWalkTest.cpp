/*
 * Runs WalkSource on the fake file system of the FakeRunEnv base. The fixture plants eight files
 * under C:\Veri and marks the folder Bag and the file bag.txt as links. Walk collects every path
 * the walk hands to its callback and checks that each one is an existing plain file. The tests
 * then compare the order of delivery, the error count and the log lines for links, denied
 * listings, unreadable folders, single-file sources, missing sources and stopping. Errors add up
 * in the shared result field, so a test that walks twice must reset it between walks.
 */
#include <gtest/gtest.h>

#include "Common/Error.h"
#include "EnterpriseBackup/SourceWalk.h"
#include "FakeRunEnv.h"

namespace zeva::EnterpriseBackup {
namespace {

using platform::fake::FsOp;
using testing::Occurrences;

class SourceWalkTest : public ::testing::Test, protected testing::FakeRunEnv {
 protected:
  SourceWalkTest() {
    job.SourcePath = R"(C:\Veri)";
    job.TargetPath = R"(D:\Yedek)";
    // Bag\icerde.txt is stored as an ordinary file. Only SetLink below makes its folder a link, so
    // its absence from the walk shows the link is not followed.
    for (const char* name : {"b.txt", "a.txt", ".gizli", R"(Alt1\x.txt)", R"(Alt1\Derin\y.txt)",
                             R"(Alt2\z.txt)", R"(Bag\icerde.txt)", "bag.txt"})
      env.files.PutFile(std::string(R"(C:\Veri\)") + name, name);
    env.files.SetLink(R"(C:\Veri\Bag)", true);
    env.files.SetLink(R"(C:\Veri\bag.txt)", true);
  }

  // result is not cleared here, so each call adds its errors to what earlier calls counted.
  std::vector<std::string> Walk(const StopTest& stop = {}) {
    std::vector<std::string> delivered;
    WalkSource(job, stop, result, [&](const std::string& file, const platform::FileInfo& info) {
      // The check runs for every delivery, so any link, folder or missing entry passed to the
      // callback fails the test at once.
      EXPECT_TRUE(info.exists && !info.isDirectory && !info.isLink) << file;
      delivered.push_back(file);
    });
    return delivered;
  }

  BackupJob job;
  BackupResult result;
};

TEST_F(SourceWalkTest, FilesBeforeSubfoldersLastListedFirstLinksCountedNotFollowed) {
  EXPECT_EQ(Walk(), (std::vector<std::string>{R"(\\?\C:\Veri\.gizli)", R"(\\?\C:\Veri\a.txt)",
                                              R"(\\?\C:\Veri\b.txt)", R"(\\?\C:\Veri\Alt2\z.txt)",
                                              R"(\\?\C:\Veri\Alt1\x.txt)",
                                              R"(\\?\C:\Veri\Alt1\Derin\y.txt)"}));
  // The two errors are the link file and the link folder, logged under a file heading and a folder
  // heading.
  EXPECT_EQ(result.Errors, 2);
  const std::string log = LogText();
  EXPECT_NE(
      log.find(
          R"(DOSYA BAĞLANTI HATASI: \\?\C:\Veri\bag.txt | )"
          R"(Bağlantı / junction / reparse-point güvenlik nedeniyle atlandı: \\?\C:\Veri\bag.txt)"),
      std::string::npos)
      << log;
  EXPECT_NE(
      log.find(
          R"(KLASÖR BAĞLANTI HATASI: \\?\C:\Veri\Bag | )"
          R"(Bağlantı / junction / reparse-point güvenlik nedeniyle atlandı: \\?\C:\Veri\Bag)"),
      std::string::npos)
      << log;
}

TEST_F(SourceWalkTest, DeniedListingCountsFilesAndSubfoldersAndTheWalkGoesOn) {
  // Only the file listing and the subfolder listing of Alt1 fail. What is left to deliver is
  // .gizli, a.txt, b.txt and Alt2\z.txt, so 4.
  env.files.FailAlways(FsOp::kList, R"(C:\Veri\Alt1)", winerr::kAccessDenied);
  EXPECT_EQ(Walk().size(), 4u);
  EXPECT_EQ(result.Errors, 4);  // the link file, the link folder, two for Alt1
  const std::string log = LogText();
  EXPECT_EQ(Occurrences(log, R"(DOSYA LİSTELEME HATASI: \\?\C:\Veri\Alt1 | )"), 1) << log;
  EXPECT_EQ(Occurrences(log, R"(ALT KLASÖR LİSTELEME HATASI: \\?\C:\Veri\Alt1 | )"), 1) << log;
}

TEST_F(SourceWalkTest, UnreadableFolderOrLinkedSourceFolderIsCountedAndSkipped) {
  // A folder that cannot be inspected is logged under the same heading as a linked folder, and
  // only z.txt is lost. That gives 5 deliveries and 3 errors.
  env.files.FailAlways(FsOp::kStat, R"(\\?\C:\Veri\Alt2)", winerr::kAccessDenied);
  EXPECT_EQ(Walk().size(), 5u);
  EXPECT_EQ(Occurrences(LogText(), R"(KLASÖR BAĞLANTI HATASI: \\?\C:\Veri\Alt2 | )"), 1);
  EXPECT_EQ(result.Errors, 3);

  // Cleared because result keeps the errors of the walk above.
  result = {};
  // A linked source root is counted as one error and yields nothing, but it does not throw.
  env.files.SetLink(R"(C:\Veri)", true);
  EXPECT_TRUE(Walk().empty());
  EXPECT_EQ(result.Errors, 1);
}

TEST_F(SourceWalkTest, SingleFileSourceIsTheWholeListUnlessItIsALink) {
  job.SourcePath = R"(C:\Veri\a.txt)";
  EXPECT_EQ(Walk(), std::vector<std::string>{R"(\\?\C:\Veri\a.txt)"});

  // Unlike a linked root folder, a linked single-file source throws, and the error count stays 0.
  job.SourcePath = R"(C:\Veri\bag.txt)";
  try {
    Walk();
    FAIL() << "walked a link";
  } catch (const ZevaError& e) {
    EXPECT_STREQ(
        e.what(),
        R"(Bağlantı / junction / reparse-point güvenlik nedeniyle atlandı: \\?\C:\Veri\bag.txt)");
  }
  EXPECT_EQ(result.Errors, 0);
}

TEST_F(SourceWalkTest, MissingOrUnreachableSourceNamesThePathAsStored) {
  for (const char* source : {R"(C:\Yok)", R"(c:/Veri/yok/)", R"(\\nas\kapali\veri)"}) {
    job.SourcePath = source;
    try {
      Walk();
      FAIL() << source;
    } catch (const ZevaError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Kaynak yok veya SMB yetkisi eksik: ") + source);
    }
  }
}

TEST_F(SourceWalkTest, StopTestEndsTheWalkBetweenFiles) {
  int asked = 0;
  std::vector<std::string> delivered;
  // The stop test is asked before the folder and before each file. It first answers true on its
  // third question, so one file is delivered.
  EXPECT_THROW(
      WalkSource(
          job, [&] { return ++asked > 2; }, result,
          [&](const std::string& file, const platform::FileInfo&) { delivered.push_back(file); }),
      RunStopped);
  EXPECT_EQ(delivered.size(), 1u);  // folder, first file, then stopped
}

}  // namespace
}  // namespace zeva::EnterpriseBackup
