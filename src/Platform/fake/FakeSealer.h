#pragma once

// Machine-scope sealing for unit tests. Blobs are bound to the fake machine
// and the entropy like the real ones, and the plain bytes never appear in
// them as they are, but nothing here is secret: the keystream is derived from
// the machine number alone.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Platform.h"

namespace zeva::platform::fake {

// The text every refused blob fails with (NTE_BAD_KEY_STATE).
constexpr const char* kSealRefusedText = "Anahtar belirtilen durumda kullanılmak için geçerli değil.";

class FakeSealer : public SecretSealer {
 public:
  std::vector<uint8_t> Seal(const std::vector<uint8_t>& plain, const std::string& entropy) override;
  // A blob of another machine, with another entropy, or damaged fails with
  // kSealRefusedText.
  std::vector<uint8_t> Unseal(const std::vector<uint8_t>& blob, const std::string& entropy) override;

  // Blobs sealed before a change of machine no longer open (a file copied
  // from another computer).
  void SetMachine(uint32_t machine);
  int SealCalls();
  int UnsealCalls();

 private:
  std::mutex mutex_;
  uint32_t machine_ = 1;
  int sealCalls_ = 0;
  int unsealCalls_ = 0;
};

}  // namespace zeva::platform::fake
