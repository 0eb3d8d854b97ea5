#pragma once

// A job on the fake machine, its run, and what the run leaves behind: the
// status entry, the progress record, the report rows and the target's files.
// NewMachine() starts a case of a table on a clean machine.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EnterpriseBackup/EnterpriseBackup.h"
#include "EnterpriseBackup/TargetIdentity.h"
#include "FakeRunEnv.h"
#include "LiveProgress/LiveProgress.h"
#include "Models/Storage.h"

namespace zeva::testing {

class RunFixture : public ::testing::Test {
 protected:
  RunFixture() {
    job.Id = "5f0c2a9e4b7d4c1e8a3f6b2d9e0c7a14";
    job.Name = "Belgeler";
    job.SourcePath = R"(C:\Veri)";
    job.TargetPath = R"(D:\Yedek)";
  }

  void NewMachine() {
    machine_.reset();
    machine_ = std::make_unique<FakeRunEnv>();
  }
  platform::fake::FakeEnv& fake() { return machine_->env; }
  platform::fake::FakeFileSystem& files() { return machine_->env.files; }
  std::string LogText() { return machine_->LogText(); }

  // Source files "<name>" below C:\Veri holding their own name.
  void PutSource(const std::vector<std::string>& names) {
    for (const std::string& name : names) files().PutFile(R"(C:\Veri\)" + name, name);
  }

  BackupResult RunJob(const StopTest& stop = {}) { return EnterpriseBackup::Run(job, stop); }

  std::optional<JobStatus> Status() {
    for (const JobStatus& status : Storage::LoadStatuses().Items)
      if (status.JobId == job.Id) return status;
    return std::nullopt;
  }
  std::string ResultText() {
    const auto status = Status();
    return status ? status->Result.value_or("") : "(kayıt yok)";
  }
  ProgressInfo Progress() { return ProgressStore::Read(job.Id).value_or(ProgressInfo{}); }

  std::vector<std::string> ReportFiles() { return machine_->Reports(job.Id); }
  // Rows of the only report of the job, header included.
  std::vector<std::string> ReportRows() {
    const std::vector<std::string> reports = ReportFiles();
    EXPECT_EQ(reports.size(), 1u);
    if (reports.empty()) return {};
    std::vector<std::string> rows;
    const std::string text = files().Content(reports.front());
    EXPECT_TRUE(text.ends_with("\r\n"));
    for (size_t begin = 0; begin < text.size();) {
      const size_t end = text.find("\r\n", begin);
      rows.push_back(text.substr(begin, end - begin));
      begin = end == std::string::npos ? text.size() : end + 2;
    }
    return rows;
  }
  static std::string TaskFailedRow(const std::string& message) {
    return "\"GÖREV\",\"HATA\",\"" + message + "\",\"\"";
  }

  // Files the run stored below the target, without the product's own names.
  std::vector<std::string> TargetFiles() {
    std::vector<std::string> stored;
    if (!files().Exists(R"(D:\Yedek)")) return stored;
    for (const std::string& file : files().FilesBelow(R"(D:\Yedek)"))
      if (file.find(R"(\.zeva)") == std::string::npos) stored.push_back(file);
    return stored;
  }

  BackupJob job;

 private:
  std::unique_ptr<FakeRunEnv> machine_ = std::make_unique<FakeRunEnv>();
};

}  // namespace zeva::testing
