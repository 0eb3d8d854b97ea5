#include "NetworkCredentials/ShareCredentials.h"

#include <openssl/crypto.h>

namespace zeva {

void WipeSecret(std::string& secret) {
  // The whole capacity: a shortened string may keep older bytes past its end.
  if (secret.capacity() > 0) OPENSSL_cleanse(secret.data(), secret.capacity());
  secret.clear();
}

void ShareCredentials::DropPassword() { WipeSecret(Password); }

}  // namespace zeva
