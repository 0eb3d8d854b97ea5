/*
 * Picks the hypervisor back end from a setting string. An empty setting is replaced by the
 * ZEVA_HYPERVISOR environment variable, and the result's prefix selects either a folder-based or a
 * libvirt back end.
 */
#include <cstdlib>

#include "Common/Error.h"
#include "Platform/Hypervisor.h"
#include "Platform/linux/hypervisor/FolderHypervisor.h"
#include "Platform/linux/hypervisor/LibvirtHypervisor.h"

namespace zeva::platform {

std::unique_ptr<Hypervisor> OpenHypervisor(const std::string& setting) {
  std::string value = setting;
  if (value.empty()) {
    const char* env = std::getenv("ZEVA_HYPERVISOR");
    value = env ? env : "";
  }
  // The "folder:" prefix is tested before the empty case. For example, "folder:/srv/vms" opens
  // "/srv/vms" after dropping the 7-character prefix.
  if (value.rfind("folder:", 0) == 0) return linux_impl::OpenFolderHypervisor(value.substr(7));
  // With neither a setting nor the variable, the system-wide libvirt connection is used.
  if (value.empty()) return linux_impl::OpenLibvirtHypervisor("qemu:///system");
  if (value.rfind("libvirt:", 0) == 0) return linux_impl::OpenLibvirtHypervisor(value.substr(8));
  throw ZevaError("Hyper-V PowerShell modülü yüklü değil.");
}

}  // namespace zeva::platform
