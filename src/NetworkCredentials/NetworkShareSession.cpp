#include "NetworkCredentials/NetworkShareSession.h"

#include <utility>

#include "Common/Error.h"
#include "Common/Text.h"
#include "NetworkCredentials/NetworkCredentialStore.h"
#include "Platform/Platform.h"

namespace zeva {
namespace {

// The share root connected with the account, or the connection message that
// names the root and the code, never the account.
void Connect(platform::ShareConnections& shares, const std::string& root,
             const ShareCredentials& account) {
  try {
    shares.Connect(root, account.UserName, account.Password);
  } catch (const ZevaError& e) {
    const int code = e.code();
    std::string detail;
    if (code == winerr::kSessionCredentialConflict)
      detail =
          "Bu sunucuya farklı bir ağ hesabıyla açık bağlantı var (1219). Aynı hizmet hesabındaki "
          "çakışan bağlantıyı kapatın.";
    else if (code == winerr::kNone)
      detail = e.what();  // the platform gave no code: its own text is all there is
    else
      detail = SystemMessage(code);
    throw ZevaError("Ağ bağlantısı kurulamadı: " + root + " | Hata " + std::to_string(code) +
                        ": " + detail,
                    code);
  }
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
  return Open(job, NetworkCredentialStore::Read(job.Id));
}

NetworkShareSession NetworkShareSession::Open(const BackupJob& job, ShareCredentials account) {
  NetworkShareSession session;
  try {
    const std::optional<std::string> source = ShareRoot(job.SourcePath);
    const std::optional<std::string> target = ShareRoot(job.TargetPath);
    if (!source && !target)
      throw ZevaError("Ağ hesabı yalnızca UNC ağ yollarında kullanılabilir.");
    auto& shares = platform::Env::Current().Shares();
    session.roots_.reserve(2);  // a made connection is always recorded
    if (source) {
      Connect(shares, *source, account);
      session.roots_.push_back(*source);
    }
    if (target && !(source && EqualsIgnoreCase(*source, *target))) {
      Connect(shares, *target, account);
      session.roots_.push_back(*target);
    }
  } catch (...) {
    account.DropPassword();
    session.Dispose();
    throw;
  }
  account.DropPassword();
  return session;
}

void NetworkShareSession::Dispose() {
  std::vector<std::string> roots = std::exchange(roots_, {});
  if (roots.empty()) return;
  auto& shares = platform::Env::Current().Shares();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
    try {
      shares.Disconnect(*it);
    } catch (...) {
      // Without force a connection with open files stays; nothing to do here.
    }
  }
}

}  // namespace zeva
