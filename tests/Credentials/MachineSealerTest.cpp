// Machine-scope sealing on the real Linux layer: AES-GCM under the machine
// key kept below a temporary ProgramData.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Credentials/TempProgramData.h"
#include "NetworkCredentials/NetworkCredentialStore.h"
#include "Platform/Platform.h"

namespace zeva {
namespace {

// The text expected for blobs that do not open and for a damaged key.
constexpr const char* kRefused = "Anahtar belirtilen durumda kullanılmak için geçerli değil.";
// The unsigned constant is cast so it compares directly with the int codes the errors carry.
constexpr int kBadKeyState = static_cast<int>(0x8009000Bu);

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class MachineSealerTest : public ::testing::Test {
 protected:
  // Expects Unseal to throw with code kBadKeyState and returns the message, or "no error" if the
  // blob opens.
  std::string UnsealError(const std::vector<uint8_t>& blob, const std::string& entropy) {
    try {
      sealer.Unseal(blob, entropy);
    } catch (const ZevaError& e) {
      EXPECT_EQ(kBadKeyState, e.code());
      return e.what();
    }
    return "no error";
  }

  credtest::TempProgramData programData;
  // Declared after programData, so the temporary data folder exists before the sealer reference is
  // taken.
  platform::SecretSealer& sealer = platform::Env::Default().Sealer();
};

TEST_F(MachineSealerTest, RoundTripUnderAKeyMadeOnFirstUseInARootOnlyFile) {
  // There is no key before the first seal; sealing creates one.
  EXPECT_FALSE(std::filesystem::exists(programData.KeyFile()));
  for (const std::string& plain : {std::string(), std::string("a"), std::string(5000, 'z')}) {
    const std::vector<uint8_t> blob = sealer.Seal(Bytes(plain), "entropi");
    // The overhead is a fixed 29 bytes whatever the input length. An empty input seals to 29
    // bytes, and 5000 bytes seal to 5029.
    EXPECT_EQ(plain.size() + 29, blob.size());
    EXPECT_EQ(Bytes(plain), sealer.Unseal(blob, "entropi"));
  }
  // Two seals of the same bytes differ (fresh nonce) and both open.
  const auto first = sealer.Seal(Bytes("aynı"), "");
  const auto second = sealer.Seal(Bytes("aynı"), "");
  EXPECT_NE(first, second);
  EXPECT_EQ(Bytes("aynı"), sealer.Unseal(second, ""));

  struct stat folder {}, key {};
  ASSERT_EQ(0, ::stat(programData.KeyFile().parent_path().c_str(), &folder));
  ASSERT_EQ(0, ::stat(programData.KeyFile().c_str(), &key));
  // The key's folder is 0700 and the 32-byte key file is 0600. The folder holds exactly one entry.
  EXPECT_EQ(0700u, folder.st_mode & 07777);
  EXPECT_EQ(0600u, key.st_mode & 07777);
  EXPECT_EQ(32, key.st_size);
  EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(programData.KeyFile().parent_path()),
                              std::filesystem::directory_iterator()));
}

TEST_F(MachineSealerTest, BlobsThatDoNotOpenHereFailWithTheKeyStateText) {
  const std::vector<uint8_t> blob = sealer.Seal(Bytes("Gizli-Şifre"), "entropi");
  struct Case {
    const char* what;
    std::vector<uint8_t> blob;
    std::string entropy;
  };
  // Wrong or missing entropy, any truncation and an extra byte all fail with the same text and
  // code. "header only" keeps just the first 13 bytes.
  std::vector<Case> cases = {
      {"other entropy", blob, "başka"},
      {"no entropy", blob, ""},
      {"empty", {}, "entropi"},
      {"header only", std::vector<uint8_t>(blob.begin(), blob.begin() + 13), "entropi"},
      {"tag cut", std::vector<uint8_t>(blob.begin(), blob.end() - 1), "entropi"},
      {"one byte more", blob, "entropi"},
  };
  // The extra byte is added after construction because the initializer only copied blob.
  cases.back().blob.push_back(0);
  // A single flipped bit at offset 0, offset 5, offset 15 or the last byte each makes the blob
  // refuse.
  for (size_t at : {size_t{0}, size_t{5}, size_t{15}, blob.size() - 1}) {
    Case flipped{"flipped byte", blob, "entropi"};
    flipped.blob[at] ^= 0x01;
    cases.push_back(flipped);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kRefused, UnsealError(c.blob, c.entropy));
  }
  // The untouched original still opens, so each failure came from the altered copy.
  EXPECT_EQ(Bytes("Gizli-Şifre"), sealer.Unseal(blob, "entropi"));
}

TEST_F(MachineSealerTest, ABlobFromAnotherMachineKeyDoesNotOpen) {
  const std::vector<uint8_t> here = sealer.Seal(Bytes("Gizli-Şifre"), "");
  // The test relies on constructing a second TempProgramData to point the sealer at an empty
  // folder, and on Use() below to switch back.
  credtest::TempProgramData otherMachine;  // another ProgramData: another key
  // Opening makes no key: there is none yet on the other machine.
  EXPECT_EQ(0u, UnsealError(here, "").find("Makine anahtarı bulunamadı: "));
  EXPECT_FALSE(std::filesystem::exists(otherMachine.KeyFile()));
  // Sealing there does create a key, and it differs from the first one.
  const std::vector<uint8_t> there = sealer.Seal(Bytes("Gizli-Şifre"), "");
  EXPECT_NE(credtest::ReadBytes(programData.KeyFile()), credtest::ReadBytes(otherMachine.KeyFile()));
  programData.Use();
  EXPECT_EQ(kRefused, UnsealError(there, ""));
  EXPECT_EQ(Bytes("Gizli-Şifre"), sealer.Unseal(here, ""));
}

