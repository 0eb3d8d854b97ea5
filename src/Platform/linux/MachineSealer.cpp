#include "Platform/linux/MachineSealer.h"

#include "Common/Error.h"

namespace zeva::platform::linux_impl {

std::vector<uint8_t> MachineSealer::Seal(const std::vector<uint8_t>&, const std::string&) {
  ThrowSystemError(winerr::kNotSupported);
}

std::vector<uint8_t> MachineSealer::Unseal(const std::vector<uint8_t>&, const std::string&) {
  ThrowSystemError(winerr::kNotSupported);
}

}  // namespace zeva::platform::linux_impl
