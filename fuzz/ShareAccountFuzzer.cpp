// A job's share account file. The bytes are taken as the plain content of a
// sealed file (sealed by the fake machine and put where the store reads it),
// so they reach the decoder exactly as a file of this machine would; the
// decoder also gets them directly. What decodes must encode and decode back
// to the same account, and the store hands out no blank user or password.

#include "Common/Error.h"
#include "Common/Text.h"
#include "FuzzSupport.h"
#include "NetworkCredentials/CredentialFormat.h"
#include "NetworkCredentials/NetworkCredentialStore.h"

namespace {

constexpr const char* kJobId = "0f3c2b1a9d8e4f7a8b6c5d4e3f2a1b0c";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zeva;
  auto& env = fuzz::Env();
  const std::vector<uint8_t> plain(data, data + size);
  const std::vector<uint8_t> blob = env.sealer.Seal(plain, std::string());
  env.files.PutFile(NetworkCredentialStore::FilePath(kJobId), std::string(blob.begin(), blob.end()));
  try {
    const ShareCredentials account = NetworkCredentialStore::Read(kJobId);
    fuzz::Check(!IsBlank(account.UserName) && !account.Password.empty(),
                "the store hands out a blank user name or password");
  } catch (const ZevaError&) {
  }

  ShareCredentials decoded;
  try {
    decoded = CredentialFormat::Decode(plain);
  } catch (const ZevaError&) {
    return 0;
  }
  try {
    const ShareCredentials again = CredentialFormat::Decode(CredentialFormat::Encode(decoded));
    fuzz::Check(again.UserName == decoded.UserName && again.Password == decoded.Password,
                "an account changes when encoded and decoded");
  } catch (const ZevaError& e) {
    fuzz::Fail("an encoded account does not decode", e.what());
  }
  return 0;
}
