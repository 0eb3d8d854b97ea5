#pragma once

#include <memory>
#include <string>

#include "Platform/SetupHost.h"

namespace zeva::platform::linux_impl {

// The archive at the host path `path`, read by its central directory.
std::unique_ptr<ZipArchive> OpenLibzipArchive(const std::string& path);

}  // namespace zeva::platform::linux_impl
