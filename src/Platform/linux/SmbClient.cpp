#include "Platform/linux/SmbClient.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Common/Error.h"
#include "Platform/linux/SmbLibrary.h"

namespace zeva::platform::linux_impl {
namespace {

// The client's own settings, loaded in place of the machine's smb.conf:
// names are resolved by the host's resolver only (no NetBIOS broadcast or
// WINS query leaves the machine) and SMB1 is never spoken. State the library
// keeps on disk stays in the same private folder.
std::string PrivateConfiguration(const std::string& folder) {
  return "[global]\n"
         "  name resolve order = host\n"
         "  disable netbios = yes\n"
         "  client min protocol = SMB2\n"
         "  log level = 0\n"
         "  cache directory = " + folder + "\n"
         "  lock directory = " + folder + "\n"
         "  state directory = " + folder + "\n"
         "  private dir = " + folder + "\n";
}

std::string& PrivateFolder() {
  static std::string folder;
  return folder;
}

void RemovePrivateFolder() {
  std::error_code ignored;
  if (!PrivateFolder().empty()) std::filesystem::remove_all(PrivateFolder(), ignored);
}

// The library's own log lines never reach the product's output.
void DropLog(void*, int, const char*) {}

void CopyField(char* target, int size, const std::string& value) {
  if (size <= 0) return;
  size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
  std::memcpy(target, value.data(), n);
  target[n] = '\0';
}

void Login(SMBCCTX*, const char* server, const char* share, char* workgroup, int workgroupSize,
           char* user, int userSize, char* password, int passwordSize) {
  SmbClient::Account account =
      SmbClient::Instance().AccountFor(server ? server : "", share ? share : "");
  // "DOMAIN\user" names the account's domain.
  std::string name = account.user;
  size_t slash = name.find('\\');
  if (slash != std::string::npos) {
    CopyField(workgroup, workgroupSize, name.substr(0, slash));
    name = name.substr(slash + 1);
  }
  CopyField(user, userSize, name);
  CopyField(password, passwordSize, account.password);
  SmbClient::Wipe(account.password);
}

}  // namespace

SmbClient& SmbClient::Instance() {
  static SmbClient client;
  return client;
}

std::string SmbClient::Key(const std::string& server, const std::string& share) {
  std::string key = server + "\\" + share;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

void SmbClient::Wipe(std::string& secret) {
  volatile char* bytes = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
  secret.clear();
}

SmbClient::Account SmbClient::AccountFor(const std::string& server,
                                         const std::string& share) const {
  std::string key = Key(server, share);
  std::string serverPrefix = Key(server, "");
  if (trial_ && (trial_->first == key || trial_->first.rfind(serverPrefix, 0) == 0))
    return trial_->second;
  auto exact = accounts_.find(key);
  if (exact != accounts_.end()) return exact->second;
  for (const auto& [stored, account] : accounts_) {
    if (stored.rfind(serverPrefix, 0) == 0) return account;
  }
  return {};
}

void SmbClient::SetTrial(std::optional<std::pair<std::string, Account>> trial) {
  if (trial_) Wipe(trial_->second.password);
  trial_ = std::move(trial);
}

void SmbClient::DropIdleConnections() {
  if (context_ == nullptr) return;
  Smb().getFunctionPurgeCachedServers(context_)(context_);
}

SMBCCTX* SmbClient::Context() {
  if (context_ != nullptr) return context_;
  // The library is opened here, at the first share call of the process.
  const SmbFunctions& smb = Smb();
  std::string pattern = "/tmp/zeva-smb-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) ThrowSystemError(winerr::kBadNetPath);
  PrivateFolder() = pattern;
  std::atexit(RemovePrivateFolder);
  std::string file = pattern + "/smb.conf";
  {
    std::ofstream out(file);
    out << PrivateConfiguration(pattern);
  }

  SMBCCTX* context = smb.new_context();
  if (context == nullptr) ThrowSystemError(winerr::kNotEnoughMemory);
  smb.setLogCallback(context, nullptr, DropLog);
  smb.setDebug(context, 0);
  if (smb.setConfiguration(context, file.c_str()) != 0) {
    smb.free_context(context, 1);
    ThrowSystemError(winerr::kBadNetPath);
  }
  smb.setOptionProtocols(context, "SMB2_02", "SMB3");
  smb.setFunctionAuthDataWithContext(context, Login);
  // A refused account fails; it never turns silently into a guest login.
  smb.setOptionNoAutoAnonymousLogin(context, 1);
  smb.setOptionUseCCache(context, 0);
  if (smb.init_context(context) == nullptr) {
    smb.free_context(context, 1);
    ThrowSystemError(winerr::kBadNetPath);
  }
  context_ = context;
  return context_;
}

}  // namespace zeva::platform::linux_impl
