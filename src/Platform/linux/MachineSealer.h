#pragma once

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

// Machine-scope sealing of secrets.
class MachineSealer : public SecretSealer {
 public:
  std::vector<uint8_t> Seal(const std::vector<uint8_t>& plain, const std::string& entropy) override;
  std::vector<uint8_t> Unseal(const std::vector<uint8_t>& blob, const std::string& entropy) override;
};

}  // namespace zeva::platform::linux_impl
