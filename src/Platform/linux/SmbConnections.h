#pragma once

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

// The process's connections to SMB share roots: Connect logs in to the share
// with the account and records it, so that every later call below that root
// (and below other shares of the same server) logs in with it. The password
// stays in this process's memory while the connection is recorded, because
// the client logs in again after a dropped connection; Disconnect wipes it.
// A server reached with one account cannot be connected under another in
// the same process (1219).
class SmbConnections : public ShareConnections {
 public:
  void Connect(const std::string& root, const std::string& user,
               const std::string& password) override;
  void Disconnect(const std::string& root) override;
  // Opens libsmbclient: about a hundred shared objects, mapped and linked
  // (most of a share run's start). Their set-up reads no configuration and
  // opens no connection; the client's context, which reads its settings, is
  // made by the first share call.
  void Prepare() override;
};

}  // namespace zeva::platform::linux_impl
