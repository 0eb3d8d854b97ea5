/*
 * Tests for RestoreTo on the fake platform, each restoring from D:\Yedek into C:\Geri unless given
 * another destination. The tests expect it to check the destination first, refusing relative,
 * non-absolute or non-empty destinations and those inside the source or backup folder without
 * writing anything. It then opens the network share session when the job uses credentials, and
 * only after that copies. The copy brings back current copies and empty folders, leaves out the
 * product's work names at the backup root and any links below it, verifies what it writes, and on
 * failure keeps the files already restored.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BackupOperations/BackupOperations.h"
#include "Engine/ErrorText.h"
#include "NetworkCredentials/NetworkShareSession.h"
#include "Operations/OperationsFixture.h"

namespace zeva {
namespace {

using platform::fake::FsOp;
using test::ErrorText;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Shared refusal for a destination that is missing, not empty, not a folder or out of reach.
const char* const kNotEmpty = "Geri yükleme hedefi mevcut ve BOŞ bir mutlak klasör olmalı.";
// Refusal for a destination under the source or backup folder.
const char* const kInside = "Geri yükleme hedefi kaynak veya yedek klasörünün altında olamaz.";

class RestoreTest : public test::OperationsFixture {
 protected:
  // The default destination exists and is empty, as RestoreTo requires.
  RestoreTest() { env.files.CreateDirectories(R"(C:\Geri)"); }

  void Restore(const std::string& destination = R"(C:\Geri)") {
    BackupOperations::RestoreTo(job, destination);
  }
};

TEST_F(RestoreTest, RefusesUnfitDestinationsAndWritesNothing) {
  Backed("a.txt", "bir");
  env.files.PutFile(R"(C:\Dolu\x.txt)", "x");
  env.files.CreateDirectories(R"(C:\BosAlt\bos)");
  env.files.PutFile(R"(C:\dosya.txt)", "x");
  env.files.CreateDirectories(R"(C:\Veri\Geri)");
  env.files.CreateDirectories(R"(D:\Yedek\geri)");
  env.files.PutFile(R"(D:\Yedek\Dolu\x.txt)", "x");

  struct RefusalCase {
    const char* destination;
    std::string expected;
  };
  const RefusalCase cases[] = {
      {"", "Geri yükleme için mutlak yol gerekli."},
      {"Geri", "Geri yükleme için mutlak yol gerekli."},
      {R"(alt\Geri)", "Geri yükleme için mutlak yol gerekli."},
      {R"(\Geri)", R"(Mutlak Windows yolu gerekli: \Geri)"},
      {"/Geri", "Mutlak Windows yolu gerekli: /Geri"},
      {"C:Geri", "Mutlak Windows yolu gerekli: C:Geri"},
      {"C:", "Mutlak Windows yolu gerekli: C:"},
      {R"(C:\Yok)", kNotEmpty},
      {R"(C:\Dolu)", kNotEmpty},
      {R"(C:\BosAlt)", kNotEmpty},  // even one empty subfolder
      {R"(C:\dosya.txt)", kNotEmpty},
      {R"(\\NAS\Geri)", kNotEmpty},  // a share out of reach
      {R"(C:\Veri\Geri)", kInside},
      {R"(D:\Yedek\geri)", kInside},
      {R"(d:/YEDEK/Geri/)", kInside},
      {R"(\\?\D:\Yedek\Geri)", kInside},
      {R"(D:\Yedek\Dolu)", kNotEmpty},  // emptiness is checked first
  };
  // Snapshots of all of C: before and after show that no refusal wrote anything there.
  const std::vector<std::string> before = Below("C:");
  for (const RefusalCase& c : cases)
    EXPECT_EQ(ErrorText([&] { Restore(c.destination); }), c.expected) << c.destination;
  EXPECT_EQ(Below("C:"), before);
}

// The product makes its work names only at the backup's root; the same names
// deeper down are a user's files and folders and come back like any other.
TEST_F(RestoreTest, RestoresCurrentCopiesAndEmptyFoldersWithoutTheRootsWorkNames) {
  // The root entries mix work names in several letter cases with user files whose names only
  // resemble them.
  env.files.PutFile(R"(D:\Yedek\a.txt)", "bir");
  env.files.PutFile(R"(D:\Yedek\.zeva-target-id)", "kimlik");
  env.files.PutFile(R"(D:\Yedek\.ZEVA-resume.sig)", "imza");
  env.files.PutFile(R"(D:\Yedek\zeva-olmayan.txt)", "kullanıcının");
  env.files.PutFile(R"(D:\Yedek\.zevanot.txt)", "kullanıcının");
  env.files.PutFile(R"(D:\Yedek\.zeva_versions\a.txt.20260101)", "eski");
  env.files.PutFile(R"(D:\Yedek\.Zeva_Work\a.txt.part)", "yarım");
  env.files.PutFile(R"(D:\Yedek\alt\b.txt)", "iki");
  env.files.PutFile(R"(D:\Yedek\alt\.zeva-x)", "iş");
  env.files.PutFile(R"(D:\Yedek\alt\.ZEVA_VERSIONS\b.txt.20260101)", "eski");
  env.files.PutFile(R"(D:\Yedek\alt\derin\.zeva_work\c.part)", "yarım");
  env.files.CreateDirectories(R"(D:\Yedek\bos\daha bos)");
  env.files.PutFile(R"(D:\Yedek\baglanti\x.txt)", "başka disk");
  env.files.SetLink(R"(D:\Yedek\baglanti)", true);
  env.files.PutFile(R"(D:\Yedek\kisayol.txt)", "link");
  env.files.SetLink(R"(D:\Yedek\kisayol.txt)", true);

  Restore();

  // At the root, .zeva-target-id, .ZEVA-resume.sig, .zeva_versions and .Zeva_Work are gone while
  // .zevanot.txt and zeva-olmayan.txt return; below the root the same names return, as do empty
  // folders, while both links are left out.
  EXPECT_THAT(Below(R"(C:\Geri)"),
              ElementsAre(R"(.zevanot.txt)", R"(a.txt)", R"(alt\)", R"(alt\.zeva-x)",
                          R"(alt\.ZEVA_VERSIONS\)", R"(alt\.ZEVA_VERSIONS\b.txt.20260101)",
                          R"(alt\b.txt)", R"(alt\derin\)", R"(alt\derin\.zeva_work\)",
                          R"(alt\derin\.zeva_work\c.part)", R"(bos\)", R"(bos\daha bos\)",
                          "zeva-olmayan.txt"));
  EXPECT_EQ(env.files.Content(R"(C:\Geri\alt\b.txt)"), "iki");
  EXPECT_EQ(env.files.Content(R"(C:\Geri\alt\.zeva-x)"), "iş");
  EXPECT_EQ(env.files.Content(R"(C:\Geri\zeva-olmayan.txt)"), "kullanıcının");
}

TEST_F(RestoreTest, BackupRootOnAMountPointIsRestored) {
  env.files.PutFile(R"(D:\Yedek\alt\b.txt)", "iki");
  // Here the backup root itself is a link; only links below the root are left out, and a trailing
  // backslash on the destination is accepted.
  env.files.SetLink(R"(D:\Yedek)", true);
  Restore(R"(C:\Geri\)");
  EXPECT_THAT(Below(R"(C:\Geri)"), ElementsAre(R"(alt\)", R"(alt\b.txt)"));
}

TEST_F(RestoreTest, MissingBackupFolderFailsInsteadOfRestoringNothing) {
  // The restore fails with the path-not-found message and the backup path rather than succeeding
  // with nothing copied.
  EXPECT_EQ(ErrorText([&] { Restore(); }),
            SystemMessage(winerr::kPathNotFound) + R"( D:\Yedek)");
}

TEST_F(RestoreTest, SingleFileJobDependsOnTheSourceAsItIsNow) {
  env.files.PutFile(R"(C:\Veri\rapor.xlsx)", "tablo");
  env.files.PutFile(R"(D:\Yedek\rapor.xlsx)", "tablo");
  env.files.PutFile(R"(D:\Yedek\eski-rapor.xlsx)", "eski");
  env.files.PutFile(R"(D:\Yedek\.zeva-target-id)", "kimlik");
  // While the source file exists only its own copy is restored, not eski-rapor.xlsx;
  // .zeva-target-id stays out in both runs.
  job.SourcePath = R"(C:\Veri\rapor.xlsx)";

  Restore();
  EXPECT_THAT(Below(R"(C:\Geri)"), ElementsAre("rapor.xlsx"));
  EXPECT_EQ(env.files.Content(R"(C:\Geri\rapor.xlsx)"), "tablo");

  // With the source file gone the whole backup folder comes back.
  env.files.Delete(R"(C:\Veri\rapor.xlsx)");
  // A second, fresh destination, since C:\Geri is no longer empty.
  env.files.CreateDirectories(R"(C:\Geri2)");
  Restore(R"(C:\Geri2)");
  EXPECT_THAT(Below(R"(C:\Geri2)"), ElementsAre("eski-rapor.xlsx", "rapor.xlsx"));
}

TEST_F(RestoreTest, FailureHalfWayKeepsWhatWasRestoredAndVerified) {
  env.files.PutFile(R"(D:\Yedek\a.txt)", "bir");
  env.files.PutFile(R"(D:\Yedek\b.txt)", "iki");
  env.files.PutFile(R"(D:\Yedek\c.txt)", "üç");

  struct FailureCase {
    const char* what;
    std::function<void()> arrange;
    std::string expected;
  };
  bool changeStoredB = false;
  // On the close of a b.txt the stored copy is replaced once, so the restored bytes no longer
  // match the stored copy when verified.
  env.files.SetOperationHook([&](FsOp op, const std::string& path) {
    // A backup replacing the stored copy while it is restored.
    if (changeStoredB && op == FsOp::kClose && path.ends_with(R"(\b.txt)")) {
      changeStoredB = false;
      env.files.PutFile(R"(D:\Yedek\b.txt)", "iki, yeni");
    }
  });
  // The first case fails verification naming the stored copy; the second makes the write of b.txt
  // under C:\Geri2 fail with disk full, matched through the wildcard pattern.
  const FailureCase cases[] = {
      {"restored file differs", [&] { changeStoredB = true; },
       R"(Dosya doğrulanamadı: D:\Yedek\b.txt)"},
      {"disk full", [&] { env.files.FailNext(FsOp::kWrite, R"(C:\Geri*\b.txt)", winerr::kDiskFull); },
       SystemMessage(winerr::kDiskFull) + R"( C:\Geri2\b.txt)"},
  };
  // Each case needs its own empty destination, since the first leaves a.txt behind in C:\Geri.
  const std::string destinations[] = {R"(C:\Geri)", R"(C:\Geri2)"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string destination = destinations[i];
    env.files.CreateDirectories(destination);
    cases[i].arrange();
    EXPECT_EQ(ErrorText([&] { Restore(destination); }), cases[i].expected) << cases[i].what;
    // a.txt, restored before the failure, stays and c.txt is never written: the restore handled
    // a.txt, b.txt, c.txt in that order and stopped at b.txt.
    EXPECT_EQ(env.files.Content(destination + R"(\a.txt)"), "bir") << cases[i].what;
    EXPECT_FALSE(env.files.Exists(destination + R"(\c.txt)")) << cases[i].what;
  }
}

TEST_F(RestoreTest, ChecksComeBeforeTheShareSessionWhichComesBeforeAnyCopy) {
  Backed("a.txt", "bir");
  job.UseNetworkCredentials = true;
  // Opening a session directly gives the error text the restore is expected to pass on; the
  // assertion needs that text to be non-empty.
  const std::string sessionError = ErrorText([&] { NetworkShareSession::Open(job); });
  ASSERT_NE(sessionError, "") << "needs a job whose session cannot open";

  // A relative destination is refused before any session is tried.
  EXPECT_EQ(ErrorText([&] { Restore("Geri"); }), "Geri yükleme için mutlak yol gerekli.");
  EXPECT_EQ(ErrorText([&] { Restore(); }), sessionError);
  // Nothing reaches the destination when the session fails.
  EXPECT_THAT(Below(R"(C:\Geri)"), IsEmpty());
}

}  // namespace
}  // namespace zeva
