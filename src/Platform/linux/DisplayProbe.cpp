/*
 * Tells whether a graphical display can be used. Qt's offscreen platform always counts; otherwise
 * a Wayland socket must exist, or an X server must accept a connection through a libxcb opened at
 * run time.
 */
#include "Platform/DisplayProbe.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "Platform/linux/SharedLibrary.h"

namespace zeva::platform {
namespace {

// True only for a variable that is defined and non-empty.
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

bool WaylandSocketExists() {
  if (!Set("WAYLAND_DISPLAY")) return false;
  std::string socket = std::getenv("WAYLAND_DISPLAY");
  // A relative name is joined to the runtime folder: "wayland-0" with
  // XDG_RUNTIME_DIR=/run/user/1000 gives "/run/user/1000/wayland-0", which must be a socket; it is
  // not connected to.
  if (socket[0] != '/') {
    if (!Set("XDG_RUNTIME_DIR")) return false;
    socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + socket;
  }
  struct stat info {};
  return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Connects to $DISPLAY through libxcb, opened here rather than linked so
// that programs without windows never load it.
bool XDisplayAccepts() {
  if (!Set("DISPLAY")) return false;
  std::string error;
  // Opened once per process and never closed; a failed open is cached as null too, so later calls
  // do not retry it.
  static void* xcb = linux_impl::OpenSharedLibrary("libxcb.so.1", error);
  if (xcb == nullptr) return false;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  auto connect = reinterpret_cast<Connect>(linux_impl::FindSymbol(xcb, "xcb_connect", error));
  auto hasError = reinterpret_cast<HasError>(
      linux_impl::FindSymbol(xcb, "xcb_connection_has_error", error));
  auto disconnect =
      reinterpret_cast<Disconnect>(linux_impl::FindSymbol(xcb, "xcb_disconnect", error));
  if (connect == nullptr || hasError == nullptr || disconnect == nullptr) return false;
  // A null display name makes xcb use $DISPLAY, already checked non-empty above.
  void* connection = connect(nullptr, nullptr);
  bool accepted = connection != nullptr && hasError(connection) == 0;
  if (connection != nullptr) disconnect(connection);  // also frees a failed one
  return accepted;
}

}  // namespace

// Checked in order offscreen, Wayland, X, so the X connection is only tried when neither of the
// first two answers.
bool DisplayReachable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && std::string(platform) == "offscreen") return true;
  return WaylandSocketExists() || XDisplayAccepts();
}

}  // namespace zeva::platform
