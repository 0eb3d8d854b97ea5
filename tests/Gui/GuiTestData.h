#pragma once

// Jobs, statuses and progress records for the window tests, on the fake
// platform: drive C: and the share \\nas\yedek exist.

#include <string>

#include "LiveProgress/LiveProgress.h"
#include "Models/Models.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva::guitest {

inline constexpr const char* kJobA = "0f3c2b1a9d8e4f7a8b6c5d4e3f2a1b0c";
inline constexpr const char* kJobB = "1a2b3c4d5e6f708192a3b4c5d6e7f809";
inline constexpr const char* kJobC = "aaaabbbbccccddddeeeeffff00001111";

inline BackupJob Job(const std::string& id, const std::string& name,
                     const std::string& source = "C:\\Veri\\Kaynak",
                     const std::string& target = "C:\\Yedek\\Hedef") {
  BackupJob job;
  job.Id = id;
  job.Name = name;
  job.SourcePath = source;
  job.TargetPath = target;
  return job;
}

inline ProgressInfo Progress(const std::string& id, Ticks updatedUtc, bool running) {
  ProgressInfo p;
  p.JobId = id;
  p.UpdatedUtc = updatedUtc;
  p.Running = running;
  return p;
}

// The fake platform with the folders the jobs above name.
struct GuiEnv {
  GuiEnv() {
    env.files.CreateDirectories("C:\\Veri\\Kaynak");
    env.files.CreateDirectories("C:\\Yedek\\Hedef");
    env.files.AddShare("\\\\nas\\yedek");
  }
  platform::fake::FakeEnv env;
  platform::Env::Scope scope{env};
};

}  // namespace zeva::guitest
