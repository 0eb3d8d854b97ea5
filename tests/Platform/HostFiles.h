#pragma once

// Whole host files read and written directly, beside the product's own
// layer: what a test prepares and what it checks the product left.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zeva::platform::testing {

inline std::string ReadHost(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates the missing folders; an existing file is replaced.
inline void WriteHost(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace zeva::platform::testing
