#pragma once

// A hypervisor kept in a folder, for tests and demonstrations: every VM is a
// folder "<host>/<folder>/" holding vm.json (Id, State, Version, Adapters with
// Name and Switch, an empty Switch meaning disconnected; optionally Name when
// it differs from the folder's, and VirtualMachinePath / VhdPath for an
// imported VM whose files lie elsewhere), its configuration under
// "Virtual Machines/" and its disks under "Virtual Hard Disks/". A file
// ".no-data-consistent-capture" in the host folder makes the host one that
// cannot export with a data-consistent capture.

#include <memory>
#include <string>

#include "Platform/Hypervisor.h"

namespace zeva::platform::linux_impl {

std::unique_ptr<Hypervisor> OpenFolderHypervisor(const std::string& hostFolder);

}  // namespace zeva::platform::linux_impl
