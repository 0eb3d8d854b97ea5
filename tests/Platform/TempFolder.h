#pragma once

// A fresh host folder under /tmp for one test, removed with its content at
// the end, and the Windows form the product uses for paths inside it.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "Platform/linux/HostPaths.h"

namespace zeva::platform::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = "/tmp/zeva-platform-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    host_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(host_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& host() const { return host_; }
  std::string Host(const std::string& name) const { return host_ + "/" + name; }
  // "C:\tmp\zeva-platform-...\<name>"
  std::string Win(const std::string& name = std::string()) const {
    return linux_impl::ToWindowsPath(name.empty() ? host_ : Host(name), {{'C', ""}});
  }

 private:
  std::string host_;
};

}  // namespace zeva::platform::testing
