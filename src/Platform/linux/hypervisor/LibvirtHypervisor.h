#pragma once

// Virtual machines of a libvirt host (QEMU/KVM on real Linux hosts, the
// built-in test driver in tests). A running domain is exported through a
// quiesced external disk snapshot (the guest agent freezes the file systems,
// so the copy is data-consistent; without an agent the export is refused by
// libvirt, never made crash-consistent), its disks copied while the overlay
// takes the writes, then the overlay committed back. Import defines a copy
// with a new UUID and new MAC addresses; disconnecting an adapter sets its
// link down in the persistent definition.

#include <memory>
#include <string>

#include "Platform/Hypervisor.h"

namespace zeva::platform::linux_impl {

std::unique_ptr<Hypervisor> OpenLibvirtHypervisor(const std::string& uri);

}  // namespace zeva::platform::linux_impl
