// The share-account store on the fake platform: id rule, validation, the
// sealed plain format, replacing the file and the Secrets folder's access list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Models/Paths.h"
#include "NetworkCredentials/NetworkCredentialStore.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva {
namespace {

using platform::fake::FsOp;

constexpr const char* kId = "3f2504e04f8941d39a0c0305e82c3301";
// The exact text Read gives when no credential file exists for the id.
constexpr const char* kMissing =
    "Ağ kimlik bilgileri bulunamadı. Görevi düzenleyip ağ kullanıcı adı/şifresini yeniden "
    "kaydedin.";

class CredentialStoreTest : public ::testing::Test {
 protected:
  template <typename F>
  std::string ErrorOf(F&& call, int* code = nullptr) {
    try {
      call();
    } catch (const ZevaError& e) {
      if (code) *code = e.code();
      return e.what();
    }
    return "no error";
  }

  // A credential file holding `plain` sealed as the store seals it.
  void PutSealed(const std::vector<uint8_t>& plain) {
    // Seals with empty entropy, as SavedBytesAreTheSealedPlainFormat shows the store does. Read
    // therefore opens these files as it would its own.
    const std::vector<uint8_t> blob = env.sealer.Seal(plain, "");
    env.files.PutFile(NetworkCredentialStore::FilePath(kId), std::string(blob.begin(), blob.end()));
  }

  std::vector<std::string> SecretsFiles() {
    std::vector<std::string> names;
    for (const auto& entry : env.files.List(Paths::Secrets())) names.push_back(entry.name);
    return names;
  }

  platform::fake::FakeEnv env;
  // Declared after env, so it is constructed after env and destroyed before it.
  platform::Env::Scope scope{env};
};

TEST_F(CredentialStoreTest, EveryOperationRefusesIdsThatAreNot32HexDigits) {
  // Each id must be refused by all four operations. The path-like id is exactly 32 characters
  // long, so checking the length alone would not reject it.
  const std::string badIds[] = {
      "",
      "3f2504e04f8941d39a0c0305e82c330",    // 31 digits
      "3f2504e04f8941d39a0c0305e82c33011",  // 33 digits
      "3f2504e0-4f89-41d3-9a0c-0305e82c3301",
      "{3f2504e04f8941d39a0c0305e82c3301}",
      "3f2504e04f8941d39a0c0305e82c330g",
      "..\\..\\..\\..\\Windows\\system32\\xx",  // 32 characters
      "3f2504e04f8941d39a0c0305e82c33 1",
  };
  for (const std::string& id : badIds) {
    SCOPED_TRACE(id);
    const char* refused = "Geçersiz görev kimliği.";
    EXPECT_EQ(refused, ErrorOf([&] { NetworkCredentialStore::Exists(id); }));
    EXPECT_EQ(refused, ErrorOf([&] { NetworkCredentialStore::Save(id, "yedek", "p"); }));
    EXPECT_EQ(refused, ErrorOf([&] { NetworkCredentialStore::Read(id); }));
    EXPECT_EQ(refused, ErrorOf([&] { NetworkCredentialStore::Remove(id); }));
  }
  // No Secrets folder exists afterwards, so even a refused Save created nothing.
  EXPECT_FALSE(env.files.Exists(Paths::Secrets()));

  // Upper-case and mixed-case hex digits are accepted.
  for (const std::string id : {"3F2504E04F8941D39A0C0305E82C3301", "0123456789abcdefABCDEF0123456789"}) {
    SCOPED_TRACE(id);
    NetworkCredentialStore::Save(id, "yedek", "p");
    EXPECT_TRUE(NetworkCredentialStore::Exists(id));
    EXPECT_EQ("yedek", NetworkCredentialStore::Read(id).UserName);
  }
}

TEST_F(CredentialStoreTest, SaveRefusesABlankUserNameOrAnEmptyPasswordAndWritesNothing) {
  struct Case {
    std::string user, password;
  } cases[] = {{"", "şifre"}, {"   ", "şifre"}, {"\t\xC2\xA0\r\n", "şifre"}, {"yedek", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + "|" + c.password);
    EXPECT_EQ("Ağ kullanıcı adı ve şifresi boş olamaz.",
              ErrorOf([&] { NetworkCredentialStore::Save(kId, c.user, c.password); }));
  }
  EXPECT_FALSE(NetworkCredentialStore::Exists(kId));
  // Zero seal calls shows that validation runs before anything is sealed.
  EXPECT_EQ(0, env.sealer.SealCalls());
}

TEST_F(CredentialStoreTest, UserNameIsStoredTrimmedAndThePasswordExactlyAsTyped) {
  struct Case {
    std::string user, password, storedUser;
  } cases[] = {
      {"  NAS01\\yedekçi \t", "  Gizli Şifre 1 ", "NAS01\\yedekçi"},
      {"yedek@alan.local", "   ", "yedek@alan.local"},  // only blanks: accepted
      {"u", std::string(300, 'x') + "ğ", "u"},           // two-byte length prefix
  };
  // storedUser is what Read returns. The password comes back byte for byte, including an all-blank
  // one and one of 302 bytes (300 "x" plus the two-byte "ğ"), whose length needs two groups.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    NetworkCredentialStore::Save(kId, c.user, c.password);
    ShareCredentials read = NetworkCredentialStore::Read(kId);
    EXPECT_EQ(c.storedUser, read.UserName);
    EXPECT_EQ(c.password, read.Password);
  }
}

