#pragma once

// Where the files behind named kernel objects live, and which folders are
// trusted to hold them.
//
// "Global\X" is the file X in the machine folder /run/ZevaBilgisayarYedekleme
// (only root can make folders in /run; processes that are not root and find
// no such folder use the temp folder); "Local\X" (and a name without prefix)
// is X in the session folder /run/lock/ZevaBilgisayarYedekleme-session-<id>, one per login session as
// /proc/self/sessionid tells it (it survives sudo and pkexec, so the elevated
// window and the unprivileged tray of one session meet there; without a
// session id, in containers, all processes share "session-shared"). Where
// those bases cannot be used the temp folder serves; tests pass one base of
// their own for both.
//
// Another local user must never be able to plant, replace or hold our
// objects. So a folder is used only when it is a real folder (no link), owned
// by the right user and writable by nobody else; anything else is refused
// with an access error that says so, never used:
//   - the machine folder belongs to root (a process that is not root also
//     accepts its own), mode 0755;
//   - a session folder belongs to the session's user (/proc/self/loginuid,
//     which also survives sudo and pkexec; the caller when it is unset): root
//     creating it for an elevated window hands it to that user. One of root
//     is trusted too. Mode 0755;
//   - the base is owned by root (or the caller), and when others may write it
//     the sticky bit keeps them from renaming or removing our folders.
// Lock files are 0600 (only their owner and root can open and so hold them);
// the show-window FIFO is 0666, as every local user may set that event.

#include <string>
#include <sys/types.h>

namespace zeva::platform::linux_impl {

struct ObjectName {
  bool global = false;
  std::string leaf;  // the file name
};

// Fails with kInvalidName for an empty leaf or one holding "/" or "\", "." or "..".
ObjectName ParseObjectName(const std::string& name);

// "session-<id>" or "session-shared".
std::string SessionFolderName();

// The user a session folder belongs to: the login uid, or the caller's
// effective uid when the process has none.
uid_t SessionUser();

class ObjectFolders {
 public:
  // `base` empty: /run for machine objects and /run/lock for session
  // objects, else the temp folder.
  explicit ObjectFolders(std::string base = std::string());

  // Host path of the object's file. With `create` the folders are made when
  // missing. Fails (kAccessDenied, naming the folder) when a folder is not
  // trusted as described above.
  // REQUIRES: `name` parsed by ParseObjectName.
  std::string PathOf(const ObjectName& name, bool create) const;

 private:
  std::string FolderOf(const ObjectName& name, bool create) const;
  std::string fixedBase_;
};

}  // namespace zeva::platform::linux_impl
