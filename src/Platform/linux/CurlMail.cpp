/*
 * Sends one mail over SMTP through a libcurl that is loaded at run time. Curl() fills a static
 * table with each function of ZEVA_CURL_FUNCTIONS, and Send takes it from there. Send builds a URL
 * handle from scheme, host and port set one by one, then a recipient list and an Upload that
 * ReadUpload feeds to libcurl. It sets the options on one easy handle and performs it. A failure
 * becomes a ZevaError of Summary's text plus libcurl's own detail. SetCaFile and CaFile share
 * caFile_ under mutex_, and Send reads it once per mail.
 */
#include "Platform/linux/CurlMail.h"

// Types and constants only: the functions come from the table below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Common/Error.h"
#include "Common/Wiped.h"
#include "Platform/linux/SharedLibrary.h"

namespace zeva::platform::linux_impl {
namespace {

// X-macro list: each name here both declares a member of CurlFunctions and is looked up as "curl_"
// plus the name in LoadCurl, so one entry adds both.
#define ZEVA_CURL_FUNCTIONS(X) \
  X(global_init)               \
  X(easy_init)                 \
  X(easy_setopt)               \
  X(easy_perform)              \
  X(easy_cleanup)              \
  X(easy_strerror)             \
  X(slist_append)              \
  X(slist_free_all)            \
  X(url)                       \
  X(url_set)                   \
  X(url_cleanup)

// One pointer per libcurl function, typed from its curl.h declaration through decltype; each stays
// nullptr until LoadCurl resolves it.
struct CurlFunctions {
#define ZEVA_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
  ZEVA_CURL_FUNCTIONS(ZEVA_CURL_MEMBER)
#undef ZEVA_CURL_MEMBER
};

constexpr const char* kCurlLibraryFile = "libcurl.so.4";

[[noreturn]] void FailToLoad(const std::string& reason) {
  throw ZevaError(std::string("E-posta istemci kitaplığı yüklenemedi (") + kCurlLibraryFile +
                  "): " + reason);
}

// Resolves the symbols in list order; after the first miss `error` is non-empty, so the rest are
// skipped. On success the library is never closed, since every pointer in the table points into
// it.
CurlFunctions LoadCurl() {
  std::string error;
  void* library = OpenSharedLibrary(kCurlLibraryFile, error);
  if (library == nullptr) FailToLoad(error);
  CurlFunctions curl;
#define ZEVA_CURL_RESOLVE(name)                                                         \
  if (error.empty())                                                                   \
    curl.name = reinterpret_cast<decltype(curl.name)>(                                 \
        FindSymbol(library, "curl_" #name, error));
  ZEVA_CURL_FUNCTIONS(ZEVA_CURL_RESOLVE)
#undef ZEVA_CURL_RESOLVE
  if (!error.empty()) {
    // Closed only on this failure path, before throwing.
    CloseSharedLibrary(library);
    FailToLoad(error);
  }
  // Once per process, before any handle; not thread-safe, hence here.
  if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) FailToLoad("curl_global_init");
  return curl;
}

// A failed load leaves the static unset: the next mail tries again.
const CurlFunctions& Curl() {
  // A function-local static: concurrent first callers wait while one thread runs LoadCurl, so
  // global_init is not run by two threads at once.
  static const CurlFunctions curl = LoadCurl();
  return curl;
}

// What went wrong, in the administrator's words; the client's text follows.
std::string Summary(CURLcode code) {
  // Codes not listed, CURLE_OK included, fall to the generic text; the send, receive and
  // empty-reply codes share one summary.
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return "SMTP sunucusunun adı çözümlenemedi";
    case CURLE_COULDNT_CONNECT: return "SMTP sunucusuna bağlanılamadı";
    case CURLE_OPERATION_TIMEDOUT: return "SMTP gönderimi süre sınırını aştı";
    case CURLE_USE_SSL_FAILED: return "SMTP sunucusu STARTTLS ile şifrelemeyi sunmuyor";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "SMTP sunucusunun sertifikası doğrulanamadı";
    case CURLE_SSL_CONNECT_ERROR: return "SMTP sunucusuyla TLS bağlantısı kurulamadı";
    case CURLE_SSL_CACERT_BADFILE: return "Sertifika yetkilisi dosyası okunamadı";
    case CURLE_LOGIN_DENIED: return "SMTP kimlik doğrulaması reddedildi";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: return "SMTP bağlantısı kesildi";
    default: return "E-posta gönderilemedi";
  }
}

// The bytes still to upload: `data` views the message content, which outlives the transfer because
// Send holds it, and `at` is the offset of the next byte.
struct Upload {
  std::string_view data;
  size_t at = 0;
};

// libcurl read callback. It copies min(size*count, bytes left): for 10 bytes with at=8 and a
// 16384-byte buffer it copies 2, and the next call returns 0, which ends the upload.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const size_t n = std::min(size * count, upload->data.size() - upload->at);
  upload->data.copy(buffer, n, upload->at);
  upload->at += n;
  return n;
}

// Angle brackets as the MAIL FROM and RCPT TO envelope addresses take them.
std::string Bracketed(const std::string& address) { return "<" + address + ">"; }

}  // namespace

