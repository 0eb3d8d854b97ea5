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
  unc.folders.clear();
  const std::string shown = unc.Root();
  SmbClient& client = SmbClient::Instance();
  if (client.ServerHasOtherUser(unc.server, user))
    ThrowSystemError(winerr::kSessionCredentialConflict, shown);
  // The trial runs on the first context, the only one that sees the trial
  // account; the other contexts log in with the stored account when they
  // first reach the server.
  auto attempt = [&](SMBCCTX* ctx) {
    std::string key = SmbClient::Key(unc.server, unc.share);
    client.SetTrial(std::make_pair(key, SmbClient::Account{user, password}));
    int err = TryOpen(ctx, unc.Url());
    // The share refused: the account itself, or only its right to this
    // share? The server's share list tells, as it needs a login but no share.
    bool logonFailed = Refused(err) && Refused(TryOpen(ctx, "smb://" + unc.server + "/"));
    client.SetTrial(std::nullopt);

    if (err == 0) {
      client.StoreAccount(key, SmbClient::Account{user, password});
      return;
    }
    if (logonFailed) ThrowSystemError(winerr::kLogonFailure, shown);
    if (Refused(err)) ThrowSystemError(winerr::kAccessDenied, shown);
    if (err == ENOENT || err == ENOTDIR) ThrowSystemError(winerr::kBadNetName, shown);
    ThrowSystemError(WindowsCodeFromSmbErrno(err, unc.server, true), shown);
  };
  // A cached connection the server dropped shows at the first request: the
  // trial runs once more on a fresh one, as other calls do.
  try {
    client.RunOnFirst(attempt);
  } catch (const ZevaError& e) {
    if (e.code() != winerr::kNetNameDeleted) throw;
    client.DropIdleConnections();
    client.RunOnFirst(attempt);
  }
}

void SmbConnections::Disconnect(const std::string& root) {
  if (!IsUncPath(root)) return;
  UncPath unc = ParseUncPath(root);
  SmbClient& client = SmbClient::Instance();
  if (client.RemoveAccount(SmbClient::Key(unc.server, unc.share))) client.DropIdleConnections();
}

}  // namespace zeva::platform::linux_impl
