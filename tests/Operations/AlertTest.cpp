// The failure mail on the fake platform: the settings file, the decisions of
// SendAlertIfNeeded, the message handed to the mail client, and the password
// command's writing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "BackupOperations/AlertMail.h"
#include "BackupOperations/AlertSettings.h"
#include "BackupOperations/BackupOperations.h"
#include "Common/Base64.h"
#include "BackupOperations/MailAddress.h"
#include "Common/Text.h"
#include "Engine/ErrorText.h"
#include "Operations/OperationsFixture.h"

namespace zeva {
namespace {

using platform::fake::FsOp;
using test::ErrorText;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Results in BackupResult's field order. kWithErrors' mail shows "Kopyalanan: 3 | Hata: 4", so the
// first field is the copied count, the third the error count, and the last the cancelled flag.
const BackupResult kStopped{1, 0, 0, true};
const BackupResult kWithErrors{3, 2, 4, false};
const BackupResult kSucceeded{5, 0, 0, false};

// The fields are placed after the root's opening tag exactly as given, with no separator.
std::string Settings(const std::string& fields) {
  return "<?xml version=\"1.0\"?>\n<AlertSettings>\n" + fields + "</AlertSettings>\n";
}

// Complete enabled settings without a login. The recipients use ; and , separators with blanks and
// a trailing ;, and must split into three addresses.
const std::string kEnabled =
    "<Enabled>true</Enabled><Host>smtp.ornek.com.tr</Host><Port>2525</Port>"
    "<UseTls>true</UseTls><From>yedek@ornek.com.tr</From>"
    "<To>bt@ornek.com.tr; mudur@ornek.com.tr ,nobet@ornek.com.tr;</To>";

// The decoded body of a message as the fake mail client received it.
std::string BodyOf(const std::string& content) {
  // The first CRLF CRLF ends the headers, and everything after it is decoded as Base64.
  const size_t start = content.find("\r\n\r\n");
  const std::vector<uint8_t> bytes = Base64::Decode(content.substr(start + 4), "gövde");
  return std::string(bytes.begin(), bytes.end());
}

class AlertTest : public test::OperationsFixture {
 protected:
  // Fixes the job Id used by every alert test.
  AlertTest() { job.Id = "0123456789abcdef0123456789abcdef"; }

  void WriteSettings(const std::string& fields) {
    env.files.PutFile(Paths::AlertSettings(), Settings(fields));
  }
  // The password sealed as SetMailPassword stores it.
  std::string Sealed(const std::string& password) {
    // The same sealer call with an empty second argument, then Base64, which the SetMailPassword
    // tests below undo with Decode and Unseal.
    const std::vector<uint8_t> plain(password.begin(), password.end());
    const std::vector<uint8_t> blob = env.sealer.Seal(plain, "");
    return Base64::Encode(blob.data(), blob.size());
  }
  // The error text of SendAlertIfNeeded for the fixture's job and kReport, or an empty string when
  // it does not throw.
  std::string Send(const BackupResult& result) {
    return ErrorText([&] { BackupOperations::SendAlertIfNeeded(job, result, kReport); });
  }

