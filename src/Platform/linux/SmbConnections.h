#pragma once

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

// The process's connections to SMB share roots.
class SmbConnections : public ShareConnections {
 public:
  void Connect(const std::string& root, const std::string& user,
               const std::string& password) override;
  void Disconnect(const std::string& root) override;
};

}  // namespace zeva::platform::linux_impl
