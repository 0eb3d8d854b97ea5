/*
 * Keeps one sealed file per job under the Secrets folder. Save trims and encodes the account,
 * seals it and swaps the file in. Read unseals, decodes and checks it. Every entry point builds
 * its path through FilePath, so the id check comes before any disk access. Plain bytes sit in
 * PlainBytes, which wipes them when its scope ends, also when an exception leaves it.
 */
#include "NetworkCredentials/NetworkCredentialStore.h"

#include <openssl/crypto.h>

#include <vector>

#include "Common/Error.h"
#include "Common/Text.h"
#include "Models/Paths.h"
#include "Models/Storage.h"
#include "NetworkCredentials/CredentialFormat.h"
#include "Platform/Platform.h"

namespace zeva::NetworkCredentialStore {
namespace {

// Machine scope without entropy: the window that saves and the service that
// reads must open the same bytes.
const std::string kNoEntropy;

// Exactly 32 characters, each a hex digit in either case; dots, slashes and separators fail.
bool IsCredentialId(const std::string& id) {
  if (id.size() != 32) return false;
  for (char c : id) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

void RequireId(const std::string& jobId) {
  if (!IsCredentialId(jobId)) throw ZevaError("Geçersiz görev kimliği.");
}

// Plain bytes wiped on every way out.
struct PlainBytes {
  std::vector<uint8_t> bytes;
  // Runs on every exit, including a throwing Seal, Unseal or Decode.
  ~PlainBytes() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

// The data folder comes first, then Secrets inside it, then the access list; Save calls this on
// every save.
void PrepareSecretsFolder(platform::FileSystem& files) {
  Paths::Ensure();
  files.CreateDirectories(Paths::Secrets());
  files.RestrictToAdministrators(Paths::Secrets());
}

}  // namespace

std::string FilePath(const std::string& jobId) {
  RequireId(jobId);
  return Paths::Join(Paths::Secrets(), jobId + ".bin");
}

bool Exists(const std::string& jobId) {
  const std::string path = FilePath(jobId);
  return platform::Env::Current().Files().Exists(path);
}

void Save(const std::string& jobId, const std::string& userName, const std::string& password) {
  if (IsBlank(userName) || password.empty())
    throw ZevaError("Ağ kullanıcı adı ve şifresi boş olamaz.");
  // Checked before anything is made on disk for it.
  const std::string path = FilePath(jobId);
  auto& env = platform::Env::Current();
  PrepareSecretsFolder(env.Files());

  std::vector<uint8_t> blob;
  {
    // The inner scope lets the account's destructor and PlainBytes wipe the plain password before
    // the file is written.
    ShareCredentials account(Trim(userName), password);
    PlainBytes plain{CredentialFormat::Encode(account)};
    blob = env.Sealer().Seal(plain.bytes, kNoEntropy);
  }
  // No ".previous" copy, which would keep an old account beside the new.
  Storage::ReplaceContent(path, std::string(blob.begin(), blob.end()), std::string());
}

ShareCredentials Read(const std::string& jobId) {
  const std::string path = FilePath(jobId);
  auto& env = platform::Env::Current();
  if (!env.Files().Exists(path))
    throw ZevaError(
        "Ağ kimlik bilgileri bulunamadı. Görevi düzenleyip ağ kullanıcı adı/şifresini yeniden "
        "kaydedin.");
  const std::string content = env.Files().ReadAll(path);
  // The unsealed result goes straight into PlainBytes, so it is wiped even when Decode throws.
  PlainBytes plain{env.Sealer().Unseal(std::vector<uint8_t>(content.begin(), content.end()),
                                       kNoEntropy)};
  ShareCredentials account = CredentialFormat::Decode(plain.bytes);
  // Decode accepts empty strings, so a blank name or empty password is refused here.
  if (IsBlank(account.UserName) || account.Password.empty())
    throw ZevaError("Ağ kimlik bilgileri geçersiz.");
  return account;
}

void Remove(const std::string& jobId) {
  const std::string path = FilePath(jobId);
  auto& files = platform::Env::Current().Files();
  // With no file there is nothing to delete, so the call returns without error.
  if (!files.Exists(path)) return;
  try {
    files.Delete(path);
  } catch (const ZevaError& e) {
    // Removed by someone else in the meantime: the outcome wanted.
    if (e.code() != winerr::kFileNotFound) throw;
  }
}

}  // namespace zeva::NetworkCredentialStore
