#pragma once

// What the windows need of the desktop session besides the file layer:
// elevation, the program's own location, and handing a folder or a web
// address to the user's default application. Not reached through Env: only
// the window programs use it, and they are given it (DefaultDesktop() or a
// fake) at construction.

#include <string>
#include <vector>

#include "Common/Error.h"

namespace zeva::platform {

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Whether this process already has the rights of the management window
  // (root on Linux, an elevated administrator on Windows).
  virtual bool IsElevated() = 0;
  // Host path of this program and of the folder it lies in.
  virtual std::string OwnExecutable() = 0;
  virtual std::string ProgramFolder() = 0;
  // Host path of `name` in ProgramFolder(); empty when no such file exists.
  virtual std::string SiblingProgram(const std::string& name) = 0;

  // Runs `program` with `args` with elevated rights (through the elevation
  // prompt when this process is not elevated) and waits for it to end;
  // returns its exit code. ZevaError winerr::kCancelled (1223) when the user
  // declined the prompt; ZevaError with the system's text when it could not
  // be started.
  virtual int RunElevated(const std::string& program, const std::vector<std::string>& args) = 0;

  // Opens a folder in the product's path form in the file manager, or a web
  // address in the default browser, without waiting. ZevaError when that
  // cannot be started.
  virtual void OpenFolder(const std::string& productPath) = 0;
  virtual void OpenWebAddress(const std::string& url) = 0;

  // A path a host file dialog returned, in the product's path form
  // ("C:\srv\veri" for /srv/veri, mapped drive letters for mapped folders).
  virtual std::string ToProductPath(const std::string& hostPath) = 0;
};

// The desktop of the platform that is built in.
Desktop& DefaultDesktop();

}  // namespace zeva::platform
