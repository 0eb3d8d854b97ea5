#include "Platform/linux/SmbClient.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Common/Error.h"
#include "Common/Text.h"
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

void Login(SMBCCTX* context, const char* server, const char* share, char* workgroup,
           int workgroupSize, char* user, int userSize, char* password, int passwordSize) {
  SmbClient::Account account =
      SmbClient::Instance().AccountFor(context, server ? server : "", share ? share : "");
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

// How long a context that a share refused stays aside for that share: the
// service runs for weeks, and a session another client held may be free later.
constexpr auto kAsideFor = std::chrono::seconds(60);

// This thread's own context, where it goes first: threads that keep to
// their own rarely wait for each other.
thread_local int homeSlot = -1;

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

int SmbClient::PoolSize() {
  if (!SmbThreadsEnabled()) return 1;
  int size = poolOverride_.load();
  if (size <= 0) {
    static const int configured = [] {
      const char* text = ::getenv("ZEVA_SMB_TRANSFERS");
      int value = text != nullptr ? std::atoi(text) : 0;
      return value > 0 ? value : kDefaultContexts;
    }();
    size = configured;
  }
  return std::clamp(size, 1, kMaxContexts);
}

SmbClient::Lease SmbClient::Hold(int index) {
  MakeContexts(index + 1);
  Slot& slot = slots_[static_cast<size_t>(index)];
  return Lease{std::unique_lock<std::mutex>(slot.mutex), slot.context, index};
}

SmbClient::Lease SmbClient::Acquire(const UncPath& unc) {
  const int size = PoolSize();
  MakeContexts(size);
  if (homeSlot < 0) homeSlot = nextHome_++;
  const int home = homeSlot % size;
  const std::string key = Key(unc.server, unc.share);
  // An idle context that may reach the share, this thread's own first.
  for (int step = 0; step < size; ++step) {
    const int index = (home + step) % size;
    Slot& slot = slots_[static_cast<size_t>(index)];
    std::unique_lock<std::mutex> lock(slot.mutex, std::try_to_lock);
    if (!lock.owns_lock()) continue;
    if (Ready(slot, index, unc, key)) return Lease{std::move(lock), slot.context, index};
  }
  // All busy: wait for this thread's own, or for the first where its own is
  // aside for this share.
  Lease lease = Hold(home);
  if (Ready(slots_[static_cast<size_t>(home)], home, unc, key)) return lease;
  lease.lock.unlock();
  return Hold(0);
}

bool SmbClient::Ready(Slot& slot, int index, const UncPath& unc, const std::string& key) {
  if (index == 0 || slot.reached.contains(key)) return true;
  auto aside = slot.asideUntil.find(key);
  if (aside != slot.asideUntil.end()) {
    if (std::chrono::steady_clock::now() < aside->second) return false;
    slot.asideUntil.erase(aside);
  }
  UncPath root = unc;
  root.folders.clear();
  struct stat st {};
  if (Smb().getFunctionStat(slot.context)(slot.context, root.Url().c_str(), &st) == 0) {
    slot.reached.insert(key);
    return true;
  }
  Purge(slot.context);
  slot.asideUntil[key] = std::chrono::steady_clock::now() + kAsideFor;
  return false;
}

bool SmbClient::Reaches(Lease& lease, const UncPath& unc) {
  UncPath root = unc;
  root.folders.clear();
  struct stat st {};
  return Smb().getFunctionStat(lease.context)(lease.context, root.Url().c_str(), &st) == 0;
}

void SmbClient::LeaveAside(Lease& lease, const UncPath& unc) {
  Slot& slot = slots_[static_cast<size_t>(lease.index)];
  const std::string key = Key(unc.server, unc.share);
  Purge(slot.context);
  slot.reached.erase(key);
  slot.asideUntil[key] = std::chrono::steady_clock::now() + kAsideFor;
}

void SmbClient::Forget(Lease& lease, const UncPath& unc) {
  Slot& slot = slots_[static_cast<size_t>(lease.index)];
  Purge(slot.context);
  // Another context proves the share again: after a restart the server may
  // take fewer sessions than before.
  if (lease.index > 0) slot.reached.erase(Key(unc.server, unc.share));
}

// The library reloads its process-wide settings for every context it makes,
// so all the pool's contexts are made together, before the pool is used
// from several threads.
void SmbClient::MakeContexts(int count) {
  if (made_.load(std::memory_order_acquire) >= count) return;
  std::lock_guard<std::mutex> lock(makeMutex_);
  int made = made_.load(std::memory_order_relaxed);
  for (; made < count; ++made) slots_[static_cast<size_t>(made)].context = NewContext();
  made_.store(made, std::memory_order_release);
}

SmbClient::Slot& SmbClient::SlotOf(SMBCCTX* context) {
  const int made = made_.load(std::memory_order_acquire);
  for (int i = 0; i < made; ++i)
    if (slots_[static_cast<size_t>(i)].context == context) return slots_[static_cast<size_t>(i)];
  throw ZevaError("SMB bağlamı bulunamadı.", winerr::kInvalidHandle);
}

// Plain answers of the server about a name, which every context gets alike.
bool SmbClient::IsAnswer(int code) {
  return code == winerr::kFileNotFound || code == winerr::kPathNotFound ||
         code == winerr::kFileExists || code == winerr::kAlreadyExists ||
         code == winerr::kDirNotEmpty;
}

void SmbClient::Purge(SMBCCTX* context) {
  if (context != nullptr) Smb().getFunctionPurgeCachedServers(context)(context);
}

void SmbClient::DropIdleConnections() {
  const int made = made_.load(std::memory_order_acquire);
  for (int i = 0; i < made; ++i) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    std::lock_guard<std::mutex> lock(slot.mutex);
    Purge(slot.context);
    slot.reached.clear();
  }
}

