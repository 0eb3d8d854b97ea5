#pragma once

// A job copying C:\kaynak to D:\hedef on the fake platform, with the run's
// report, progress and counters, and helpers to read what a file left behind.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Text.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "EnterpriseBackup/RunReport.h"
#include "EnterpriseBackup/TransferSteps.h"
#include "EnterpriseBackup/Versions.h"
#include "LiveProgress/LiveProgress.h"
#include "Models/Paths.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva::EnterpriseBackup::testing {

using platform::fake::FsOp;

inline constexpr int64_t kMiB = 1024 * 1024;

// Content whose every MiB differs from the others, so a misplaced chunk shows.
inline std::string Pattern(int64_t size, char seed = 'a') {
  std::string s(static_cast<size_t>(size), '\0');
  for (int64_t i = 0; i < size; ++i)
    s[static_cast<size_t>(i)] = static_cast<char>(seed + (i * 7 + i / kMiB * 13) % 23);
  return s;
}

class TransferTest : public ::testing::Test {
 protected:
  static constexpr const char* kSource = "\\\\?\\C:\\kaynak\\a.txt";
  static constexpr const char* kDest = "\\\\?\\D:\\hedef\\a.txt";
  static constexpr const char* kDestPlain = "D:\\hedef\\a.txt";

  TransferTest() : scope_(env) {
    env.files.AddDrive("D:");
    job.SourcePath = "C:\\kaynak";
    job.TargetPath = "D:\\hedef";
    env.files.CreateDirectories("C:\\kaynak");
    env.files.CreateDirectories("D:\\hedef");
    report = RunReport::Create(job.Id, env.clock.UtcNow());
    progress = std::make_unique<LiveProgress>(job.Id);
  }

  // Source and destination with their own content and last-write times.
  void PutSource(const std::string& content, Ticks lastWrite = kSourceTime) {
    env.files.PutFile(kSource, content);
    env.files.SetLastWrite(kSource, lastWrite);
  }
  void PutDest(const std::string& content, Ticks lastWrite = kSourceTime) {
    env.files.PutFile(kDest, content);
    env.files.SetLastWrite(kDest, lastWrite);
  }

  void Copy(const std::string& file = kSource) {
    CopyOne(job, file, result, stop, *report, *progress);
  }

  std::string DestContent() { return env.files.Content(kDest); }
  WorkFiles Work() { return WorkFilesOf(job, kDest); }
  bool Exists(const std::string& path) { return env.files.Stat(path).exists; }

  // Rows after the header, each as its raw CSV line.
  std::vector<std::string> ReportRows() {
    std::vector<std::string> rows;
    const std::string text = env.files.Content(report->Path());
    size_t start = text.find("\r\n") + 2;
    while (start < text.size()) {
      const size_t end = text.find("\r\n", start);
      rows.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return rows;
  }
  std::string LogText() {
    std::string all;
    if (!Exists(Paths::LogDir())) return all;
    for (const std::string& path : env.files.FilesBelow(Paths::LogDir())) all += env.files.Content(path);
    return all;
  }
  std::vector<std::string> Versions() {
    std::vector<std::string> names;
    const std::string folder = VersionFolder(job, kDest);
    if (!Exists(folder)) return names;
    for (const platform::DirEntry& e : env.files.List(folder)) names.push_back(e.name);
    return names;
  }

  // Leaves an interrupted transfer of the source: `cut` bytes in the ".part"
  // after a network drop on the only attempt.
  void Interrupt(int64_t cut) {
    const int retries = job.RetryCount;
    job.RetryCount = 1;
    env.files.FailReadAfter("*\\kaynak\\a.txt", cut, winerr::kNetNameDeleted);
    Copy();
    job.RetryCount = retries;
    result = BackupResult{};
  }

  static constexpr Ticks kSourceTime = 638'000'000'000'000'000;  // a fixed time in 2022

  platform::fake::FakeEnv env;
  platform::Env::Scope scope_;
  BackupJob job;
  std::unique_ptr<RunReport> report;
  std::unique_ptr<LiveProgress> progress;
  BackupResult result;
  StopTest stop = [] { return false; };
};

}  // namespace zeva::EnterpriseBackup::testing
