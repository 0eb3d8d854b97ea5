#pragma once

// The failure mail's text: headers and a four-line plain-text body in UTF-8.

#include <string>
#include <vector>

#include "BackupEngine/BackupEngine.h"
#include "BackupOperations/MailAddress.h"
#include "Common/Time.h"
#include "Models/Models.h"

namespace zeva::AlertMail {

constexpr const char* kSubject = "Zeva Bilgisayar Yedekleme - Uyarı";

// "Görev: ..", "Durum: ..", "Kopyalanan: .. | Hata: ..", "Sunucu üzerindeki
// ayrıntılı rapor: .." joined by CR LF.
std::string Body(const BackupJob& job, const BackupResult& result, const std::string& reportPath);

// RFC 5322 message: From, To, Date, Subject (an encoded word), MIME headers
// for text/plain in UTF-8, the body in Base64 lines; CR LF throughout.
std::string Compose(const MailAddress& from, const std::vector<MailAddress>& to,
                    const std::string& body, Ticks nowUtc);

}  // namespace zeva::AlertMail
