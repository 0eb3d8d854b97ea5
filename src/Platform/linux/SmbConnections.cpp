/*
 * Connects and disconnects SMB share roots for the process's one client. Connect works under the
 * client's lock: it refuses a second user name for a server that already has a stored account,
 * tries the given account as the trial account by opening the share, then stores it on success or
 * turns the failure into a Windows code. Disconnect wipes and forgets one share's stored account.
 * Prepare only loads the library early.
 */
#include "Platform/linux/SmbConnections.h"

#include <cerrno>

#include "Common/Error.h"
#include "Common/Text.h"
#include "Platform/linux/SmbClient.h"
#include "Platform/linux/SmbFileSystem.h"
#include "Platform/linux/SmbLibrary.h"
#include "Platform/linux/SmbPath.h"

namespace zeva::platform::linux_impl {
namespace {

// Inside Run: 0 when the account may look at `url`, otherwise errno.
int TryOpen(SMBCCTX* ctx, const std::string& url) {
  SMBCFILE* dir = Smb().getFunctionOpendir(ctx)(ctx, url.c_str());
  // A failed open that leaves errno at 0 is reported as EIO, so it can never pass for success.
  if (dir == nullptr) return errno == 0 ? EIO : errno;
  Smb().getFunctionClosedir(ctx)(ctx, dir);
  return 0;
}

bool Refused(int err) { return err == EACCES || err == EPERM; }

}  // namespace

void SmbConnections::Connect(const std::string& root, const std::string& user,
                             const std::string& password) {
  if (!IsUncPath(root)) ThrowSystemError(winerr::kBadNetPath, root);
  UncPath unc = ParseUncPath(root);
  // Folders are dropped so that only the share itself is opened and named in errors.
  unc.folders.clear();
  const std::string shown = unc.Root();
  SmbClient& client = SmbClient::Instance();
  client.RunOnServer([&](SMBCCTX* ctx) {
    std::string serverPrefix = SmbClient::Key(unc.server, "");
    for (const auto& [key, account] : client.Accounts()) {
      // User names are compared ignoring case; any other stored user for this server gives 1219.
      if (key.rfind(serverPrefix, 0) == 0 && !EqualsIgnoreCase(account.user, user))
        ThrowSystemError(winerr::kSessionCredentialConflict, shown);
    }

    std::string key = SmbClient::Key(unc.server, unc.share);
    // While set, the login callback answers with these credentials ahead of any stored account.
    client.SetTrial(std::make_pair(key, SmbClient::Account{user, password}));
    int err = TryOpen(ctx, unc.Url());
    // The share refused: the account itself, or only its right to this
    // share? The server's share list tells, as it needs a login but no share.
    bool logonFailed = Refused(err) && Refused(TryOpen(ctx, "smb://" + unc.server + "/"));
    // The trial account is cleared before any throw below, so a failed attempt leaves it unset.
    client.SetTrial(std::nullopt);

    if (err == 0) {
      auto& stored = client.Accounts()[key];
      // The old password is zeroed before the new account overwrites it.
      SmbClient::Wipe(stored.password);
      stored = SmbClient::Account{user, password};
      return;
    }
    if (logonFailed) ThrowSystemError(winerr::kLogonFailure, shown);
    if (Refused(err)) ThrowSystemError(winerr::kAccessDenied, shown);
    if (err == ENOENT || err == ENOTDIR) ThrowSystemError(winerr::kBadNetName, shown);
    // The server name lets EINVAL become a bad-path code when the name does not resolve.
    ThrowSystemError(WindowsCodeFromSmbErrno(err, unc.server, true), shown);
  });
}

void SmbConnections::Prepare() {
  try {
    Smb();
  } catch (...) {
    // The first share call meets the same failure and reports it.
  }
}

void SmbConnections::Disconnect(const std::string& root) {
  if (!IsUncPath(root)) return;
  UncPath unc = ParseUncPath(root);
  SmbClient& client = SmbClient::Instance();
  client.Run([&](SMBCCTX*) {
    // Only the exact share key goes; other shares of the server keep theirs.
    auto found = client.Accounts().find(SmbClient::Key(unc.server, unc.share));
    if (found == client.Accounts().end()) return;
    SmbClient::Wipe(found->second.password);
    client.Accounts().erase(found);
    client.DropIdleConnections();
  });
}

}  // namespace zeva::platform::linux_impl
