// --mail-password and --sql-backup through Program::Main on the fake
// platform: the keys typed at the second prompt, the confirmation lines and
// the error path.

#include <gtest/gtest.h>

#include "BackupOperations/BackupOperations.h"
#include "Common/Base64.h"
#include "Models/Paths.h"
#include "Platform/fake/FakeEnv.h"
#include "Program/Program.h"

namespace zeva {
namespace {

using Key = platform::Key;
using Args = std::vector<std::string>;

// Same literal as kTestPassword, typed at the administrator prompt.
constexpr const char* kAdminPassword = "Test-Şifre-çğıİöşü 2.1.5";

Key Char(const std::string& text) { return {Key::Kind::kCharacter, text}; }
Key Enter() { return {Key::Kind::kEnter, ""}; }
Key Backspace() { return {Key::Kind::kBackspace, ""}; }

// One key per UTF-8 character of `text`, then Enter.
std::vector<Key> Line(const std::string& text) {
  std::vector<Key> keys;
  // UTF-8 continuation bytes (10xxxxxx) are kept with their lead byte. So the two-byte "ş" becomes
  // a single Char key.
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    keys.push_back(Char(text.substr(i, n)));
    i += n;
  }
  // Enter is always appended, so Line("") gives a single Enter key.
  keys.push_back(Enter());
  return keys;
}

class MailAndSqlCommands : public ::testing::Test {
 protected:
  platform::fake::FakeEnv env;
  // Declared after env, so the scope is built after it and torn down before it. While the scope
  // lives, Program::Main sees the fake platform.
  platform::Env::Scope scope{env};

  // The administrator's password, then `keys` at the SMTP prompt.
  void Type(std::vector<Key> keys) {
    // The program asks for the administrator password before any command prompt, so that line
    // comes first.
    std::vector<Key> all = Line(kAdminPassword);
    all.insert(all.end(), keys.begin(), keys.end());
    env.console.SetKeys(all);
  }

  std::string StoredPassword() {
    const AlertSettings settings = BackupOperations::ReadAlertSettings();
    const std::vector<uint8_t> plain =
        env.sealer.Unseal(Base64::Decode(settings.PasswordProtected.value_or(""), "x"), "");
    return std::string(plain.begin(), plain.end());
  }
};

TEST_F(MailAndSqlCommands, MailPasswordReadsKeysWithoutEchoAndStoresThemSealed) {
  // Backspace removes a whole character, control keys are ignored, and a
  // long password is kept whole.
  std::vector<Key> keys = {Char("ş"), Char("i"), Char("f"), Backspace(), Char("\x01"),
                           Char("\xC2\x85"), {Key::Kind::kOther, ""}, Char("r"), Char("e")};
  const std::string longTail(300, 'x');
  for (char c : longTail) keys.push_back(Char(std::string(1, c)));
  keys.push_back(Enter());
  // This key comes after Enter, so it must not end up in the stored password.
  keys.push_back(Char("sonra"));  // after Enter: never read
  Type(keys);

  EXPECT_EQ(Program::Main({"--mail-password"}, false), Program::kSuccess);
  EXPECT_EQ(env.console.OutText(),
            "SMTP şifresi (giriş gizli): \nSMTP parolası DPAPI korumasıyla kaydedildi.\n");
  EXPECT_EQ(env.console.ErrText(), "Yönetici şifresi: \n");
  // Traced keys: ş, i and f, then Backspace removes f. The two control characters and the kOther
  // key add nothing, and then r and e follow. That gives "şire" plus the 300 x characters.
  EXPECT_EQ(StoredPassword(), "şire" + longTail);
  // Every key reader the command opened has also been closed.
  EXPECT_EQ(env.console.KeyReadersClosed(), env.console.KeyReadersOpened());
}

TEST_F(MailAndSqlCommands, MailPasswordRefusesAnEmptyPasswordAndAnyArgument) {
  // A lone space counts as an empty password. The upper-case option name shows that options are
  // matched without regard to case.
  Type({Char(" "), Enter()});
  EXPECT_EQ(Program::Main({"--MAIL-PASSWORD"}, false), Program::kFailure);
  EXPECT_EQ(env.console.ErrText(),
            "Yönetici şifresi: \nzeva::ZevaError: Parola boş olamaz.\n");
  EXPECT_FALSE(env.files.Exists(Paths::AlertSettings()));

  // Never a password on the command line: the usage line instead.
  platform::fake::FakeEnv fresh;
  // A fresh environment and a nested scope keep the first command's console keys and files out of
  // this second call.
  platform::Env::Scope inner(fresh);
  fresh.console.SetKeys(Line(kAdminPassword));
  EXPECT_EQ(Program::Main({"--mail-password", "gizli"}, false), Program::kUsage);
  EXPECT_FALSE(fresh.files.Exists(Paths::AlertSettings()));
}

TEST_F(MailAndSqlCommands, SqlBackupPrintsItsConfirmationOrTakesTheErrorPath) {
  // Only the administrator password line is typed; --sql-backup asks for nothing else.
  Type({});
  EXPECT_EQ(Program::Main({"--sql-backup", "SQL01", "Muhasebe", R"(D:\Yedek\m.bak)"}, false),
            Program::kSuccess);
  EXPECT_EQ(env.console.OutText(), "SQL Server BACKUP + RESTORE VERIFYONLY başarılı.\n");
  ASSERT_EQ(env.sqlServer.Sessions().size(), 1u);
  // One session with two statements, matching the BACKUP and RESTORE VERIFYONLY named in the
  // confirmation line.
  EXPECT_EQ(env.sqlServer.Sessions()[0].statements.size(), 2u);

  platform::fake::FakeEnv fresh;
  platform::Env::Scope inner(fresh);
  fresh.console.SetKeys(Line(kAdminPassword));
  // A relative .bak path is refused before any SQL Server session is opened, so Sessions stays
  // empty.
  EXPECT_EQ(Program::Main({"--sql-backup", "SQL01", "Muhasebe", "m.bak"}, false),
            Program::kFailure);
  EXPECT_EQ(fresh.console.ErrText(), "Yönetici şifresi: \nzeva::ZevaError: SQL Server için mutlak "
                                     ".bak dosyası kullanın.\n");
  EXPECT_EQ(fresh.console.OutText(), "");
  EXPECT_TRUE(fresh.sqlServer.Sessions().empty());
}

}  // namespace
}  // namespace zeva
