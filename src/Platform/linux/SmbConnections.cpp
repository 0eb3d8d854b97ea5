#include "Platform/linux/SmbConnections.h"

#include "Common/Error.h"

namespace zeva::platform::linux_impl {

void SmbConnections::Connect(const std::string& root, const std::string&, const std::string&) {
  ThrowSystemError(winerr::kBadNetPath, root);
}

void SmbConnections::Disconnect(const std::string&) {}

}  // namespace zeva::platform::linux_impl
