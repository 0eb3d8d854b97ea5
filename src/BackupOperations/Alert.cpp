/*
 * Sends the failure e-mail for a run that was cancelled or ended with errors. It reads the alert
 * settings fresh, parses the sender and each recipient, has AlertMail build the message text, and
 * hands it to the platform mail service with the trimmed host, port, TLS flag and a 15-second
 * limit. Authentication happens only when a user name is set; the stored password is then
 * Base64-decoded, unsealed and held in WipedBytes for the send.
 */
#include <vector>

#include "BackupOperations/AlertMail.h"
#include "BackupOperations/AlertSettings.h"
#include "BackupOperations/BackupOperations.h"
#include "Common/Base64.h"
#include "BackupOperations/MailAddress.h"
#include "Common/Error.h"
#include "Common/Text.h"
#include "Common/Wiped.h"
#include "Platform/Platform.h"

namespace zeva::BackupOperations {
namespace {

constexpr int kSendingLimitMs = 15000;

}  // namespace

void SendAlertIfNeeded(const BackupJob& job, const BackupResult& result,
                       const std::string& reportPath) {
  // A clean, uncancelled run returns here, before the settings file is even read.
  if (!result.Cancelled && result.Errors == 0) return;
  const AlertSettings settings = ReadAlertSettings();
  // Alerts switched off, or no host or recipient, end silently, while a blank sender below throws.
  if (!settings.Enabled || IsBlank(settings.Host) || IsBlank(settings.To)) return;
  if (IsBlank(settings.From)) throw ZevaError("Bildirim gönderen adresi boş.");

  const MailAddress from = ParseMailAddress(*settings.From);
  std::vector<MailAddress> to;
  platform::MailMessage message;
  message.from = from.address;
  // Any piece that does not parse throws, so nothing is sent; the envelope gets bare addresses,
  // the header keeps display names.
  for (const std::string& piece : SplitRecipients(*settings.To)) {
    to.push_back(ParseMailAddress(piece));
    message.recipients.push_back(to.back().address);
  }
  // A To text of separators and blanks only, such as " ; , ", yields no pieces and ends here.
  if (to.empty()) throw ZevaError("Bir alıcı belirtilmelidir.");
  auto& env = platform::Env::Current();
  message.content = AlertMail::Compose(from, to, AlertMail::Body(job, result, reportPath),
                                       env.Time().UtcNow());

  const platform::MailServer server{Trim(*settings.Host), settings.Port, settings.UseTls,
                                    kSendingLimitMs};
  if (IsBlank(settings.Username)) {
    // Without a user name a stored password is not used.
    env.Mail().Send(server, std::string(), std::string_view(), message);
    return;
  }
  if (IsBlank(settings.PasswordProtected))
    throw ZevaError("SMTP parolası güvenli olarak tanımlanmamış.");
  const std::vector<uint8_t> sealed = Base64::Decode(*settings.PasswordProtected, "PasswordProtected");
  // The empty entropy matches the empty string SetMailPassword seals with.
  const WipedBytes password(env.Sealer().Unseal(sealed, std::string()));
  env.Mail().Send(server, *settings.Username, password.View(), message);
}

}  // namespace zeva::BackupOperations
