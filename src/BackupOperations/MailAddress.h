#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zeva {

// One address of the failure mail: "user@example.com" or
// "Ad Soyad <user@example.com>" (the name may stand in double quotes).
struct MailAddress {
  std::string address;      // what the SMTP envelope carries
  std::string displayName;  // empty when none was given
};

// Surrounding white space is ignored. A text that is not an address fails
// with "Belirtilen dize, e-posta adresi için gereken biçimde değil: '...'".
// Control characters, white space and angle brackets never reach an address,
// so no value can add a header line or an SMTP command.
MailAddress ParseMailAddress(std::string_view text);

// `to` split at every ";" and ",", each piece trimmed, empty pieces dropped.
std::vector<std::string> SplitRecipients(std::string_view to);

}  // namespace zeva
