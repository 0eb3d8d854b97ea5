#pragma once

// A temporary ProgramData for tests on the real Linux layer: the data folder
// and the machine key live below it while the guard lasts.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace zeva::credtest {

class TempProgramData {
 public:
  TempProgramData() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zeva-creds-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
    Use();
  }
  ~TempProgramData() {
    ::unsetenv("ProgramData");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempProgramData(const TempProgramData&) = delete;
  TempProgramData& operator=(const TempProgramData&) = delete;

  // Makes this folder the process's ProgramData.
  void Use() const { ::setenv("ProgramData", path_.c_str(), 1); }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path KeyFile() const {
    return path_ / "ZevaBilgisayarYedeklemeMachine" / "machine.key";
  }
  std::filesystem::path DataFolder() const { return path_ / "ZevaBilgisayarYedekleme"; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace zeva::credtest
