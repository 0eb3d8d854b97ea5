/*
 * The path is fixed at construction, once the shared folder exists under the common application
 * data folder. Each Note flattens its text to one line, stamps it and appends it while holding the
 * mutex.
 */
#include "installer/SetupLog.h"

namespace zeva::setup {

SetupLog::SetupLog(platform::SetupHost& host) : host_(host) {
  const std::string base = host.CommonAppData();
  host.CreateSharedFolders(base, kSetupFolderName);
  path_ = base + "/" + kSetupFolderName + "/" + kSetupLogName;
}

void SetupLog::Note(const std::string& text) {
  std::string line = host_.LocalTimestamp() + " " + text;
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  std::lock_guard<std::mutex> lock(guard_);
  host_.AppendText(path_, "\xEF\xBB\xBF", line + "\r\n");
}

}  // namespace zeva::setup
