#pragma once

// The runtime prerequisite of the install step: every shared library the
// built programs need resolves through the dynamic loader. The message names
// the missing libraries and the Debian packages that bring them.

#include <string>
#include <vector>

#include "Platform/MaintenanceHost.h"

namespace zeva::maintenance {

// The Debian 12 package that ships `library` ("libQt6Widgets.so.6" ->
// "libqt6widgets6"); empty when the library is not one the product uses.
std::string DebianPackageOf(const std::string& library);

// Throws the message naming what is missing when one of `programs` needs a
// library the loader does not find.
void RequireRuntime(platform::MaintenanceHost& host, const std::vector<std::string>& programs);

}  // namespace zeva::maintenance