SmbClient::Account SmbClient::AccountFor(SMBCCTX* context, const std::string& server,
                                         const std::string& share) {
  std::lock_guard<std::mutex> lock(accountsMutex_);
  std::string key = Key(server, share);
  std::string serverPrefix = Key(server, "");
  if (trial_ && context == slots_[0].context &&
      (trial_->first == key || trial_->first.rfind(serverPrefix, 0) == 0))
    return trial_->second;
  auto exact = accounts_.find(key);
  if (exact != accounts_.end()) return exact->second;
  for (const auto& [stored, account] : accounts_) {
    if (stored.rfind(serverPrefix, 0) == 0) return account;
  }
  return {};
}

void SmbClient::SetTrial(std::optional<std::pair<std::string, Account>> trial) {
  std::lock_guard<std::mutex> lock(accountsMutex_);
  if (trial_) Wipe(trial_->second.password);
  trial_ = std::move(trial);
}

bool SmbClient::ServerHasOtherUser(const std::string& server, const std::string& user) {
  std::lock_guard<std::mutex> lock(accountsMutex_);
  std::string serverPrefix = Key(server, "");
  for (const auto& [key, account] : accounts_) {
    if (key.rfind(serverPrefix, 0) == 0 && !EqualsIgnoreCase(account.user, user)) return true;
  }
  return false;
}

void SmbClient::StoreAccount(const std::string& key, Account account) {
  std::lock_guard<std::mutex> lock(accountsMutex_);
  auto& stored = accounts_[key];
  Wipe(stored.password);
  stored = std::move(account);
}

bool SmbClient::RemoveAccount(const std::string& key) {
  std::lock_guard<std::mutex> lock(accountsMutex_);
  auto found = accounts_.find(key);
  if (found == accounts_.end()) return false;
  Wipe(found->second.password);
  accounts_.erase(found);
  return true;
}

SMBCCTX* SmbClient::NewContext() {
  // The library is opened here, at the first share call of the process.
  const SmbFunctions& smb = Smb();
  if (PrivateFolder().empty()) {
    std::string pattern = "/tmp/zeva-smb-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ThrowSystemError(winerr::kBadNetPath);
    std::ofstream out(pattern + "/smb.conf");
    out << PrivateConfiguration(pattern);
    out.close();
    PrivateFolder() = pattern;
    std::atexit(RemovePrivateFolder);
  }
  std::string file = PrivateFolder() + "/smb.conf";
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
  return context;
}

}  // namespace zeva::platform::linux_impl
