#pragma once

// The plain bytes of a sealed share account (see NetworkCredentialStore.h).

#include <cstdint>
#include <vector>

#include "NetworkCredentials/ShareCredentials.h"

namespace zeva::CredentialFormat {

std::vector<uint8_t> Encode(const ShareCredentials& account);
// Truncated data fails with "Dosyanın sonuna ulaşıldı." (error 38), a length
// that does not fit in 32 bits with "Ağ kimlik bilgileri geçersiz.".
ShareCredentials Decode(const std::vector<uint8_t>& plain);

}  // namespace zeva::CredentialFormat