TEST_F(CredentialStoreTest, ReadsHandWrittenPlainBytesAndRefusesTruncatedOrBlankOnes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> plain;
    std::string error;  // empty: reads as "ab" / "c"
    int code;
  };
  // 128 is written as 0x80 0x01. The first byte's low seven bits give 0, and its high bit says
  // another group follows; the 1 in the next group counts 128.
  std::vector<uint8_t> longUser = {0x80, 0x01};  // 128 bytes
  longUser.insert(longUser.end(), 128, 'a');
  longUser.insert(longUser.end(), {1, 'c'});
  // Each field is a length followed by that many bytes, user first and then password, and bytes
  // after the password are ignored. Running out of input gives the end-of-file text with code 38.
  // A length needing more than 32 bits (five 7-bit groups is 35), a blank user or an empty
  // password gives the invalid text with code 0.
  const Case cases[] = {
      {"exact", {2, 'a', 'b', 1, 'c'}, "", 0},
      {"bytes after the fields", {2, 'a', 'b', 1, 'c', 0xFF, 7, 0}, "", 0},
      {"nothing", {}, "Dosyanın sonuna ulaşıldı.", 38},
      {"user cut short", {5, 'a', 'b'}, "Dosyanın sonuna ulaşıldı.", 38},
      {"password missing", {2, 'a', 'b'}, "Dosyanın sonuna ulaşıldı.", 38},
      {"password cut short", {2, 'a', 'b', 3, 'c'}, "Dosyanın sonuna ulaşıldı.", 38},
      {"length without its last group", {2, 'a', 'b', 0x80}, "Dosyanın sonuna ulaşıldı.", 38},
      {"length beyond 32 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, "Ağ kimlik bilgileri geçersiz.", 0},
      {"blank user", {2, ' ', ' ', 1, 'c'}, "Ağ kimlik bilgileri geçersiz.", 0},
      {"empty password", {2, 'a', 'b', 0}, "Ağ kimlik bilgileri geçersiz.", 0},
      {"multi-byte length", longUser, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutSealed(c.plain);
    if (c.error.empty()) {
      ShareCredentials read = NetworkCredentialStore::Read(kId);
      // Only the multi-byte case starts with a byte other than 2, so the first byte selects the
      // expected user name.
      EXPECT_EQ(c.plain[0] == 2 ? "ab" : std::string(128, 'a'), read.UserName);
      EXPECT_EQ("c", read.Password);
    } else {
      int code = -1;
      // code starts at -1, so a 0 can only come from the error itself.
      EXPECT_EQ(c.error, ErrorOf([] { NetworkCredentialStore::Read(kId); }, &code));
      EXPECT_EQ(c.code, code);
    }
  }
}

TEST_F(CredentialStoreTest, SavedBytesAreTheSealedPlainFormat) {
  // " ab " is stored trimmed to "ab": length 2, 'a', 'b', then length 1 and 'c'.
  NetworkCredentialStore::Save(kId, " ab ", "c");
  const std::string content = env.files.Content(NetworkCredentialStore::FilePath(kId));
  EXPECT_EQ((std::vector<uint8_t>{2, 'a', 'b', 1, 'c'}),
            env.sealer.Unseal(std::vector<uint8_t>(content.begin(), content.end()), ""));
}

TEST_F(CredentialStoreTest, MissingOrForeignFilesAreReportedWithoutTheAccount) {
  EXPECT_EQ(kMissing, ErrorOf([] { NetworkCredentialStore::Read(kId); }));
  NetworkCredentialStore::Save(kId, "yedek", "s3cr3t");
  // The existing blob no longer opens, and Read passes the sealer's own refusal text through
  // instead of the missing-file text.
  env.sealer.SetMachine(2);  // the file was taken to another computer
  EXPECT_EQ(platform::fake::kSealRefusedText, ErrorOf([] { NetworkCredentialStore::Read(kId); }));
}

TEST_F(CredentialStoreTest, SavingAgainReplacesTheOneFileAndRewritesTheAccessList) {
  NetworkCredentialStore::Save(kId, "eski", "1");
  // Save sets the folder's access list on every call, not only when it creates the folder.
  EXPECT_EQ(platform::fake::kAdministratorsOnly, env.files.Security(Paths::Secrets()));
  env.files.SetSecurity(Paths::Secrets(), "D:(A;OICI;FA;;;WD)");  // widened by someone
  NetworkCredentialStore::Save(kId, "yeni", "2");
  EXPECT_EQ(platform::fake::kAdministratorsOnly, env.files.Security(Paths::Secrets()));
  EXPECT_EQ(std::vector<std::string>{std::string(kId) + ".bin"}, SecretsFiles());
  EXPECT_EQ("yeni", NetworkCredentialStore::Read(kId).UserName);
  // Save also creates the log folder next to Secrets.
  EXPECT_TRUE(env.files.Exists(Paths::LogDir()));  // the data folders were made
}

TEST_F(CredentialStoreTest, AFailedSaveKeepsThePreviousAccountAndLeavesNoTemporaryFile) {
  NetworkCredentialStore::Save(kId, "eski", "1");
  // Each fault breaks one step of saving: creating, writing or flushing a file matching *.tmp, or
  // the final replace.
  const struct {
    FsOp op;
    const char* pattern;
    int code;
  } faults[] = {
      {FsOp::kCreateNew, "*.tmp", winerr::kAccessDenied},
      {FsOp::kWrite, "*.tmp", winerr::kDiskFull},
      {FsOp::kFlush, "*.tmp", winerr::kIoDevice},
      {FsOp::kReplace, "", winerr::kSharingViolation},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(platform::fake::ToString(fault.op));
    env.files.FailNext(fault.op, fault.pattern, fault.code);
    int code = 0;
    ErrorOf([] { NetworkCredentialStore::Save(kId, "yeni", "2"); }, &code);
    // The platform error code reaches the caller unchanged.
    EXPECT_EQ(fault.code, code);
    EXPECT_EQ("eski", NetworkCredentialStore::Read(kId).UserName);
    // After each failure the old account still reads, and no .tmp file is left next to it.
    EXPECT_EQ(std::vector<std::string>{std::string(kId) + ".bin"}, SecretsFiles());
  }
}

TEST_F(CredentialStoreTest, RemoveDeletesTheFileAndIsQuietWithoutOne) {
  // Removing an id that has no file raises no error.
  NetworkCredentialStore::Remove(kId);
  NetworkCredentialStore::Save(kId, "yedek", "p");
  NetworkCredentialStore::Remove(kId);
  EXPECT_FALSE(NetworkCredentialStore::Exists(kId));
  EXPECT_EQ(kMissing, ErrorOf([] { NetworkCredentialStore::Read(kId); }));
}

}  // namespace
}  // namespace zeva
