#pragma once

// The process's SMB client contexts and the accounts they log in with.
// A context of libsmbclient serves one call at a time, so the process keeps a
// small pool of them: every call holds one context for its whole length, and
// a thread that finds its own context busy takes another idle one. Each
// context has its own connection (and login) per server, so several calls
// are in flight at once on the network. A file handle belongs to the context
// that opened it, and every later call on it goes to that context.
//
// A context other than the first proves that it reaches a share (one look at
// the share's root) before its first call there; one the server refuses (a
// share limiting its sessions, a server dropping the extra connection) is
// left aside for that share for a while, and its calls go to the others. The
// first context is never left aside: whatever it meets is the caller's error.
//
// The login callback runs inside a call: it reads the account table, which
// has its own lock. Passwords live in that table only, in memory.

#include <libsmbclient.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "Common/Error.h"
#include "Platform/linux/SmbPath.h"

namespace zeva::platform::linux_impl {

class SmbClient {
 public:
  struct Account {
    std::string user;  // "" logs in as guest / anonymous
    std::string password;
  };

  static constexpr int kMaxContexts = 8;
  static constexpr int kDefaultContexts = 4;

  static SmbClient& Instance();

  // How many contexts calls may spread over: kDefaultContexts (or
  // ZEVA_SMB_TRANSFERS, 1 to kMaxContexts) where the library is safe for
  // threads, otherwise 1.
  int PoolSize();
  // For tests and benchmarks: 0 goes back to the default.
  void SetPoolSize(int size) { poolOverride_ = size; }

  // `work(ctx)` on a context that reaches `unc`'s share, held for the call.
  template <typename Work>
  auto RunOn(const UncPath& unc, Work&& work) {
    Lease lease = Acquire(unc);
    return work(lease.context);
  }

  // `work(ctx)` on `context` (the one that opened a file), held for the call.
  template <typename Work>
  auto RunWith(SMBCCTX* context, Work&& work) {
    std::lock_guard<std::mutex> lock(SlotOf(context).mutex);
    return work(context);
  }

  // `work(ctx)` on the first context (connection trials).
  template <typename Work>
  auto RunOnFirst(Work&& work) {
    Lease lease = Hold(0);
    return work(lease.context);
  }

  // RunOn for a call that starts from a path. When it finds the connection
  // to the server lost (64; the server restarted or the network dropped
  // since the connection was cached), the dead connection goes and `work`
  // runs once more on a fresh one, as Windows reconnects a share by itself.
  // A cached connection that died shows it at the first request sent, so the
  // first try changed nothing; a loss in the middle of a call is tried once
  // more from the state it left, and a second loss is the caller's 64. A
  // failure on another context than the first that is no plain answer about
  // a name (missing, existing) is checked by a look at the share from that
  // context: when that fails too, the call never reached the share, the
  // context is left aside for it and `work` runs on another one.
  template <typename Work>
  auto RunOnServer(const UncPath& unc, Work&& work) {
    for (int losses = 0;;) {
      Lease lease = Acquire(unc);
      try {
        return work(lease.context);
      } catch (const ZevaError& e) {
        if (lease.index > 0 && !IsAnswer(e.code()) && !Reaches(lease, unc)) {
          LeaveAside(lease, unc);
          continue;
        }
        if (e.code() != winerr::kNetNameDeleted || ++losses > 1) throw;
        Forget(lease, unc);
      }
    }
  }

  // The account used by `context` for `server`/`share`: the account being
  // tried by that context's connection attempt comes first, then the share's
  // stored account, then any stored for the server; none: guest.
  Account AccountFor(SMBCCTX* context, const std::string& server, const std::string& share);
  // Trial accounts are tried on the first context only (RunOnFirst).
  void SetTrial(std::optional<std::pair<std::string, Account>> trial);
  // The account stored for the server under another user name, if any.
  bool ServerHasOtherUser(const std::string& server, const std::string& user);
  void StoreAccount(const std::string& key, Account account);
  // Wipes and removes the account of `key`; false when there was none.
  bool RemoveAccount(const std::string& key);
  // Closes every context's cached server connections without open files;
  // the next call of each context connects (and logs in) again. Holds no
  // context when called.
  void DropIdleConnections();

  static std::string Key(const std::string& server, const std::string& share);
  static void Wipe(std::string& secret);

 private:
  struct Slot {
    std::mutex mutex;
    SMBCCTX* context = nullptr;
    std::set<std::string> reached;  // share keys this context has reached
    std::map<std::string, std::chrono::steady_clock::time_point> asideUntil;
  };
  struct Lease {
    std::unique_lock<std::mutex> lock;
    SMBCCTX* context = nullptr;
    int index = 0;
  };

  SmbClient() = default;
  Lease Hold(int index);
  Lease Acquire(const UncPath& unc);
  // With the slot held: whether it may be used for `key` (proven or proven now).
  bool Ready(Slot& slot, int index, const UncPath& unc, const std::string& key);
  bool Reaches(Lease& lease, const UncPath& unc);
  void LeaveAside(Lease& lease, const UncPath& unc);
  void Forget(Lease& lease, const UncPath& unc);
  Slot& SlotOf(SMBCCTX* context);
  void MakeContexts(int count);
  SMBCCTX* NewContext();
  static bool IsAnswer(int code);
  static void Purge(SMBCCTX* context);

  std::array<Slot, kMaxContexts> slots_;
  std::atomic<int> poolOverride_{0};
  std::atomic<int> nextHome_{0};
  std::mutex makeMutex_;
  std::atomic<int> made_{0};  // slots below this hold a context, for ever

  std::mutex accountsMutex_;
  std::map<std::string, Account> accounts_;  // keys are "server\share" in lower case
  std::optional<std::pair<std::string, Account>> trial_;
};

}  // namespace zeva::platform::linux_impl
