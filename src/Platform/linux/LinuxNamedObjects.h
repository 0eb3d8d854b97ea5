#pragma once

#include "Platform/Platform.h"
#include "Platform/linux/ObjectFolders.h"

namespace zeva::platform::linux_impl {

// Named mutexes as lock files and named events as FIFOs, in the folders of
// ObjectFolders. Safe for concurrent use; the objects it returns are not.
class LinuxNamedObjects : public NamedObjects {
 public:
  // `base` empty: /run, /run/lock or the temp folder; tests pass their own.
  explicit LinuxNamedObjects(std::string base = std::string());

  std::unique_ptr<NamedMutex> OpenMutex(const std::string& name) override;
  std::unique_ptr<NamedMutex> CreateOwnedMutex(const std::string& name, bool& existed) override;
  bool MutexExists(const std::string& name) override;
  std::unique_ptr<EventListener> CreateEvent(const std::string& name) override;
  bool SetEvent(const std::string& name) override;

 private:
  ObjectFolders folders_;
};

}  // namespace zeva::platform::linux_impl
