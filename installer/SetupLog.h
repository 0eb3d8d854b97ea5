#pragma once

// The setup log: ProgramData/ZevaBilgisayarSetup/HyperV_Install.log, shared
// by every setup run on the machine and only appended to. One line per
// Note: local time "yyyy-MM-ddTHH:mm:ss", a blank, the text, CR LF; UTF-8
// with a byte-order mark at the file's creation.

#include <mutex>
#include <string>

#include "Platform/SetupHost.h"

namespace zeva::setup {

inline constexpr const char* kSetupFolderName = "ZevaBilgisayarSetup";
inline constexpr const char* kSetupLogName = "HyperV_Install.log";

class SetupLog {
 public:
  // Creates the log's folder when missing; ZevaError when it cannot.
  explicit SetupLog(platform::SetupHost& host);

  // One line; line breaks inside `text` become blanks. ZevaError when the
  // line cannot be written. Callable from any thread.
  void Note(const std::string& text);
  const std::string& Path() const { return path_; }

 private:
  platform::SetupHost& host_;
  std::string path_;
  std::mutex guard_;
};

}  // namespace zeva::setup
