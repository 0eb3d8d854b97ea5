#pragma once

// File helpers of the Linux setup host; host paths, ZevaError on failure.

#include <memory>
#include <string>

#include "Platform/SetupHost.h"

namespace zeva::platform::linux_impl {

// 16 lowercase hexadecimal digits from the kernel's random source.
std::string RandomPart();
// The missing folders of `relative` ("a/b") below the existing `base`, with
// exactly `mode`; an existing non-folder or a link below `base` fails.
void MakeFolders(const std::string& base, const std::string& relative, unsigned mode);
std::string CreatePrivateFolderIn(const std::string& parent, const std::string& prefix);
// O_EXCL | O_NOFOLLOW, then exactly `mode`.
std::unique_ptr<OutputFile> CreateNewFile(const std::string& path, unsigned mode);
void RemoveTreeQuietly(const std::string& folder);
void AppendWithHeader(const std::string& path, const std::string& header, const std::string& text);

}  // namespace zeva::platform::linux_impl
