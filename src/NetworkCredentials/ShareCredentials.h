#pragma once

// A job's account for its shares, as the credential store hands it out.

#include <string>

namespace zeva {

struct ShareCredentials {
  std::string UserName;  // trimmed
  std::string Password;  // exactly as typed

  ShareCredentials() = default;
  ShareCredentials(std::string userName, std::string password)
      : UserName(std::move(userName)), Password(std::move(password)) {}
  ShareCredentials(const ShareCredentials&) = default;
  ShareCredentials& operator=(const ShareCredentials&) = default;
  ShareCredentials(ShareCredentials&&) = default;
  ShareCredentials& operator=(ShareCredentials&&) = default;
  // The password's bytes do not outlive the record.
  ~ShareCredentials() { DropPassword(); }

  // Overwrites the password's bytes and empties it.
  void DropPassword();
};

// Overwrites the bytes of a secret so that no copy stays in freed memory.
void WipeSecret(std::string& secret);

}  // namespace zeva
