#pragma once

// What the tests of whole runs onto the private smbd share: a data folder of
// their own, a job from a source below the temp folder to a folder of a
// share, and a look at the server's side of that folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "BackupEngine/BackupEngine.h"
#include "Models/Models.h"
#include "Platform/TempFolder.h"
#include "Smb/SmbServer.h"

namespace zeva::smbtest {

// Regular files below `folder`, none when it is missing.
inline size_t FilesIn(const std::filesystem::path& folder) {
  size_t count = 0;
  std::error_code ignored;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ignored))
    if (e.is_regular_file()) ++count;
  return count;
}

class ShareRunSuite : public ServerSuite {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(tmp.Host("data"));
    ASSERT_EQ(setenv("ProgramData", tmp.Host("data").c_str(), 1), 0);
  }
  void TearDown() override { unsetenv("ProgramData"); }

  // `source` below the temp folder to `folder` of `share`, guest access,
  // versions kept.
  BackupJob ShareJob(const std::string& name, const std::string& source,
                     const std::string& share, const std::string& folder) {
    BackupJob job;
    job.Name = name;
    job.SourcePath = tmp.Win(source);
    job.TargetPath = R"(\\127.0.0.1\)" + share + "\\" + folder;
    job.UseNetworkCredentials = false;
    job.KeepVersions = true;
    return job;
  }
  std::filesystem::path HostTarget(const std::string& share, const std::string& folder) {
    return std::filesystem::path(server_->Folder(share)) / folder;
  }

  platform::testing::TempFolder tmp;
  const StopTest never = [] { return false; };
};

}  // namespace zeva::smbtest