TEST_F(MachineSealerTest, ADamagedKeyFileIsRefusedNotReplaced) {
  sealer.Seal(Bytes("x"), "");
  const std::string key = credtest::ReadBytes(programData.KeyFile());
  // Cuts the key to 31 of its 32 bytes.
  std::ofstream(programData.KeyFile(), std::ios::binary | std::ios::trunc) << key.substr(0, 31);
  // The blob is longer than the 29 bytes any seal produces, so the refusal comes from the key.
  // Seal refuses as well, and the file keeps its 31 bytes rather than being regenerated.
  EXPECT_EQ(kRefused, UnsealError(Bytes(std::string(40, 'a')), ""));
  try {
    sealer.Seal(Bytes("x"), "");
    ADD_FAILURE() << "sealed under a damaged key";
  } catch (const ZevaError& e) {
    EXPECT_STREQ(kRefused, e.what());
  }
  EXPECT_EQ(31, std::filesystem::file_size(programData.KeyFile()));
}

TEST_F(MachineSealerTest, ProcessesMakingTheKeyAtOnceAgreeOnOne) {
  // Eight threads seal at once with no key present. Every blob opening afterwards shows they all
  // used one key, and the folder must end up holding one entry.
  constexpr int kThreads = 8;
  std::vector<std::vector<uint8_t>> blobs(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] { blobs[i] = sealer.Seal(Bytes("ortak"), ""); });
  for (auto& t : threads) t.join();
  for (const auto& blob : blobs) EXPECT_EQ(Bytes("ortak"), sealer.Unseal(blob, ""));
  EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(programData.KeyFile().parent_path()),
                              std::filesystem::directory_iterator()));
}

// A lost key file is never silently replaced while share accounts sealed
// under it are kept: they could never be opened again, and the next save
// would mix accounts under two keys. It is an error that says so, until the
// key is put back or the accounts are removed.
TEST_F(MachineSealerTest, ALostKeyIsNotMadeAnewWhileSealedAccountsAreKept) {
  const std::string job = "0123456789abcdef0123456789abcdef";
  NetworkCredentialStore::Save(job, "yedek", "Şifre-1");
  // Saving the account created the key. It is copied here so it can be restored after being
  // deleted.
  const std::string key = credtest::ReadBytes(programData.KeyFile());
  std::filesystem::remove(programData.KeyFile());

  // A direct seal, a save for another id and a read of the kept account must each fail with the
  // missing-key text. None of them may create a key.
  for (auto attempt : std::vector<std::function<void()>>{
           [&] { sealer.Seal(Bytes("x"), ""); },
           [&] { NetworkCredentialStore::Save("fedcba9876543210fedcba9876543210", "b", "c"); },
           [&] { NetworkCredentialStore::Read(job); }}) {
    try {
      attempt();
      ADD_FAILURE() << "went on without the key";
    } catch (const ZevaError& e) {
      EXPECT_EQ(kBadKeyState, e.code());
      EXPECT_EQ(0u, std::string(e.what()).find("Makine anahtarı bulunamadı: ")) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(programData.KeyFile())) << "a new key was made";
  }

  // The key put back opens the account again.
  std::ofstream(programData.KeyFile(), std::ios::binary) << key;
  EXPECT_EQ("Şifre-1", NetworkCredentialStore::Read(job).Password);
  // Without a key and without sealed accounts, the first seal makes one.
  NetworkCredentialStore::Remove(job);
  std::filesystem::remove(programData.KeyFile());
  NetworkCredentialStore::Save(job, "yedek", "Şifre-2");
  EXPECT_EQ("Şifre-2", NetworkCredentialStore::Read(job).Password);
}

TEST_F(MachineSealerTest, ALostKeyIsNotMadeAnewWhileTheMailPasswordIsSealed) {
  std::filesystem::create_directories(programData.DataFolder());
  // A non-empty PasswordProtected element in alert-settings.xml also blocks making a new key. An
  // empty or self-closing element does not.
  const auto settings = programData.DataFolder() / "alert-settings.xml";
  struct Case {
    const char* passwordElement;
    bool keyMayBeMade;
  };
  for (const Case& c : {Case{"<PasswordProtected>AQIDBA==</PasswordProtected>", false},
                        Case{"<PasswordProtected></PasswordProtected>", true},
                        Case{"<PasswordProtected />", true}}) {
    // Each case starts with no key and a freshly written settings file.
    std::filesystem::remove(programData.KeyFile());
    std::ofstream(settings) << "<AlertSettings><Enabled>true</Enabled>" << c.passwordElement
                            << "</AlertSettings>";
    if (c.keyMayBeMade) {
      EXPECT_NO_THROW(sealer.Seal(Bytes("x"), "")) << c.passwordElement;
      EXPECT_TRUE(std::filesystem::exists(programData.KeyFile())) << c.passwordElement;
    } else {
      try {
        sealer.Seal(Bytes("x"), "");
        ADD_FAILURE() << "a new key was made beside a sealed mail password";
      } catch (const ZevaError& e) {
        EXPECT_EQ(kBadKeyState, e.code());
        // The error names the settings file.
        EXPECT_NE(std::string::npos, std::string(e.what()).find("alert-settings.xml")) << e.what();
      }
      EXPECT_FALSE(std::filesystem::exists(programData.KeyFile()));
    }
  }
}

}  // namespace
}  // namespace zeva
