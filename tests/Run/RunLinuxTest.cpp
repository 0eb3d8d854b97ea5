// Whole runs on the real Linux layer: real links in the source, real file
// names, and the target lock held by another process.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Common/Error.h"
#include "EnterpriseBackup/EnterpriseBackup.h"
#include "EnterpriseBackup/TargetIdentity.h"
#include "Models/Paths.h"
#include "Models/Storage.h"
#include "Platform/ChildProcess.h"
#include "Platform/Platform.h"
#include "Platform/HostFiles.h"
#include "Platform/TempFolder.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadHost;
using platform::testing::WriteHost;
using platform::testing::ChildProcess;

class RunLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(setenv("ProgramData", tmp.Host("data").c_str(), 1), 0);
    fs::create_directories(tmp.Host("data"));
    source = tmp.Host("kaynak");
    target = tmp.Host("hedef");
    job.Name = "Linux";
    job.SourcePath = tmp.Win("kaynak");
    job.TargetPath = tmp.Win("hedef");
    WriteHost(source / "a.txt", "birinci");
    WriteHost(source / "tırnak\"lı.txt", "ikinci");
    WriteHost(source / "=topla.txt", "üçüncü");
    WriteHost(source / "alt" / "b.txt", "dördüncü");
  }
  void TearDown() override { unsetenv("ProgramData"); }

  fs::path ReportsFolder() {
    return fs::path(tmp.Host("data")) / "ZevaBilgisayarYedekleme" / "Reports" / job.Id;
  }
  std::string OnlyReport() {
    std::vector<fs::path> reports;
    for (const auto& entry : fs::directory_iterator(ReportsFolder()))
      reports.push_back(entry.path());
    EXPECT_EQ(reports.size(), 1u);
    return reports.empty() ? "" : ReadHost(reports.front());
  }
  std::string ResultText() {
    for (const JobStatus& status : Storage::LoadStatuses().Items)
      if (status.JobId == job.Id) return status.Result.value_or("");
    return "(kayıt yok)";
  }

  platform::testing::TempFolder tmp;
  fs::path source, target;
  BackupJob job;
};

TEST_F(RunLinuxTest, CopiesRealTreeBindsTargetAndNeverFollowsLinks) {
  fs::create_directory_symlink(source / "alt", source / "bag");
  fs::create_symlink(source / "a.txt", source / "bag.txt");

  const BackupResult first = EnterpriseBackup::Run(job, {});
  EXPECT_EQ(first.Copied, 4);
  EXPECT_EQ(first.Errors, 2);
  EXPECT_EQ(ReadHost(target / "tırnak\"lı.txt"), "ikinci");
  EXPECT_EQ(ReadHost(target / "alt" / "b.txt"), "dördüncü");
  EXPECT_FALSE(fs::exists(fs::symlink_status(target / "bag")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(target / "bag.txt")));
  const std::string marker = ReadHost(target / (".zeva-target-" + job.Id + ".id"));
  EXPECT_EQ(marker.size(), 32u);
  EXPECT_EQ(ReadHost(fs::path(tmp.Host("data")) / "ZevaBilgisayarYedekleme" / "TargetIdentities" /
                     (job.Id + ".txt")),
            marker);
  EXPECT_EQ(ResultText(), "Hatalı / kısmi");

  const std::string report = OnlyReport();
  EXPECT_TRUE(report.starts_with("\"Dosya\",\"Sonuç\",\"Açıklama\",\"Ek\"\r\n")) << report;
  EXPECT_NE(report.find("\r\n\"tırnak\"\"lı.txt\",\"BAŞARILI\",\"SHA-256="), std::string::npos)
      << report;
  EXPECT_NE(report.find("\r\n\"'=topla.txt\",\"BAŞARILI\""), std::string::npos) << report;
  EXPECT_EQ(report.find("bag"), std::string::npos) << report;

  const BackupResult second = EnterpriseBackup::Run(job, {});
  EXPECT_EQ(second.Skipped, 4);
  EXPECT_EQ(second.Copied, 0);
  EXPECT_EQ(second.Errors, 2);
}

TEST_F(RunLinuxTest, SingleFileSourceThatIsASymbolicLinkFailsTheRun) {
  fs::create_symlink(source / "a.txt", source / "kisayol.txt");
  job.SourcePath = tmp.Win("kaynak/kisayol.txt");
  const BackupResult result = EnterpriseBackup::Run(job, {});
  EXPECT_EQ(result.Errors, 1);
  EXPECT_EQ(result.Copied, 0);
  EXPECT_NE(OnlyReport().find("\"GÖREV\",\"HATA\",\"Bağlantı / junction / reparse-point güvenlik "
                              "nedeniyle atlandı: \\\\?\\" +
                              tmp.Win("kaynak") + "\\kisayol.txt\""),
            std::string::npos)
      << OnlyReport();
  EXPECT_FALSE(fs::exists(target / "kisayol.txt"));
}

TEST_F(RunLinuxTest, TargetLockHeldByAnotherProcessRefusesTheRunAtOnce) {
  BackupJob other = job;
  other.Id = NewGuid();
  other.SourcePath = tmp.Win("baska");
  ChildProcess holder([&](int receive, int send) {
    auto lock =
        platform::Env::Current().Objects().OpenMutex(EnterpriseBackup::TargetLockName(other));
    if (lock->Wait(0) == platform::NamedMutex::WaitResult::kTimeout) return 1;
    ChildProcess::WriteByte(send, 'h');
    ChildProcess::ReadByte(receive);  // hold until the test is done or kills us
    return 0;
  });
  ASSERT_EQ(holder.Receive(), 'h');

  try {
    EnterpriseBackup::Run(job, {});
    FAIL() << "ran beside another process's run";
  } catch (const ZevaError& e) {
    EXPECT_STREQ(e.what(), "Aynı hedefe yazan başka yedekleme görevi çalışıyor.");
  }
  EXPECT_FALSE(fs::exists(tmp.Host("data") + "/ZevaBilgisayarYedekleme/status.xml"));
  EXPECT_FALSE(fs::exists(ReportsFolder()));
  EXPECT_FALSE(fs::exists(target));

  // A holder that dies leaves the lock abandoned: the next run takes it.
  holder.Kill(SIGKILL);
  holder.Wait();
  EXPECT_EQ(EnterpriseBackup::Run(job, {}).Copied, 4);
  EXPECT_EQ(ResultText(), "Başarılı");
}

}  // namespace
}  // namespace zeva
