// What an unprivileged user can plant in a source folder that a root-run job
// backs up, on the real Linux layer: names that Windows cannot hold (one
// holding backslashes can read as a climb out of the folder), FIFOs, and
// names that differ only in letter case. Each fails on its own; the run
// never leaves its folders, never blocks, and copies everything else.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "Common/Text.h"
#include "EnterpriseBackup/EnterpriseBackup.h"
#include "EnterpriseBackup/SourceScan.h"
#include "EnterpriseBackup/SourceWalk.h"
#include "Models/Storage.h"
#include "Platform/HostFiles.h"
#include "Platform/TempFolder.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadHost;
using platform::testing::WriteHost;

class SourceNamesLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(setenv("ProgramData", tmp.Host("data").c_str(), 1), 0);
    fs::create_directories(tmp.Host("data"));
    source = tmp.Host("a/kaynak");
    target = tmp.Host("b/hedef");
    fs::create_directories(source);
    job.Name = "Adlar";
    job.SourcePath = tmp.Win("a/kaynak");
    job.TargetPath = tmp.Win("b/hedef");
    WriteHost(source / "düz.txt", "düz");
  }
  void TearDown() override { unsetenv("ProgramData"); }

  fs::path DataRoot() { return fs::path(tmp.Host("data")) / "ZevaBilgisayarYedekleme"; }
  std::string Report() {
    std::string all;
    for (const auto& entry : fs::directory_iterator(DataRoot() / "Reports" / job.Id))
      all += ReadHost(entry.path());
    return all;
  }
  std::string LogText() {
    std::string all;
    for (const auto& entry : fs::directory_iterator(DataRoot() / "Logs"))
      all += ReadHost(entry.path());
    return all;
  }
  // The report row of a file that failed on its own.
  static std::string FailedRow(const std::string& relative, const std::string& message) {
    return "\r\n\"" + relative + "\",\"HATA\",\"DOSYA_HATASI: " + message + "\",\"\"";
  }
  static std::string CopiedRow(const std::string& relative) {
    return "\r\n\"" + relative + "\",\"BAŞARILI\"";
  }

  platform::testing::TempFolder tmp;
  fs::path source, target;
  BackupJob job;
};

// The reported attack: beside a folder "d", a file whose one Linux name reads,
// with Windows' separators, as a climb out of the source and down to another
// folder. A run took it for d's child, read the file it climbed to and wrote
// its copy as far outside the target.
TEST_F(SourceNamesLinuxTest, NameClimbingOutThroughBackslashesFailsAloneAndNothingLeaves) {
  WriteHost(source / "d" / "içeride.txt", "içeride");
  WriteHost(tmp.Host("a/gizli/sır.txt"), "yalnız root okur");
  ::chmod(tmp.Host("a/gizli/sır.txt").c_str(), 0600);
  const std::string climbing = "d\\..\\..\\gizli\\sır.txt";
  WriteHost(source / climbing, "saldırgan");

  const BackupResult result = EnterpriseBackup::Run(job, {});
  EXPECT_EQ(result.Copied, 2);
  EXPECT_EQ(result.Errors, 1);
  EXPECT_FALSE(fs::exists(tmp.Host("b/gizli"))) << "written outside the target";
  EXPECT_EQ(ReadHost(target / "d" / "içeride.txt"), "içeride");
  EXPECT_EQ(ReadHost(tmp.Host("a/gizli/sır.txt")), "yalnız root okur");
  for (const auto& entry : fs::recursive_directory_iterator(target))
    EXPECT_EQ(entry.path().filename().string().find("sır"), std::string::npos) << entry.path();

  const std::string report = Report();
  EXPECT_NE(report.find(FailedRow(climbing, EnterpriseBackup::kInvalidFileNameMessage)),
            std::string::npos)
      << report;
  EXPECT_NE(LogText().find("DOSYA_HATASI: " + climbing + " | " +
                           EnterpriseBackup::kInvalidFileNameMessage),
            std::string::npos)
      << LogText();
}

TEST_F(SourceNamesLinuxTest, NamesWindowsCannotHoldFailOneByOneLegalDotNamesAreCopied) {
  // Names that only begin or end with dots are ordinary names.
  for (const char* name : {"..notlar.txt", "...", "sonu nokta.", "not:ta.txt"})
    WriteHost(source / name, name);
  WriteHost(source / "..gizli klasör" / "x.txt", "x");
  // Names read as a drive, or split by a backslash; a folder takes what it holds.
  for (const char* name : {"C:x", "ş:y.txt", "a\\b.txt", "\\baştan.txt", "sondan\\"})
    WriteHost(source / name, name);
  WriteHost(source / "k\\..\\l" / "y.txt", "y");
  WriteHost(source / "E:" / "z.txt", "z");

  const BackupResult result = EnterpriseBackup::Run(job, {});
  EXPECT_EQ(result.Copied, 6);
  EXPECT_EQ(result.Errors, 7);
  EXPECT_EQ(ReadHost(target / "..notlar.txt"), "..notlar.txt");
  EXPECT_EQ(ReadHost(target / "..."), "...");
  EXPECT_EQ(ReadHost(target / "sonu nokta."), "sonu nokta.");
  EXPECT_EQ(ReadHost(target / "..gizli klasör" / "x.txt"), "x");
  EXPECT_FALSE(fs::exists(target / "C:x"));
  EXPECT_FALSE(fs::exists(target / "a"));
  EXPECT_FALSE(fs::exists(target / "k"));
  EXPECT_FALSE(fs::exists(target / "E:"));

  const std::string report = Report();
  for (const char* name : {"C:x", "ş:y.txt", "a\\b.txt", "\\baştan.txt", "sondan\\"})
    EXPECT_NE(report.find(FailedRow(name, EnterpriseBackup::kInvalidFileNameMessage)),
              std::string::npos)
        << name << "\n"
        << report;
  for (const char* name : {"k\\..\\l", "E:"})
    EXPECT_NE(report.find(FailedRow(name, EnterpriseBackup::kInvalidFolderNameMessage)),
              std::string::npos)
        << name << "\n"
        << report;
  EXPECT_NE(report.find(CopiedRow("..notlar.txt")), std::string::npos) << report;
}

