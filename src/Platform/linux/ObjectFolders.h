#pragma once

// Where the files behind named kernel objects live.
//
// "Global\X" is the file X in the machine folder (/run/lock/ZevaBilgisayarYedekleme,
// or <temp>/ZevaBilgisayarYedekleme-global where that cannot be made), which
// root creates writable by root only; "Local\X" (and a name without prefix)
// is X in "session-<id>" below /run/lock/ZevaBilgisayarYedekleme-sessions (or
// its temp fallback), one sticky, world-writable folder per login session as
// /proc/self/sessionid tells it, so an elevated window and the unprivileged
// tray of one session meet there. Without a login session id (containers)
// all processes share "session-shared". A fixed machine folder (tests) holds
// both kinds.

#include <string>

namespace zeva::platform::linux_impl {

struct ObjectName {
  bool global = false;
  std::string leaf;  // the file name
};

// Fails with kInvalidName for an empty leaf or one holding "/" or "\", "." or "..".
ObjectName ParseObjectName(const std::string& name);

// "session-<id>" or "session-shared".
std::string SessionFolderName();

class ObjectFolders {
 public:
  // `machineFolder` empty: the machine-wide folder described above.
  explicit ObjectFolders(std::string machineFolder = std::string());

  // Host path of the object's file; creates the folders when `create` is set.
  // REQUIRES: `name` parsed by ParseObjectName.
  std::string PathOf(const ObjectName& name, bool create) const;

 private:
  std::string MachineFolder(bool create) const;
  std::string SessionsFolder(bool create) const;
  std::string fixedMachineFolder_;
};

}  // namespace zeva::platform::linux_impl