void CurlMailTransport::SetCaFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  caFile_ = path;
}

// Returns a copy, so Send uses the path without holding the lock through the transfer.
std::string CurlMailTransport::CaFile() {
  std::lock_guard lock(mutex_);
  return caFile_;
}

void CurlMailTransport::Send(const MailServer& server, const std::string& user,
                             std::string_view password, const MailMessage& message) {
  // Throws here on a failed load, before any handle exists.
  const CurlFunctions& c = Curl();
  // Each handle is released by its own cleanup function through the unique_ptr deleter, on every
  // throw below as well.
  std::unique_ptr<CURL, void (*)(CURL*)> easy(c.easy_init(), c.easy_cleanup);
  std::unique_ptr<CURLU, void (*)(CURLU*)> url(c.url(), c.url_cleanup);
  if (!easy || !url) throw ZevaError("E-posta istemcisi başlatılamadı.");

  // The host goes in as the host part alone, so no text of the settings can
  // add a path, a login or another scheme to what is contacted.
  std::string host = server.host;
  // An IPv6 literal must be bracketed to be a URL host: "2001:db8::1" becomes "[2001:db8::1]"; an
  // already bracketed name is kept. An empty host has no ':', so front() is never reached.
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  if (c.url_set(url.get(), CURLUPART_SCHEME, "smtp", 0) != CURLUE_OK ||
      c.url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK)
    throw ZevaError("SMTP sunucusu adı geçersiz: " + server.host);
  // The range check runs first, so 0 or 70000 is refused without reaching url_set.
  if (server.port < 1 || server.port > 65535 ||
      c.url_set(url.get(), CURLUPART_PORT, std::to_string(server.port).c_str(), 0) != CURLUE_OK)
    throw ZevaError("SMTP bağlantı noktası geçersiz: " + std::to_string(server.port));

  // Starts empty; appending to a null list makes a new one.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> recipients(nullptr, c.slist_free_all);
  for (const std::string& to : message.recipients) {
    // slist_append returns the list's head, or null on failure with the old list left intact and
    // still owned.
    curl_slist* grown = c.slist_append(recipients.get(), Bracketed(to).c_str());
    if (grown == nullptr) throw ZevaError("E-posta istemcisi başlatılamadı.");
    // release before reset: the returned head is the same list, so resetting without releasing
    // would free the list just grown.
    recipients.release();
    recipients.reset(grown);
  }
  const std::string from = Bracketed(message.from);
  // Copied once, so a SetCaFile during this send does not change it.
  const std::string caFile = CaFile();
  Upload upload{message.content};
  // Zeroed so that an empty first byte after perform means libcurl wrote no message.
  char errorText[CURL_ERROR_SIZE] = {};

  CURL* h = easy.get();
  // The URL handle stays owned by `url`, which lives past easy_perform.
  c.easy_setopt(h, CURLOPT_CURLU, url.get());
  c.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
  // With type checks off, easy_setopt is variadic, so integer options are passed as long (1L, the
  // casts).
  c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  c.easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  // The same limit bounds both the connect phase and the whole transfer.
  c.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(server.timeoutMs));
  c.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(server.timeoutMs));
  c.easy_setopt(h, CURLOPT_USE_SSL,
                static_cast<long>(server.requireStartTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
  c.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  c.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Empty leaves libcurl's own default CA store in place.
  if (!caFile.empty()) c.easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
  c.easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
  c.easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
  // Upload of a known size: libcurl pulls the content through ReadUpload from `upload`.
  c.easy_setopt(h, CURLOPT_UPLOAD, 1L);
  c.easy_setopt(h, CURLOPT_READFUNCTION, &ReadUpload);
  c.easy_setopt(h, CURLOPT_READDATA, &upload);
  c.easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.content.size()));

  WipedText secret;
  if (!user.empty()) {
    // libcurl keeps its own copy until the handle is cleaned up.
    secret.assign(password.begin(), password.end());
    // A string_view need not end in a NUL, but the option takes a C string.
    secret.push_back('\0');
    c.easy_setopt(h, CURLOPT_USERNAME, user.c_str());
    c.easy_setopt(h, CURLOPT_PASSWORD, secret.data());
  }

  const CURLcode code = c.easy_perform(h);
  if (code == CURLE_OK) return;
  // libcurl's buffer text is preferred over the generic text for the code; trailing line breaks
  // are cut, so "Login denied\r\n" becomes "Login denied".
  std::string detail = errorText[0] != '\0' ? errorText : c.easy_strerror(code);
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  throw ZevaError(Summary(code) + ": " + detail);
}

}  // namespace zeva::platform::linux_impl