  // A fixed report path that each expected mail body must end with.
  const std::string kReport = R"(C:\ProgramData\ZevaBilgisayarYedekleme\Reports\x\20260115-100000000.csv)";
};

// Default settings format as Enabled false, Port 587 and UseTls true, and unset optional texts are
// not written at all. The round trip shows that XML-special characters and CRLF in texts survive.
// An empty From stays present but empty, and an unset password stays unset.
TEST(AlertSettingsFile, WritesTheFieldsInOrderAndLeavesOutTextsWithoutValue) {
  AlertSettings settings;
  settings.PasswordProtected = "QUJD";
  EXPECT_EQ(AlertSettingsFile::Format(settings),
            "<?xml version=\"1.0\"?>\n"
            "<AlertSettings xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
            "  <Enabled>false</Enabled>\n"
            "  <Port>587</Port>\n"
            "  <UseTls>true</UseTls>\n"
            "  <PasswordProtected>QUJD</PasswordProtected>\n"
            "</AlertSettings>\n");

  AlertSettings full;
  full.Enabled = true;
  full.Host = "smtp.ornek.com.tr";
  full.Port = 25;
  full.UseTls = false;
  full.Username = "yedek&<kullanıcı>";
  full.From = "";
  full.To = "a@b.c;\r\nd@e.f";
  const AlertSettings back = AlertSettingsFile::Parse(AlertSettingsFile::Format(full));
  EXPECT_EQ(back.Enabled, true);
  EXPECT_EQ(back.Host, full.Host);
  EXPECT_EQ(back.Port, 25);
  EXPECT_EQ(back.UseTls, false);
  EXPECT_EQ(back.Username, full.Username);
  EXPECT_EQ(back.From, std::optional<std::string>(""));
  EXPECT_EQ(back.To, full.To);
  EXPECT_EQ(back.PasswordProtected, std::nullopt);
}

TEST(AlertSettingsFile, ReadsHandWrittenFilesAndRefusesBadOnes) {
  const AlertSettings read = AlertSettingsFile::Parse(
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- elle yazıldı -->\n"
      "<AlertSettings xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<To>x@y.z</To><Bilinmeyen>1</Bilinmeyen><UseTls> 0 </UseTls><Enabled>1</Enabled>"
      "<Username/><Port> 465 </Port></AlertSettings>");
  EXPECT_TRUE(read.Enabled);
  EXPECT_FALSE(read.UseTls);
  EXPECT_EQ(read.Port, 465);
  EXPECT_EQ(read.To, "x@y.z");
  EXPECT_EQ(read.Username, std::optional<std::string>(""));
  EXPECT_EQ(read.Host, std::nullopt);

  struct Bad {
    std::string xml;
    std::string message;
  };
  const Bad cases[] = {
      {"<AlertSettings><Enabled>true</Enabled>",
       "alert-settings.xml okunamadı: XML belgesi bozuk"},
      {"<AlertSettings><Port>5x</Port></AlertSettings>",
       "alert-settings.xml okunamadı: satır 1, sütun 17, Port: '5x' geçerli bir 32 bit tam sayı "
       "değil."},
      {"<AlertSettings>\n<Enabled>evet</Enabled></AlertSettings>",
       "alert-settings.xml okunamadı: satır 2, sütun 2, Enabled: 'evet' geçerli bir mantıksal "
       "değer değil (true, false, 1 ya da 0 olmalı)."},
      {"<Settings/>",
       "alert-settings.xml okunamadı: kök öğe AlertSettings olmalı, bulunan: Settings."},
  };
  for (const Bad& c : cases)
    EXPECT_THAT(ErrorText([&] { AlertSettingsFile::Parse(c.xml); }), StartsWith(c.message)) << c.xml;
}

// The example file under config must parse and stay disabled with port 587 and TLS. Every text
// field must be filled, the password must be present but empty, and it must list exactly two
// recipients.
TEST(AlertSettingsFile, TheExampleOfTheDistributionIsCompleteAndOff) {
  std::ifstream in(std::string(ZEVA_SOURCE_DIR) + "/config/alert-settings.example.xml",
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const AlertSettings example = AlertSettingsFile::Parse(text.str());
  EXPECT_FALSE(example.Enabled);
  EXPECT_EQ(example.Port, 587);
  EXPECT_TRUE(example.UseTls);
  for (const OptText& placeholder : {example.Host, example.Username, example.From, example.To})
    EXPECT_FALSE(IsBlank(placeholder));
  EXPECT_EQ(example.PasswordProtected, std::optional<std::string>(""));
  EXPECT_EQ(SplitRecipients(*example.To).size(), 2u);
}

// Recipient lists split on ; and ,, with blanks trimmed and empty pieces dropped, so separators
// alone give no addresses. An address may carry a quoted display name and non-ASCII letters. The
// refused list covers blanks inside, a missing local part or domain, a doubled dot, stray or
// surrounding angle-bracket text, and line breaks followed by SMTP or header text.
TEST(MailAddresses, SplitTrimAndRefuseWhatIsNotAnAddress) {
  EXPECT_THAT(SplitRecipients("a@b.c; d@e.f ,g@h.i"), ElementsAre("a@b.c", "d@e.f", "g@h.i"));
  EXPECT_THAT(SplitRecipients("a@b.c;"), ElementsAre("a@b.c"));
  EXPECT_THAT(SplitRecipients("a@b.c; "), ElementsAre("a@b.c"));
  EXPECT_THAT(SplitRecipients(" ;, "), ElementsAre());

  const MailAddress named = ParseMailAddress(" \"Bilgi İşlem\" <bt@ornek.com.tr> ");
  EXPECT_EQ(named.address, "bt@ornek.com.tr");
  EXPECT_EQ(named.displayName, "Bilgi İşlem");
  EXPECT_EQ(ParseMailAddress("müdür@örnek.com.tr").address, "müdür@örnek.com.tr");

  for (const char* bad : {"", "yedek", "@ornek.com", "a@", "a b@c.d", "a@b..c", "a@b.c>",
                          "a@b.c\r\nRCPT TO:<x@y.z>", "<a@b.c", "x <a@b.c> y", "a@b.c\nBcc: x@y.z"}) {
    EXPECT_THAT(ErrorText([&] { ParseMailAddress(bad); }),
                StartsWith("Belirtilen dize, e-posta adresi için gereken biçimde değil: '"))
        << bad;
  }
}

// A stopped run and a run with errors each send one mail. Each uses the settings' server and port,
// requires STARTTLS, has a 15000 ms (15 s) timeout and logs in with the unsealed password. The
// subject is a Base64 encoded word, the Date header follows the clock set here, and the decoded
// body holds the four lines in order.
TEST_F(AlertTest, AStoppedOrFailedRunSendsOneMailWithTheFourLines) {
  WriteSettings(kEnabled + "<Username>yedek@ornek.com.tr</Username><PasswordProtected>" +
                Sealed("Gizli-Şifre ğü") + "</PasswordProtected>");
  job.Name = "Muhasebe Belgeleri";
  env.clock.Set(FromCivil(2026, 1, 15, 10, 30, 5));

  ASSERT_EQ(Send(kStopped), "");
  ASSERT_EQ(Send(kWithErrors), "");

  // SentMails keeps the mails in sending order, so sent[0] is the stopped run and sent[1] the run
  // with errors.
  const auto sent = env.mail.SentMails();
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& mail : sent) {
    EXPECT_EQ(mail.server.host, "smtp.ornek.com.tr");
    EXPECT_EQ(mail.server.port, 2525);
    EXPECT_TRUE(mail.server.requireStartTls);
    EXPECT_EQ(mail.server.timeoutMs, 15000);
    EXPECT_EQ(mail.user, "yedek@ornek.com.tr");
    EXPECT_EQ(mail.password, "Gizli-Şifre ğü");
    EXPECT_EQ(mail.message.from, "yedek@ornek.com.tr");
    EXPECT_THAT(mail.message.recipients,
                ElementsAre("bt@ornek.com.tr", "mudur@ornek.com.tr", "nobet@ornek.com.tr"));
    EXPECT_THAT(mail.message.content,
                HasSubstr("\r\nSubject: =?utf-8?B?" + Base64::Encode(AlertMail::kSubject) + "?=\r\n"));
    EXPECT_THAT(mail.message.content, HasSubstr("\r\nDate: Thu, 15 Jan 2026 10:30:05 +0000\r\n"));
    EXPECT_THAT(mail.message.content,
                HasSubstr("\r\nContent-Type: text/plain; charset=utf-8\r\n"));
    EXPECT_THAT(mail.message.content, StartsWith("From: yedek@ornek.com.tr\r\nTo: "
                                                 "bt@ornek.com.tr, mudur@ornek.com.tr, "
                                                 "nobet@ornek.com.tr\r\n"));
  }
  EXPECT_EQ(BodyOf(sent[0].message.content),
            "Görev: Muhasebe Belgeleri\r\nDurum: Durduruldu\r\nKopyalanan: 1 | Hata: 0\r\n"
            "Sunucu üzerindeki ayrıntılı rapor: " + kReport);
  EXPECT_EQ(BodyOf(sent[1].message.content),
            "Görev: Muhasebe Belgeleri\r\nDurum: Hatalı/kısmi\r\nKopyalanan: 3 | Hata: 4\r\n"
            "Sunucu üzerindeki ayrıntılı rapor: " + kReport);
  // The password is unsealed once for each send, two in all.
  EXPECT_EQ(env.sealer.UnsealCalls(), 2);
}

// Cases without a settings file, an enabled flag, a host, recipients or a failed result send
// nothing and report nothing. A blank sender, a missing or unusable stored password, or a bad
// recipient list fail with their message and send nothing. A blank user name sends without a login
// and never unseals.
TEST_F(AlertTest, SendsNothingWhenNotCalledForAndSaysWhyWhenItCannot) {
  struct Case {
    const char* what;
    std::string fields;  // empty: no settings file
    BackupResult result;
    std::string error;   // empty: no error
    bool sends;
  };
  const std::string noSender =
      "<Enabled>true</Enabled><Host>h.x</Host><To>a@b.c</To><From>  </From>";
  const Case cases[] = {
      {"success, whatever the settings", kEnabled, kSucceeded, "", false},
      {"no settings file", "", kStopped, "", false},
      {"alerts off", "<Enabled>false</Enabled><Host>h.x</Host><From>a@b.c</From><To>a@b.c</To>",
       kStopped, "", false},
      {"no host", "<Enabled>true</Enabled><Host> </Host><From>a@b.c</From><To>a@b.c</To>",
       kStopped, "", false},
      {"no recipients", "<Enabled>true</Enabled><Host>h.x</Host><From>a@b.c</From>", kStopped, "",
       false},
      {"no sender", noSender, kStopped, "Bildirim gönderen adresi boş.", false},
      {"user name without a stored password",
       kEnabled + "<Username>yedek</Username><PasswordProtected> </PasswordProtected>", kWithErrors,
       "SMTP parolası güvenli olarak tanımlanmamış.", false},
      {"password of another machine",
       kEnabled + "<Username>yedek</Username><PasswordProtected>" +
           Base64::Encode("başka makine") + "</PasswordProtected>",
       kWithErrors, platform::fake::kSealRefusedText, false},
      {"password not Base64",
       kEnabled + "<Username>yedek</Username><PasswordProtected>%%%%</PasswordProtected>",
       kWithErrors, "PasswordProtected geçerli bir Base64 değeri değil.", false},
      {"a recipient that is not an address",
       "<Enabled>true</Enabled><Host>h.x</Host><From>a@b.c</From><To>a@b.c; yanlış</To>",
       kWithErrors, "Belirtilen dize, e-posta adresi için gereken biçimde değil: 'yanlış'.", false},
      {"only separators", "<Enabled>true</Enabled><Host>h.x</Host><From>a@b.c</From><To>;,</To>",
       kWithErrors, "Bir alıcı belirtilmelidir.", false},
      {"no user name: no login, even with a password stored",
       kEnabled + "<Username> </Username><PasswordProtected>" + Sealed("x") +
           "</PasswordProtected>",
       kStopped, "", true},
  };
  for (const Case& c : cases) {
    // Each case gets its own fresh environment with its own settings file or none, active until
    // the iteration ends.
    platform::fake::FakeEnv fresh;
    platform::Env::Scope inner(fresh);
    if (!c.fields.empty()) fresh.files.PutFile(Paths::AlertSettings(), Settings(c.fields));
    // Sealed() above sealed under the outer fake's machine, which is the same.
    EXPECT_EQ(ErrorText([&] { BackupOperations::SendAlertIfNeeded(job, c.result, kReport); }),
              c.error)
        << c.what;
    const auto sent = fresh.mail.SentMails();
    EXPECT_EQ(sent.size(), c.sends ? 1u : 0u) << c.what;
    if (c.sends) {
      EXPECT_EQ(sent[0].user, "") << c.what;
      EXPECT_EQ(sent[0].password, "") << c.what;
      EXPECT_EQ(fresh.sealer.UnsealCalls(), 0) << c.what;
    }
  }
}

// Reading and stat of the settings file both always fail. A successful run still returns no error,
// so it returns before touching the file. A stopped run reports the system message followed by the
// settings path.
TEST_F(AlertTest, ASuccessfulRunDoesNotEvenReadTheSettings) {
  WriteSettings(kEnabled);
  env.files.FailAlways(FsOp::kReadAll, Paths::AlertSettings(), winerr::kAccessDenied);
  env.files.FailAlways(FsOp::kStat, Paths::AlertSettings(), winerr::kAccessDenied);
  EXPECT_EQ(Send(kSucceeded), "");
  EXPECT_EQ(Send(kStopped), SystemMessage(winerr::kAccessDenied) + " " + Paths::AlertSettings());
}

// A mail client failure comes back as exactly the client's text, with nothing added.
TEST_F(AlertTest, TheSendingErrorIsTheClientsText) {
  WriteSettings(kEnabled);
  env.mail.FailNext("SMTP kimlik doğrulaması reddedildi: Login denied");
  EXPECT_EQ(Send(kStopped), "SMTP kimlik doğrulaması reddedildi: Login denied");
}

// With no settings file, SetMailPassword writes one with default fields and only the sealed
// password. The plain password appears nowhere in it, and it unseals to the original. The written
// text equals Format of what reads back, and the data folders are created too.
TEST_F(AlertTest, SetMailPasswordCreatesTheFileWithDefaultsAndThePasswordOnly) {
  BackupOperations::SetMailPassword("Yeni Şifre çğı");
  const std::string written = env.files.Content(Paths::AlertSettings());
  const AlertSettings read = BackupOperations::ReadAlertSettings();
  EXPECT_FALSE(read.Enabled);
  EXPECT_EQ(read.Port, 587);
  EXPECT_TRUE(read.UseTls);
  EXPECT_EQ(read.Host, std::nullopt);
  EXPECT_EQ(read.To, std::nullopt);
  ASSERT_TRUE(read.PasswordProtected);
  EXPECT_THAT(written, Not(HasSubstr("Yeni")));
  const std::vector<uint8_t> plain =
      env.sealer.Unseal(Base64::Decode(*read.PasswordProtected, "x"), "");
  EXPECT_EQ(std::string(plain.begin(), plain.end()), "Yeni Şifre çğı");
  EXPECT_EQ(written, AlertSettingsFile::Format(read));
  EXPECT_TRUE(env.files.Exists(Paths::LogDir()));  // the data folders were made
}

TEST_F(AlertTest, SetMailPasswordKeepsTheFieldsReplacesInOneStepAndLeavesNoTemporaryFile) {
  WriteSettings(kEnabled + "<!-- not kept --><Unknown>lost</Unknown>");
  env.files.SetSecurity(Paths::AlertSettings(), "yöneticiler");
  env.files.PutFile(Paths::AlertSettings() + ".tmp", "yarım kalmış");
  std::vector<std::string> replaced;
  env.files.SetOperationHook([&](FsOp op, const std::string& path) {
    if (op == FsOp::kReplace || op == FsOp::kRename) replaced.push_back(path);
  });

  BackupOperations::SetMailPassword("birinci");
  BackupOperations::SetMailPassword("ikinci");

  // Exactly two replace-or-rename calls, both on the settings file, show that each change swaps
  // the file in one step.
  EXPECT_THAT(replaced, ElementsAre(Paths::AlertSettings(), Paths::AlertSettings()));
  EXPECT_EQ(env.files.Security(Paths::AlertSettings()), "yöneticiler");
  EXPECT_THAT(Below(Paths::Root()), ::testing::Contains("alert-settings.xml"));
  EXPECT_THAT(Below(Paths::Root()), Not(::testing::Contains("alert-settings.xml.tmp")));
  const AlertSettings read = BackupOperations::ReadAlertSettings();
  EXPECT_TRUE(read.Enabled);
  EXPECT_EQ(read.Host, "smtp.ornek.com.tr");
  EXPECT_EQ(read.Port, 2525);
  EXPECT_EQ(read.From, "yedek@ornek.com.tr");
  const std::string written = env.files.Content(Paths::AlertSettings());
  EXPECT_THAT(written, Not(HasSubstr("Unknown")));
  const std::vector<uint8_t> plain =
      env.sealer.Unseal(Base64::Decode(*read.PasswordProtected, "x"), "");
  EXPECT_EQ(std::string(plain.begin(), plain.end()), "ikinci");
}

// Blank and whitespace-only passwords are refused before any file is made. A malformed file is
// reported and left byte-for-byte as it was.
TEST_F(AlertTest, SetMailPasswordRefusesBlankPasswordsAndLeavesABadFileAsItWas) {
  for (const char* blank : {"", "   ", "\t"})
    EXPECT_EQ(ErrorText([&] { BackupOperations::SetMailPassword(blank); }), "Parola boş olamaz.");
  EXPECT_FALSE(env.files.Exists(Paths::AlertSettings()));

  const std::string broken = "<AlertSettings><Host>yarım";
  env.files.PutFile(Paths::AlertSettings(), broken);
  EXPECT_THAT(ErrorText([&] { BackupOperations::SetMailPassword("parola"); }),
              StartsWith("alert-settings.xml okunamadı: XML belgesi bozuk"));
  EXPECT_EQ(env.files.Content(Paths::AlertSettings()), broken);

  // A failing write leaves neither a changed file nor a temporary one.
  WriteSettings(kEnabled);
  const std::string before = env.files.Content(Paths::AlertSettings());
  // A flush failure reports the disk-full message with the .tmp path. It leaves the original file
  // unchanged and no temp behind.
  env.files.FailNext(FsOp::kFlush, "", winerr::kDiskFull);
  EXPECT_EQ(ErrorText([&] { BackupOperations::SetMailPassword("parola"); }),
            SystemMessage(winerr::kDiskFull) + " " + Paths::AlertSettings() + ".tmp");
  EXPECT_EQ(env.files.Content(Paths::AlertSettings()), before);
  EXPECT_FALSE(env.files.Exists(Paths::AlertSettings() + ".tmp"));
}

}  // namespace
}  // namespace zeva
