#pragma once

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

// Machine-scope sealing of secrets: AES-256-GCM under the machine key
// (MachineKey.h), read from its file at every call and wiped after use. A
// blob from another machine key, with another entropy, truncated or damaged
// fails with "Anahtar belirtilen durumda kullanılmak için geçerli değil.";
// a missing key file fails with a message that says so (MachineKey.h).
// Safe for concurrent use.
class MachineSealer : public SecretSealer {
 public:
  std::vector<uint8_t> Seal(const std::vector<uint8_t>& plain, const std::string& entropy) override;
  std::vector<uint8_t> Unseal(const std::vector<uint8_t>& blob, const std::string& entropy) override;
};

}  // namespace zeva::platform::linux_impl
