// Whole backups through the product onto shares of the private smbd: the
// real Linux layer, a temporary ProgramData; the guest share without an
// account, the other with the job's own stored account.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>

#include "BackupEngine/BackupEngine.h"
#include "BackupOperations/BackupOperations.h"
#include "NetworkCredentials/NetworkCredentialStore.h"
#include "Platform/HostFiles.h"
#include "Platform/TempFolder.h"
#include "Smb/SmbServer.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadHost;
using platform::testing::WriteHost;

// Files below `root` as "relative path=content".
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file())
      files.insert(fs::relative(e.path(), root).string() + "=" + ReadHost(e.path()));
  return files;
}

class SmbBackupTest : public smbtest::ServerSuite {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.Host("data"));
    ASSERT_EQ(setenv("ProgramData", tmp.Host("data").c_str(), 1), 0);
    WriteHost(tmp.Host("kaynak/a.txt"), "birinci");
    WriteHost(tmp.Host("kaynak/rapor şubat ğüşiöç.txt"), "ikinci");
    WriteHost(tmp.Host("kaynak/alt/derin/b.bin"), std::string(300000, 'x'));
  }
  void TearDown() override { unsetenv("ProgramData"); }

  platform::testing::TempFolder tmp;
};

// Every file the product wrote below ProgramData, as one text.
std::string AllData(const fs::path& root) {
  std::string all;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) all += ReadHost(e.path());
  return all;
}

TEST_F(SmbBackupTest, BacksUpVerifiesAndRestoresThroughAShare) {
  struct Case {
    const char* share;
    bool ownAccount;  // the job's stored account, else none (guest)
  };
  const Case cases[] = {{"misafir", false}, {"yedek", true}};
  const StopTest never = [] { return false; };
  const std::set<std::string> source = Tree(tmp.Host("kaynak"));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.share);
    BackupJob job;
    job.Name = "Ağ";
    job.SourcePath = tmp.Win("kaynak");
    job.TargetPath = std::string(R"(\\127.0.0.1\)") + c.share + R"(\hedef)";
    job.UseNetworkCredentials = c.ownAccount;
    if (c.ownAccount) NetworkCredentialStore::Save(job.Id, smbtest::kUser, smbtest::kPassword);

    BackupResult first = BackupEngine::Run(job, never);
    EXPECT_EQ(first.Copied, 3);
    EXPECT_EQ(first.Skipped, 0);
    EXPECT_EQ(first.Errors, 0);
    EXPECT_FALSE(first.Cancelled);
    // What the server holds, read on its own disk (the product's own work
    // names beside the copies are left out).
    std::set<std::string> stored;
    for (const std::string& file : Tree(server_->Folder(c.share) + "/hedef"))
      if (file.rfind(".zeva", 0) != 0) stored.insert(file);
    EXPECT_EQ(stored, source);

    BackupResult second = BackupEngine::Run(job, never);
    EXPECT_EQ(second.Copied, 0);
    EXPECT_EQ(second.Skipped, 3);
    EXPECT_EQ(second.Errors, 0);

    EXPECT_EQ(BackupOperations::VerifyStoredFiles(job), 3);
    const std::string restored = std::string("geri-") + c.share;
    fs::create_directories(tmp.Host(restored));
    BackupOperations::RestoreTo(job, tmp.Win(restored));
    EXPECT_EQ(Tree(tmp.Host(restored)), source);
  }
  // Logs, reports and the sealed account: the password is in none of them.
  EXPECT_EQ(AllData(tmp.Host("data")).find(smbtest::kPassword), std::string::npos);
}

}  // namespace
}  // namespace zeva
