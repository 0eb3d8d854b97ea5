#pragma once

// The process's one SMB client context and the accounts it logs in with.
// libsmbclient is not thread-safe: every call into it goes through Run,
// which holds the client's lock for the whole call. The login callback runs
// inside such a call, so it reads the account table under the same lock.

#include <libsmbclient.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "Common/Error.h"

namespace zeva::platform::linux_impl {

class SmbClient {
 public:
  struct Account {
    std::string user;  // "" logs in as guest / anonymous
    std::string password;
  };

  static SmbClient& Instance();

  // `work` with the context (created on first use) under the client's lock.
  template <typename Work>
  auto Run(Work&& work) {
    std::lock_guard<std::mutex> lock(mutex_);
    return work(Context());
  }

  // Run for a call that starts from a path: when it finds the connection to
  // the server lost (64; the server restarted or the network dropped since
  // the connection was cached), the dead connection goes and `work` runs
  // once more on a fresh one, as Windows reconnects a share by itself. A
  // cached connection that died shows it at the first request sent, so the
  // first try changed nothing; a loss in the middle of a call is tried once
  // more from the state it left, and a second loss is the caller's 64.
  template <typename Work>
  auto RunOnServer(Work&& work) {
    try {
      return Run(work);
    } catch (const ZevaError& e) {
      if (e.code() != winerr::kNetNameDeleted) throw;
    }
    Run([this](SMBCCTX*) { DropIdleConnections(); });
    return Run(work);
  }

  // Under the lock (inside Run): the account used for `server`/`share`.
  // The account being tried by a connection attempt comes first, then the
  // share's stored account, then any stored for the server; none: guest.
  Account AccountFor(const std::string& server, const std::string& share) const;
  // Inside Run only. Keys are "server\share" in lower case.
  std::map<std::string, Account>& Accounts() { return accounts_; }
  void SetTrial(std::optional<std::pair<std::string, Account>> trial);
  // Inside Run: closes cached server connections without open files.
  void DropIdleConnections();

  static std::string Key(const std::string& server, const std::string& share);
  static void Wipe(std::string& secret);

 private:
  SmbClient() = default;
  SMBCCTX* Context();

  std::mutex mutex_;
  SMBCCTX* context_ = nullptr;
  std::map<std::string, Account> accounts_;
  std::optional<std::pair<std::string, Account>> trial_;
};

}  // namespace zeva::platform::linux_impl