TEST_F(SourceNamesLinuxTest, FifoIsReportedAsNotBackedUpAndNeverBlocksTheRun) {
  WriteHost(source / "alt" / "b.txt", "b");
  ASSERT_EQ(::mkfifo((source / "boru").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((source / "alt" / "kuyruk").c_str(), 0666), 0);

  auto run = std::async(std::launch::async, [&] { return EnterpriseBackup::Run(job, {}); });
  if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // A reader waiting on a FIFO is let go by a writer coming and going.
    do {
      for (const fs::path& fifo : {source / "boru", source / "alt" / "kuyruk"}) {
        int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
    } while (run.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
    ADD_FAILURE() << "the run waited on a FIFO";
  }
  const BackupResult result = run.get();
  EXPECT_EQ(result.Copied, 2);
  EXPECT_EQ(result.Errors, 2);
  EXPECT_FALSE(fs::exists(fs::symlink_status(target / "boru")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(target / "alt" / "kuyruk")));
  const std::string report = Report();
  EXPECT_NE(report.find(FailedRow("boru", EnterpriseBackup::kSpecialFileMessage)),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(FailedRow("alt\\kuyruk", EnterpriseBackup::kSpecialFileMessage)),
            std::string::npos)
      << report;

  // A FIFO as the whole source is refused before anything is opened.
  job.SourcePath = tmp.Win("a/kaynak/boru");
  const BackupResult single = EnterpriseBackup::Run(job, {});
  EXPECT_EQ(single.Errors, 1);
  EXPECT_EQ(single.Copied, 0);
  EXPECT_NE(LogText().find(std::string("İŞLEM HATASI: DOSYA_HATASI | ") +
                           EnterpriseBackup::kSpecialFileMessage),
            std::string::npos)
      << LogText();
}

// On the product's paths letter case does not count, so two such names meet
// in one place on a share, and on any target read with Windows' rules.
TEST_F(SourceNamesLinuxTest, CaseTwinsNeverOverwriteEachOtherTheFirstIsCopied) {
  WriteHost(source / "RAPOR.txt", "1");
  WriteHost(source / "Rapor.txt", "2");
  WriteHost(source / "rapor.txt", "3");
  WriteHost(source / "KIŞ.txt", "4");
  WriteHost(source / "kış.txt", "5");
  WriteHost(source / "ALT" / "x.txt", "6");
  WriteHost(source / "ALT" / "yalnız.txt", "7");
  WriteHost(source / "Alt" / "x.txt", "8");

  const BackupResult result = EnterpriseBackup::Run(job, {});
  EXPECT_EQ(result.Copied, 5);
  EXPECT_EQ(result.Errors, 4);
  EXPECT_EQ(ReadHost(target / "RAPOR.txt"), "1");
  EXPECT_EQ(ReadHost(target / "KIŞ.txt"), "4");
  // Subfolders are walked last listed first: "Alt" before "ALT".
  EXPECT_EQ(ReadHost(target / "Alt" / "x.txt"), "8");
  EXPECT_EQ(ReadHost(target / "ALT" / "yalnız.txt"), "7");
  for (const char* later : {"Rapor.txt", "rapor.txt", "kış.txt", "ALT/x.txt"})
    EXPECT_FALSE(fs::exists(target / later)) << later;

  const std::string report = Report();
  const struct {
    const char* later;
    const char* first;
  } twins[] = {{"Rapor.txt", "RAPOR.txt"},
               {"rapor.txt", "RAPOR.txt"},
               {"kış.txt", "KIŞ.txt"},
               {"ALT\\x.txt", "Alt\\x.txt"}};
  for (const auto& twin : twins) {
    const std::string message = EnterpriseBackup::CaseTwinMessage(twin.first);
    const std::string row = FailedRow(twin.later, ReplaceAll(message, "\"", "\"\""));
    EXPECT_NE(report.find(row), std::string::npos) << row << "\n" << report;
  }

  // The next run leaves the first alone and fails the others again.
  const BackupResult again = EnterpriseBackup::Run(job, {});
  EXPECT_EQ(again.Skipped, 5);
  EXPECT_EQ(again.Errors, 4);
}

}  // namespace
}  // namespace zeva
