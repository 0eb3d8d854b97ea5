#include "NetworkCredentials/NetworkShareSession.h"

#include <cctype>
#include <utility>

#include "Common/Error.h"

namespace zeva {
namespace {

// The credential store's id rule: 32 hex digits, no hyphens, either case.
bool IsCredentialId(const std::string& id) {
  if (id.size() != 32) return false;
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// What reading the job's stored share account gives while this build keeps
// no credential files: the store's answer for a job whose file is absent.
[[noreturn]] void ThrowCredentialUnavailable(const std::string& jobId) {
  if (!IsCredentialId(jobId)) throw ZevaError("Geçersiz görev kimliği.");
  throw ZevaError(
      "Ağ kimlik bilgileri bulunamadı. Görevi düzenleyip ağ kullanıcı adı/şifresini yeniden "
      "kaydedin.");
}

}  // namespace

NetworkShareSession::NetworkShareSession(NetworkShareSession&& other) noexcept
    : roots_(std::exchange(other.roots_, {})) {}

NetworkShareSession& NetworkShareSession::operator=(NetworkShareSession&& other) noexcept {
  if (this != &other) {
    Dispose();
    roots_ = std::exchange(other.roots_, {});
  }
  return *this;
}

std::optional<std::string> NetworkShareSession::ShareRoot(
    const std::optional<std::string>& fullPath) {
  if (!fullPath || !fullPath->starts_with("\\\\")) return std::nullopt;
  std::vector<std::string> pieces;
  size_t begin = 2;
  while (begin <= fullPath->size() && pieces.size() < 2) {
    size_t end = fullPath->find('\\', begin);
    if (end == std::string::npos) end = fullPath->size();
    if (end > begin) pieces.push_back(fullPath->substr(begin, end - begin));
    begin = end + 1;
  }
  if (pieces.size() < 2) throw ZevaError("Ağ yolu \\\\Sunucu\\Paylasim biçiminde olmalı.");
  return "\\\\" + pieces[0] + "\\" + pieces[1];
}

NetworkShareSession NetworkShareSession::Open(const BackupJob& job) {
  NetworkShareSession session;
  // Without its own account the operation uses the process's network
  // identity (for the service, the computer account).
  if (!job.UseNetworkCredentials) return session;
  ThrowCredentialUnavailable(job.Id);
}

void NetworkShareSession::Dispose() {
  // Connections are made only with a stored share account; until the SMB
  // backend connects roots this list stays empty and there is nothing to
  // undo. Emptying it keeps a second Dispose from doing anything.
  roots_.clear();
}

}  // namespace zeva
