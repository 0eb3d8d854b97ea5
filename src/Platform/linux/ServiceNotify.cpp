/*
 * Sends state as one datagram to the unix socket that NOTIFY_SOCKET names. A leading '@' becomes a
 * zero byte, selecting the abstract namespace.
 */
#include "Platform/linux/ServiceNotify.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {

void NotifyServiceManager(const std::string& state) {
  const char* socketName = std::getenv("NOTIFY_SOCKET");
  if (socketName == nullptr) return;
  std::string name = socketName;
  // Names shorter than two characters, or starting with neither '/' nor '@', are ignored.
  if (name.size() < 2 || (name[0] != '/' && name[0] != '@')) return;

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A name longer than sun_path is dropped, not truncated.
  if (name.size() > sizeof(address.sun_path)) return;
  std::memcpy(address.sun_path, name.data(), name.size());
  if (name[0] == '@') address.sun_path[0] = '\0';  // abstract namespace
  // An abstract name is exactly as long as given: no terminating zero counts.
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());

  UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return;
  ::sendto(fd.get(), state.data(), state.size(), MSG_NOSIGNAL,
           reinterpret_cast<const sockaddr*>(&address), length);
}

}  // namespace zeva::platform::linux_impl
