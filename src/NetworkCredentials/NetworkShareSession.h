#pragma once

// The share connections a run, verify or restore makes with the job's own
// account, undone when the operation ends.

#include <optional>
#include <string>
#include <vector>

#include "Models/Models.h"
#include "NetworkCredentials/ShareCredentials.h"

namespace zeva {

class NetworkShareSession {
 public:
  NetworkShareSession() = default;
  ~NetworkShareSession() { Dispose(); }
  NetworkShareSession(NetworkShareSession&& other) noexcept;
  NetworkShareSession& operator=(NetworkShareSession&& other) noexcept;
  NetworkShareSession(const NetworkShareSession&) = delete;
  NetworkShareSession& operator=(const NetworkShareSession&) = delete;

  // "\\server\share" of a UNC path; nothing for a path that does not begin
  // with two backslashes; "Ağ yolu \\Sunucu\Paylasim biçiminde olmalı." for
  // one without a share.
  static std::optional<std::string> ShareRoot(const std::optional<std::string>& fullPath);

  // An empty session, without any network call, unless the job asks for its
  // own account. Otherwise reads the account (its errors end Open), refuses
  // jobs without a UNC path, and connects the source's share root, then the
  // target's unless it is the same root in other case. On any failure the
  // connections made are undone before the error is passed on; the password
  // is wiped either way.
  static NetworkShareSession Open(const BackupJob& job);
  // The same with the account already read (a share-transfer worker is
  // handed its parent's); its password is wiped either way.
  static NetworkShareSession Open(const BackupJob& job, ShareCredentials account);

  // Disconnects what this session connected, newest first; safe twice.
  void Dispose();

 private:
  std::vector<std::string> roots_;
};

}  // namespace zeva
