/*
 * Implements the test desktop: its answers come from the public fields, and every program run,
 * folder open and web address open is appended to a list under mutex_, which tests read back as
 * copies. RunElevated records the call before it may fail, so a declined prompt still shows in
 * StartedPrograms; the two open calls fail before recording, so a failed open leaves no trace.
 */
#include "Platform/fake/FakeDesktop.h"

#include "Common/Text.h"

namespace zeva::platform::fake {

bool FakeDesktop::IsElevated() { return elevated; }

std::string FakeDesktop::OwnExecutable() { return programFolder + "/" + executableName; }

std::string FakeDesktop::ProgramFolder() { return programFolder; }

std::string FakeDesktop::SiblingProgram(const std::string& name) {
  // A name not in `siblings` gives an empty text rather than a path.
  return siblings.count(name) ? programFolder + "/" + name : std::string();
}

int FakeDesktop::RunElevated(const std::string& program, const std::vector<std::string>& args) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    started_.push_back({program, args});
  }
  // The run is already recorded, so a test can check the arguments even when it injects a failure
  // such as a declined prompt.
  if (failWith != 0) ThrowSystemError(failWith);
  return exitCode;
}

void FakeDesktop::OpenFolder(const std::string& productPath) {
  // Failing before the lock and the push keeps OpenedFolders to the folders that really opened.
  if (openFailsWith != 0) ThrowSystemError(openFailsWith, productPath);
  std::lock_guard<std::mutex> lock(mutex_);
  folders_.push_back(productPath);
}

void FakeDesktop::OpenWebAddress(const std::string& url) {
  if (openFailsWith != 0) ThrowSystemError(openFailsWith);
  std::lock_guard<std::mutex> lock(mutex_);
  webAddresses_.push_back(url);
}

std::string FakeDesktop::ToProductPath(const std::string& hostPath) {
  // Empty and relative paths, and paths already in a drive form, pass through unchanged.
  if (hostPath.empty() || hostPath[0] != '/') return hostPath;
  // "/opt/app" becomes "C:\opt\app": the leading slash turns into the backslash after the drive.
  return "C:" + ReplaceAll(hostPath, "/", "\\");
}

std::vector<FakeDesktop::Started> FakeDesktop::StartedPrograms() {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_;
}

std::vector<std::string> FakeDesktop::OpenedFolders() {
  std::lock_guard<std::mutex> lock(mutex_);
  return folders_;
}

std::vector<std::string> FakeDesktop::OpenedWebAddresses() {
  std::lock_guard<std::mutex> lock(mutex_);
  return webAddresses_;
}

}  // namespace zeva::platform::fake
