/*
 * Finds the well-known folders from environment variables and returns them in Windows form. An
 * absolute host path is taken as is, a drive path is mapped to its host location, and anything
 * else, including a drive letter that cannot be mapped, falls back to the Linux default.
 */
#include "Platform/linux/LinuxFolders.h"

#include <cstdlib>

#include "Common/Error.h"
#include "Platform/linux/HostPaths.h"

namespace zeva::platform::linux_impl {
namespace {

// Needs a letter, a colon and a slash or backslash, so "C:\data" passes while "C:" and "1:/x" do
// not.
bool IsDrivePath(const std::string& value) {
  return value.size() >= 3 &&
         ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z')) &&
         value[1] == ':' && (value[2] == '\\' || value[2] == '/');
}

// The environment value as a host path, or `fallback` when unset or unusable.
std::string HostFolderFromEnvironment(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return fallback;
  std::string text = value;
  if (!text.empty() && text[0] == '/') return text;
  // A drive path whose letter maps to no host folder throws, and the fallback is used instead.
  if (IsDrivePath(text)) {
    try {
      return ToHostPath(text);
    } catch (const ZevaError&) {
    }
  }
  return fallback;
}

}  // namespace

// Left in host form, unlike Temp, which converts the same folder to Windows form.
std::string HostTempFolder() { return HostFolderFromEnvironment("TMPDIR", "/tmp"); }

std::string LinuxFolders::CommonAppData() {
  return ToWindowsPath(HostFolderFromEnvironment("ProgramData", "/var/lib"));
}

std::string LinuxFolders::ProgramFiles() {
  return ToWindowsPath(HostFolderFromEnvironment("ProgramFiles", "/opt"));
}

std::string LinuxFolders::Temp() { return ToWindowsPath(HostTempFolder()); }

}  // namespace zeva::platform::linux_impl
