#pragma once

#include <mutex>
#include <string>

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

// SMTP through libcurl (opened at the first mail): "smtp://" only, STARTTLS
// required when asked for (CURLUSESSL_ALL, so a server that does not offer it
// is refused before the login), the peer's certificate and name checked,
// one time limit for the whole sending. Failures carry a Turkish summary
// followed by the client's own text. Safe for concurrent use.
class CurlMailTransport : public MailTransport {
 public:
  void Send(const MailServer& server, const std::string& user, std::string_view password,
            const MailMessage& message) override;

  // Certificate authorities the server's certificate is checked against: the
  // system store when empty (the default). Tests give their own CA here;
  // verification itself is never switched off.
  void SetCaFile(const std::string& path);

 private:
  std::string CaFile();

  std::mutex mutex_;
  std::string caFile_;
};

}  // namespace zeva::platform::linux_impl
