#pragma once

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

// The well-known folders from the environment (ProgramData, ProgramFiles,
// TMPDIR) or their Linux defaults (/var/lib, /opt, /tmp), in Windows form.
// A value that is neither an absolute host path nor a drive path is not used.
class LinuxFolders : public Folders {
 public:
  std::string CommonAppData() override;
  std::string ProgramFiles() override;
  std::string Temp() override;
};

// Host form of the temp folder; the named objects fall back to it.
std::string HostTempFolder();

}  // namespace zeva::platform::linux_impl
