/*
 * Tests VerifyStoredFiles, which walks the job's source and compares each file with its copy at
 * the same relative path under the target. It returns how many files match and throws at the first
 * file whose copy is missing, is a folder, differs, or cannot be read. Files found only in the
 * backup do not count, because the walk starts from the source. Links below the source are
 * skipped, but the source root itself is walked. When the job uses network credentials, the share
 * session is opened first, and if it fails no file is read.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "BackupOperations/BackupOperations.h"
#include "Engine/ErrorText.h"
#include "NetworkCredentials/NetworkShareSession.h"
#include "Operations/OperationsFixture.h"

namespace zeva {
namespace {

using platform::fake::FsOp;
using test::ErrorText;

class VerifyTest : public test::OperationsFixture {
 protected:
  // Three source files with copies; the backup also holds what the source
  // no longer has, old versions and work files.
  void BuildTree() {
    Backed("a.txt", "bir");
    Backed(R"(alt\b.txt)", "iki");
    Backed(R"(alt\derin\c.txt)", "üç");
    env.files.PutFile(R"(D:\Yedek\silinen.txt)", "yalnız yedekte");
    env.files.PutFile(R"(D:\Yedek\.zeva_versions\a.txt.20260101)", "eski");
    env.files.PutFile(R"(D:\Yedek\.zeva-target-id)", "kimlik");
  }

  int Verify() { return BackupOperations::VerifyStoredFiles(job); }
};

TEST_F(VerifyTest, CountsEverySourceFileWhoseCopyMatches) {
  BuildTree();
  // Only the three source files count. The deleted file, the old version and the target id file
  // under D:\Yedek add nothing.
  EXPECT_EQ(Verify(), 3);
}

// When the source is a single file, only its copy of the same name directly in the target is
// compared. baska.txt is ignored.
TEST_F(VerifyTest, SingleFileSourceReturnsOne) {
  env.files.PutFile(R"(C:\Veri\rapor.xlsx)", "tablo");
  env.files.PutFile(R"(D:\Yedek\rapor.xlsx)", "tablo");
  env.files.PutFile(R"(D:\Yedek\baska.txt)", "başka");
  job.SourcePath = R"(C:\Veri\rapor.xlsx)";
  EXPECT_EQ(Verify(), 1);
}

TEST_F(VerifyTest, LinksBelowTheSourceAreNotFollowed) {
  BuildTree();
  // No copies exist for what lies behind the links: following one would fail.
  env.files.PutFile(R"(C:\Veri\baglanti\x.txt)", "başka disk");
  env.files.SetLink(R"(C:\Veri\baglanti)", true);
  env.files.PutFile(R"(C:\Veri\alt\kisayol.txt)", "link");
  env.files.SetLink(R"(C:\Veri\alt\kisayol.txt)", true);
  EXPECT_EQ(Verify(), 3);

  // The job's own source root is walked even when it is a mount point.
  env.files.SetLink(R"(C:\Veri)", true);
  EXPECT_EQ(Verify(), 3);
}

// Each case rebuilds the tree and changes one thing. A mismatch names the source file, not the
// copy. A missing source or an unreachable share gives one general message, and a read failure
// gives the system message followed by the source path.
TEST_F(VerifyTest, FailsAtTheFirstMismatchNamingTheSourceFile) {
  struct FailureCase {
    const char* what;
    const char* sourcePath;
    std::function<void()> change;
    std::string expected;
  };
  const FailureCase cases[] = {
      {"source changed since the run", R"(C:\Veri)",
       [&] { env.files.PutFile(R"(C:\Veri\alt\b.txt)", "iki, değişti"); },
       R"(Dosya doğrulanamadı: C:\Veri\alt\b.txt)"},
      {"copy missing", R"(C:\Veri)",
       [&] { env.files.Delete(R"(D:\Yedek\alt\derin\c.txt)"); },
       R"(Dosya doğrulanamadı: C:\Veri\alt\derin\c.txt)"},
      {"copy is a folder", R"(C:\Veri)",
       [&] {
         // The copy is replaced by a folder of the same name.
         env.files.Delete(R"(D:\Yedek\a.txt)");
         env.files.CreateDirectories(R"(D:\Yedek\a.txt)");
       },
       R"(Dosya doğrulanamadı: C:\Veri\a.txt)"},
      {"single file changed", R"(C:\Veri\a.txt)",
       [&] { env.files.PutFile(R"(C:\Veri\a.txt)", "bir, değişti"); },
       R"(Dosya doğrulanamadı: C:\Veri\a.txt)"},
      {"source missing", R"(C:\Yok)", [] {}, "Kaynak klasöre erişilemiyor."},
      {"share out of reach", R"(\\NAS\Veri)", [] {}, "Kaynak klasöre erişilemiyor."},
      {"source file cannot be read", R"(C:\Veri)",
       [&] { env.files.FailNext(FsOp::kOpenRead, R"(C:\Veri\alt\b.txt)", winerr::kAccessDenied); },
       SystemMessage(winerr::kAccessDenied) + R"( C:\Veri\alt\b.txt)"},
  };
  for (const FailureCase& c : cases) {
    BuildTree();
    job.SourcePath = c.sourcePath;
    c.change();
    EXPECT_EQ(ErrorText([&] { Verify(); }), c.expected) << c.what;
    // The folder from the "copy is a folder" case is removed, so that the next case's BuildTree
    // can store a.txt there again.
    if (env.files.Exists(R"(D:\Yedek\a.txt)") && env.files.Stat(R"(D:\Yedek\a.txt)").isDirectory)
      env.files.RemoveDirectory(R"(D:\Yedek\a.txt)");
  }
}

// The expected error is taken by calling Open directly on the same job. Verify must throw that
// exact text with no kOpenRead at all, which shows the session comes before any file is read.
TEST_F(VerifyTest, OpensTheJobsShareSessionFirst) {
  BuildTree();
  job.UseNetworkCredentials = true;
  const std::string sessionError = ErrorText([&] { NetworkShareSession::Open(job); });
  ASSERT_NE(sessionError, "") << "needs a job whose session cannot open";
  int reads = 0;
  // The hook counts only kOpenRead operations, adding the bool to the int.
  env.files.SetOperationHook([&](FsOp op, const std::string&) { reads += op == FsOp::kOpenRead; });

  EXPECT_EQ(ErrorText([&] { Verify(); }), sessionError);
  EXPECT_EQ(reads, 0);
}

}  // namespace
}  // namespace zeva
