// Hyper-V backups to a share on a private Samba server: the scheduled run
// connects with its sealed account and hands it to the worker, which copies
// and verifies the export through the share.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "HyperV/HyperVFixture.h"
#include "Smb/SmbServer.h"

namespace zeva::hypervtest {
namespace {

using ::testing::HasSubstr;

class SmbTargetTest : public smbtest::ServerSuite, public HyperVFixture {};

TEST_F(SmbTargetTest, ScheduledRunBacksUpToTheShareWithItsSealedAccount) {
  AddVm("Web01", "11111111-2222-3333-4444-555555555555", "Running", 2, 3 << 20);
  fs::path share = fs::path(server_->Folder("yedek")) / "hv";
  fs::create_directories(share);
  ASSERT_EQ(std::system(("chown " + std::string(smbtest::kUser) + " " + share.string()).c_str()), 0);
  const std::string target = "\\\\127.0.0.1\\yedek\\hv";
  auto create = [&](const std::string& password) {
    return Schedule({"-Action", "Create", "-VmB64", B64("Web01"), "-TargetB64", B64(target), "-StageB64",
                     B64(Win("stage")), "-CredentialInput"},
                    B64(smbtest::kUser) + "\n" + B64(password) + "\n");
  };
  ASSERT_EQ(create(smbtest::kPassword).exitCode, 0);
  std::string id;
  for (const auto& e : fs::directory_iterator(DataFolder() / "HyperVSchedules"))
    if (e.path().extension() == ".json") id = e.path().stem().string().substr(3);

  Result run = Schedule({"-Action", "Run", "-Id", id});
  std::string log = ReadFile(DataFolder() / "HyperVSchedules" / "Logs" / ("HV-" + id + ".log"));
  ASSERT_EQ(run.exitCode, 0) << run.err << log;
  EXPECT_THAT(log, HasSubstr("DOĞRULAMA BAŞARILI: 4 dosya; tam-hash=True"));
  fs::path published = OnlyFolder(share, "ZevaHyperV_");
  EXPECT_EQ(fs::file_size(published / "Web01" / "Virtual Hard Disks" / "disk1.vhdx"), 3u << 20);
  EXPECT_THAT(log, ::testing::Not(HasSubstr(smbtest::kPassword)));

  // The worker verifies the stored backup through the share, given the account.
  Result verify = Worker({"-Action", "Verify", "-BackupB64", B64(target + "\\" + published.filename().string()),
                          "-ShareCredentialInput"},
                         B64(smbtest::kUser) + "\n" + B64(smbtest::kPassword) + "\n");
  EXPECT_EQ(verify.exitCode, 0) << verify.err;

  // Probe writes, reads and deletes its file on the share.
  EXPECT_EQ(Schedule({"-Action", "Probe", "-Id", id}).exitCode, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(share), fs::directory_iterator()), 1);

  // A wrong password fails the run with the network error.
  ASSERT_EQ(create("yanlış").exitCode, 0);
  run = Schedule({"-Action", "Run", "-Id", id});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr("QNAP bağlantısı başarısız. Windows ağ hata kodu: "));
}

}  // namespace
}  // namespace zeva::hypervtest
