#pragma once

// A desktop for tests: elevation, the program folder and what was opened are
// set and recorded here; nothing is started.

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Desktop.h"

namespace zeva::platform::fake {

class FakeDesktop : public Desktop {
 public:
  bool IsElevated() override;
  std::string OwnExecutable() override;
  std::string ProgramFolder() override;
  std::string SiblingProgram(const std::string& name) override;
  int RunElevated(const std::string& program, const std::vector<std::string>& args) override;
  void OpenFolder(const std::string& productPath) override;
  void OpenWebAddress(const std::string& url) override;
  // "/" + the path's components after "C:"; other forms stay unchanged.
  std::string ToProductPath(const std::string& hostPath) override;

  struct Started {
    std::string program;
    std::vector<std::string> args;
  };

  bool elevated = true;
  std::string programFolder = "/opt/ZevaBilgisayarYedekleme";
  std::string executableName = "ZevaBilgisayarYedekleme";
  std::set<std::string> siblings;  // names SiblingProgram finds
  // What RunElevated answers: an exit code, or a ZevaError with this code
  // (winerr::kCancelled: the prompt was declined) when `failWith` is not 0.
  int exitCode = 0;
  int failWith = 0;
  // OpenFolder / OpenWebAddress fail with this code when not 0.
  int openFailsWith = 0;

  std::vector<Started> StartedPrograms();
  std::vector<std::string> OpenedFolders();
  std::vector<std::string> OpenedWebAddresses();

 private:
  std::mutex mutex_;
  std::vector<Started> started_;
  std::vector<std::string> folders_;
  std::vector<std::string> webAddresses_;
};

}  // namespace zeva::platform::fake
