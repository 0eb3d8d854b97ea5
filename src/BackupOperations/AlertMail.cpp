/*
 * Builds the failure mail's text. Body joins four CR LF lines from the job name, outcome, counters
 * and report path. Compose writes From, To, Date and an encoded Subject, declares UTF-8 plain text
 * with Base64 transfer encoding, then appends the body encoded and cut into 76-character lines.
 * Display names with non-ASCII bytes become UTF-8 encoded words; others are quoted.
 */
#include "BackupOperations/AlertMail.h"

#include "Common/Base64.h"

namespace zeva::AlertMail {
namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Pads to two digits: 7 gives "07", 14 stays "14".
std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// "Wed, 16 Dec 2026 14:25:53 +0000"
std::string MailDate(Ticks utc) {
  // kDays is indexed by dayOfWeek from Sunday and kMonths by month minus one; the day itself is
  // not padded, so day 5 prints "5".
  const CivilTime c = ToCivil(utc);
  return std::string(kDays[c.dayOfWeek]) + ", " + std::to_string(c.day) + " " +
         kMonths[c.month - 1] + " " + std::to_string(c.year) + " " + Two(c.hour) + ":" +
         Two(c.minute) + ":" + Two(c.second) + " +0000";
}

// Any byte of 0x80 or above, as in every multi-byte UTF-8 sequence, makes the text non-ASCII.
bool IsAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string EncodedWord(const std::string& text) {
  // The whole text goes into one encoded word, however long.
  return "=?utf-8?B?" + Base64::Encode(text) + "?=";
}

std::string HeaderAddress(const MailAddress& a) {
  if (a.displayName.empty()) return a.address;
  // ParseMailAddress already refuses quotes and backslashes in names, so plain quoting needs no
  // escaping.
  const std::string name =
      IsAscii(a.displayName) ? "\"" + a.displayName + "\"" : EncodedWord(a.displayName);
  return name + " <" + a.address + ">";
}

}  // namespace

std::string Body(const BackupJob& job, const BackupResult& result, const std::string& reportPath) {
  return "Görev: " + job.Name.value_or("") + "\r\n" + "Durum: " +
         (result.Cancelled ? "Durduruldu" : "Hatalı/kısmi") + "\r\n" +
         "Kopyalanan: " + std::to_string(result.Copied) + " | Hata: " +
         std::to_string(result.Errors) + "\r\n" + "Sunucu üzerindeki ayrıntılı rapor: " +
         reportPath;
}

std::string Compose(const MailAddress& from, const std::vector<MailAddress>& to,
                    const std::string& body, Ticks nowUtc) {
  std::string recipients;
  // Recipients are joined by ", ", with no comma before the first.
  for (const MailAddress& a : to) recipients += (recipients.empty() ? "" : ", ") + HeaderAddress(a);
  std::string message = "From: " + HeaderAddress(from) + "\r\n" + "To: " + recipients + "\r\n" +
                        "Date: " + MailDate(nowUtc) + "\r\n" + "Subject: " +
                        EncodedWord(kSubject) + "\r\n" + "MIME-Version: 1.0\r\n" +
                        "Content-Type: text/plain; charset=utf-8\r\n" +
                        "Content-Transfer-Encoding: base64\r\n\r\n";
  // Base64 keeps every line short and every byte of the job's name inert.
  const std::string encoded = Base64::Encode(body);
  // The last line may be shorter: 100 encoded characters give lines of 76 and 24.
  for (size_t at = 0; at < encoded.size(); at += 76) message += encoded.substr(at, 76) + "\r\n";
  return message;
}

}  // namespace zeva::AlertMail
