/*
 * Keeps a table of live share connections matched case-insensitively by root, with scripted
 * one-shot failures per upper-case root. Connect and Disconnect log the call first, then consume
 * any fault for that root, then consult the table. Connect refuses a server already in use under
 * another user.
 */
#include "Platform/fake/FakeShareConnections.h"

#include <algorithm>

#include "Common/Error.h"
#include "Common/Text.h"

namespace zeva::platform::fake {
namespace {

// "\\SERVER\SHARE" -> "SERVER".
std::string ServerKey(const std::string& root) {
  std::string upper = UpperInvariant(root);
  size_t begin = upper.find_first_not_of('\\');
  // A root that is empty or all backslashes is returned unchanged.
  if (begin == std::string::npos) return upper;
  size_t end = upper.find('\\', begin);
  // With no share part, as in \\srv, everything after the leading backslashes is kept: SRV.
  return upper.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

bool TakeFault(std::map<std::string, int>& faults, const std::string& key, int& code) {
  auto it = faults.find(key);
  if (it == faults.end()) return false;
  code = it->second;
  faults.erase(it);
  return true;
}

}  // namespace

void FakeShareConnections::Connect(const std::string& root, const std::string& user,
                                   const std::string& password) {
  std::lock_guard lock(mutex_);
  calls_.push_back("Connect " + root);
  const std::string key = UpperInvariant(root);
  int code = 0;
  if (TakeFault(connectFaults_, key, code)) ThrowSystemError(code, root);
  for (const Connection& c : live_) {
    // All live connections to one server hold the same user, since a clash throws before anything
    // is added. A root already present returns without a duplicate, while another share of that
    // server is appended.
    if (ServerKey(c.root) != ServerKey(root)) continue;
    if (c.user != user) ThrowSystemError(winerr::kSessionCredentialConflict, root);
    if (UpperInvariant(c.root) == key) return;
  }
  live_.push_back(Connection{root, user, password});
}

void FakeShareConnections::Disconnect(const std::string& root) {
  std::lock_guard lock(mutex_);
  calls_.push_back("Disconnect " + root);
  const std::string key = UpperInvariant(root);
  int code = 0;
  // The fault is consumed before the lookup, so it fires even for a root that is not connected.
  if (TakeFault(disconnectFaults_, key, code)) ThrowSystemError(code, root);
  auto it = std::find_if(live_.begin(), live_.end(),
                         [&](const Connection& c) { return UpperInvariant(c.root) == key; });
  if (it == live_.end()) ThrowSystemError(kNotConnected, root);
  live_.erase(it);
}

void FakeShareConnections::FailConnect(const std::string& root, int code) {
  std::lock_guard lock(mutex_);
  connectFaults_[UpperInvariant(root)] = code;
}

void FakeShareConnections::FailDisconnect(const std::string& root, int code) {
  std::lock_guard lock(mutex_);
  disconnectFaults_[UpperInvariant(root)] = code;
}

std::vector<std::string> FakeShareConnections::Calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<FakeShareConnections::Connection> FakeShareConnections::Live() {
  std::lock_guard lock(mutex_);
  return live_;
}

}  // namespace zeva::platform::fake
