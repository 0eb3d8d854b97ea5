#pragma once

// A job with source C:\Veri and backup D:\Yedek on the fake platform, with
// helpers that build the backup tree by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Models/Models.h"
#include "Models/Paths.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva::test {

class OperationsFixture : public ::testing::Test {
 protected:
  OperationsFixture() {
    env.files.AddDrive("D:");
    job.Name = "Belgeler";
    job.SourcePath = R"(C:\Veri)";
    job.TargetPath = R"(D:\Yedek)";
  }

  // A source file and its stored copy with the same content.
  void Backed(const std::string& relative, const std::string& content) {
    env.files.PutFile(R"(C:\Veri\)" + relative, content);
    env.files.PutFile(R"(D:\Yedek\)" + relative, content);
  }

  std::string LogText() {
    std::string text;
    for (const std::string& file : env.files.FilesBelow(Paths::LogDir()))
      text += env.files.Content(file);
    return text;
  }

  static int Count(const std::string& text, const std::string& needle) {
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
      ++count;
    return count;
  }

  // Paths below `folder` (files and folders), relative to it, in path order.
  std::vector<std::string> Below(const std::string& folder) {
    const std::string prefix = folder + "\\";
    std::vector<std::string> names;
    for (const platform::fake::FakeEntry& e : env.files.Entries())
      if (e.path.size() > prefix.size() && e.path.compare(0, prefix.size(), prefix) == 0)
        names.push_back(e.path.substr(prefix.size()) + (e.isDirectory ? "\\" : ""));
    return names;
  }

  platform::fake::FakeEnv env;
  platform::Env::Scope scope{env};
  BackupJob job;
};

}  // namespace zeva::test
