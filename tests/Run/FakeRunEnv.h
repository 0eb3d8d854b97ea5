#pragma once

// A fake machine for run tests: drive C: with the data folder, drive D: for
// targets, and readers for the daily log, the reports and the status store.

#include <string>
#include <vector>

#include "Models/Paths.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva::testing {

class FakeRunEnv {
 public:
  FakeRunEnv() {
    env.files.AddDrive("D:");
    env.clock.Set(FromCivil(2026, 1, 15, 10, 0));
  }

  std::string LogText() {
    std::string text;
    for (const std::string& file : env.files.FilesBelow(Paths::LogDir()))
      text += env.files.Content(file);
    return text;
  }

  std::vector<std::string> Reports(const std::string& jobId) {
    const std::string folder = Paths::Reports() + "\\" + jobId;
    return env.files.Exists(folder) ? env.files.FilesBelow(folder) : std::vector<std::string>{};
  }

  platform::fake::FakeEnv env;
  platform::Env::Scope scope{env};
};

// Number of times `part` occurs in `text`.
inline int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace zeva::testing
