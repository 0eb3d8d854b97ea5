#pragma once

// Share connections for unit tests: a table of connected roots with the
// account each was made under, a call log and scripted refusals.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Platform.h"

namespace zeva::platform::fake {

// The code a Disconnect of a root that is not connected fails with
// (ERROR_NOT_CONNECTED).
constexpr int kNotConnected = 2250;

class FakeShareConnections : public ShareConnections {
 public:
  struct Connection {
    std::string root;  // as given to Connect
    std::string user;
    std::string password;
  };

  // Fails with 1219 when the same server (ignoring case) is connected under
  // another user, as Windows does within one logon; with a scripted code
  // (FailConnect) before that. A root connected again counts once.
  void Connect(const std::string& root, const std::string& user,
               const std::string& password) override;
  // Fails with kNotConnected for a root that is not connected.
  void Disconnect(const std::string& root) override;

  // The next Connect of `root` (ignoring case) fails with `code`.
  void FailConnect(const std::string& root, int code);
  // The next Disconnect of `root` fails with `code` after dropping nothing.
  void FailDisconnect(const std::string& root, int code);

  // "Connect <root>" and "Disconnect <root>" in call order (no accounts).
  std::vector<std::string> Calls();
  std::vector<Connection> Live();

 private:
  std::mutex mutex_;
  std::vector<Connection> live_;
  std::vector<std::string> calls_;
  std::map<std::string, int> connectFaults_;     // by upper-case root
  std::map<std::string, int> disconnectFaults_;  // by upper-case root
};

}  // namespace zeva::platform::fake
