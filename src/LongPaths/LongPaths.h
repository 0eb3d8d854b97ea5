#pragma once

// Conversions between everyday job paths and the extended form that every
// file-system call on a job path uses. Pure text functions; refusals are
// ZevaError with the product's Turkish texts.

#include <optional>
#include <string>

namespace zeva::LongPaths {

std::string Io(const std::optional<std::string>& path);
std::string Plain(const std::string& path);
std::string Relative(const std::string& root, const std::string& child);
std::string Target(const std::string& root, const std::string& relative);

}  // namespace zeva::LongPaths
