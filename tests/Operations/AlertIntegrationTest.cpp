// The failure mail and the SQL Server client on the real Linux layer. Mail
// goes to a local SMTP server (Debian's aiosmtpd under /usr/bin/python3)
// that requires STARTTLS and AUTH, with a certificate from a CA the test
// makes and hands to the mail layer as its CA file; verification stays on.
// No SQL Server can run here: the client is shown against a closed port.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BackupEngine/BackupEngine.h"
#include "BackupOperations/BackupOperations.h"
#include "Common/Error.h"
#include "Common/Text.h"
#include "Engine/ErrorText.h"
#include "Models/Log.h"
#include "Models/Paths.h"
#include "Models/Storage.h"
#include "Platform/Platform.h"
#include "Platform/TempFolder.h"
#include "Platform/linux/CurlMail.h"
#include "Platform/linux/FreeTdsClient.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using test::ErrorText;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The login the test SMTP server accepts, passed on its command line. The password's non-ASCII
// letters must get through the whole login path intact.
constexpr const char* kUser = "yedek@ornek.test";
constexpr const char* kPassword = "Doğru Şifre ğüşiöç 123";
// Prefix of the log line written when an alert cannot be sent; the tests search the log text for
// it.
constexpr const char* kAlertFailed = "BİLDİRİM GÖNDERİLEMEDİ: ";

// Reads a whole file in binary mode. A file that cannot be opened gives an empty string, because
// nothing is inserted from its buffer.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates the parent folders first, then writes the text exactly as given, with no newline
// translation.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Runs the command through the shell with all output discarded and returns std::system's raw
// status, which is 0 when the command exits with 0.
int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
  // Binds a TCP socket to loopback with port 0, so the kernel picks a free port. It reads that
  // port back and closes the socket without ever listening.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

// The test server script; it stops when its standard input closes.
class SmtpServer {
 public:
  // With `certificate` and `key`: STARTTLS and AUTH required; without: neither offered.
  SmtpServer(const fs::path& maildir, const std::string& certificate = "",
             const std::string& key = "") {
    fs::create_directories(maildir);
    // The child reads its standard input from toChild and writes its standard output into
    // fromChild.
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) throw std::runtime_error("pipe");
    // The script gets the mail folder and the accepted login. Only in the TLS setup does it also
    // get the certificate and key paths.
    std::vector<std::string> args = {"/usr/bin/python3",
                                     std::string(ZEVA_SOURCE_DIR) + "/tests/Operations/smtp_test_server.py",
                                     maildir.string(), kUser, kPassword};
    if (!certificate.empty()) {
      args.push_back(certificate);
      args.push_back(key);
    }
    pid_ = ::fork();
    // In the child, stdin and stdout are rewired to the pipes and the parent's ends are closed
    // before exec. Exit code 127 marks a failed exec.
    if (pid_ == 0) {
      ::dup2(toChild[0], 0);
      ::dup2(fromChild[1], 1);
      ::close(toChild[1]);
      ::close(fromChild[0]);
      std::vector<char*> argv;
      // execv needs mutable, null-terminated pointers. args lives in the child's copy of this
      // frame, so the pointers stay valid up to the exec.
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // The parent keeps only the write end of the child's stdin; the destructor closes it.
    input_ = toChild[1];
    FILE* out = ::fdopen(fromChild[0], "r");
    char line[64] = {};
    // The server's first output line must be "PORT <n>". A missing line, as after a failed exec,
    // or any other text leaves port 0, which the tests reject with ASSERT_NE.
    if (std::fgets(line, sizeof line, out) == nullptr || std::sscanf(line, "PORT %d", &port_) != 1)
      port_ = 0;
    std::fclose(out);
  }
  // Closing the pipe tells the server to stop. waitpid then blocks until the child exits and reaps
  // it.
  ~SmtpServer() {
    ::close(input_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int port_ = 0;
};

class AlertIntegrationTest : public ::testing::Test {
 protected:
  // Builds one certificate chain for the whole suite in a folder that lives until
  // TearDownTestSuite. It makes a self-signed CA, then a P-256 server key and request. The CA
  // signs the request with ext.cnf, so the certificate is for server authentication and names
  // localhost and 127.0.0.1. Both certificates are valid for two days.
  static void SetUpTestSuite() {
    pki_ = new platform::testing::TempFolder;
    const std::string d = pki_->Host("");
    // A CA of the test's own and a server certificate for 127.0.0.1 signed by it.
    std::ofstream(d + "/ext.cnf") << "basicConstraints=CA:FALSE\n"
                                     "extendedKeyUsage=serverAuth\n"
                                     "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    ASSERT_EQ(Shell("cd " + d + " && openssl req -x509" + ec +
                    " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Zeva Test CA'"
                    " -addext basicConstraints=critical,CA:TRUE"
                    " -addext keyUsage=critical,keyCertSign,cRLSign"),
              0);
    ASSERT_EQ(Shell("cd " + d + " && openssl req" + ec +
                    " -keyout server.key -out server.csr -subj '/CN=localhost'"),
              0);
    ASSERT_EQ(Shell("cd " + d + " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key"
                    " -CAcreateserial -out server.pem -days 2 -extfile ext.cnf"),
              0);
  }
  static void TearDownTestSuite() {
    delete pki_;
    pki_ = nullptr;
  }

  // Points ProgramData at a per-test folder so the data folder, logs and reports land there. It
  // puts two source files, one in a subfolder, in kaynak and makes the mail layer trust the
  // suite's CA.
  void SetUp() override {
    ASSERT_EQ(::setenv("ProgramData", tmp.Host("data").c_str(), 1), 0);
    fs::create_directories(tmp.Host("data"));
    WriteText(tmp.Host("kaynak") + "/a.txt", "birinci");
    WriteText(tmp.Host("kaynak") + "/alt/b.txt", "ikinci");
    job.Id = "5a1e2d3c4b5a69788796a5b4c3d2e1f0";
    job.Name = "Muhasebe Belgeleri";
    job.SourcePath = tmp.Win("kaynak");
    job.TargetPath = tmp.Win("hedef");
    job.RequireDestinationIdentity = false;
    Mail().SetCaFile(pki_->Host("ca.pem"));
  }
  // Undoes SetUp's CA file and environment variable, so the next test does not inherit them.
  void TearDown() override {
    Mail().SetCaFile("");
    ::unsetenv("ProgramData");
  }

  // The Linux mail transport behind the default environment. dynamic_cast to a reference throws
  // std::bad_cast if the default mail object has another type.
  static platform::linux_impl::CurlMailTransport& Mail() {
    return dynamic_cast<platform::linux_impl::CurlMailTransport&>(
        platform::Env::Default().Mail());
  }

  fs::path DataFolder() { return fs::path(tmp.Host("data")) / "ZevaBilgisayarYedekleme"; }
  // The fields go inside the AlertSettings root of the data folder's settings file.
  void WriteSettings(const std::string& fields) {
    WriteText(DataFolder() / "alert-settings.xml",
              "<?xml version=\"1.0\"?>\n<AlertSettings>\n" + fields + "\n</AlertSettings>\n");
  }
  std::string Fields(int port, const std::string& from = "Zeva Yedekleme &lt;zeva@ornek.test&gt;",
                     bool withUser = true) {
    return "<Enabled>true</Enabled><Host>127.0.0.1</Host><Port>" + std::to_string(port) +
           "</Port><UseTls>true</UseTls>" +
           (withUser ? std::string("<Username>") + kUser + "</Username>" : "") + "<From>" + from +
           "</From><To>bt@ornek.test; mudur@ornek.test , nobet@ornek.test;</To>";
  }
  // Concatenates every file in the Logs folder. With the error_code overload, a missing folder
  // gives an empty text instead of throwing.
  std::string LogText() {
    std::string text;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(DataFolder() / "Logs", ignored))
      text += ReadText(entry.path());
    return text;
  }
  // Texts of the .txt files in the mail folder, sorted by path so their order is stable between
  // calls.
  std::vector<std::string> Mails(const fs::path& maildir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(maildir))
      if (entry.path().extension() == ".txt") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> mails;
    for (const fs::path& f : files) mails.push_back(ReadText(f));
    return mails;
  }
  // A run stopped at its first file: the alert goes out with "Durduruldu".
  BackupResult StoppedRun() { return BackupEngine::Run(job, [] { return true; }); }
  // Returns the third '|'-separated field of the last overview line, or the whole line when it has
  // fewer than three separators. For "a|b|DURDURULDU|d" the separators sit at 1, 3 and 14, so
  // substr(4, 10) is returned.
  std::string LastOverviewWord() {
    const std::string overview = ReadText(DataFolder() / "Reports" / "overview.log");
    std::vector<std::string> lines;
    std::istringstream in(overview);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::string& line = lines.back();
    const size_t a = line.find('|'), b = line.find('|', a + 1), c = line.find('|', b + 1);
    if (c == std::string::npos) return line;
    return line.substr(b + 1, c - b - 1);
  }

  // Shared by all tests of the suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
  static platform::testing::TempFolder* pki_;
  platform::testing::TempFolder tmp;
  BackupJob job;
};

platform::testing::TempFolder* AlertIntegrationTest::pki_ = nullptr;

// A stopped run against the STARTTLS server with the stored password. Exactly one mail must
// arrive, with the bare sender address, three recipients and the four body lines. The password
// must appear neither in the log nor in the settings file.
TEST_F(AlertIntegrationTest, AStoppedRunMailsTheAdministratorsOverStartTlsWithLogin) {
  const fs::path maildir = tmp.Host("posta");
  SmtpServer server(maildir, pki_->Host("server.pem"), pki_->Host("server.key"));
  ASSERT_NE(server.port(), 0);
  WriteSettings(Fields(server.port()));
  BackupOperations::SetMailPassword(kPassword);

  const BackupResult result = StoppedRun();
  EXPECT_TRUE(result.Cancelled);

  const std::vector<std::string> mails = Mails(maildir);
  ASSERT_EQ(mails.size(), 1u) << LogText();
  // + 7 skips the seven characters of "rapor: ", leaving only the report path. The path is then
  // checked to lie in the Reports folder under the job Id and to end in .csv.
  const std::string report = mails[0].substr(mails[0].find("rapor: ") + 7);
  EXPECT_EQ(mails[0],
            "MAIL FROM: zeva@ornek.test\n"
            "RCPT TO: bt@ornek.test\nRCPT TO: mudur@ornek.test\nRCPT TO: nobet@ornek.test\n"
            "Subject: Zeva Bilgisayar Yedekleme - Uyarı\n"
            "To: bt@ornek.test, mudur@ornek.test, nobet@ornek.test\n"
            "--\n"
            "Görev: Muhasebe Belgeleri\r\n"
            "Durum: Durduruldu\r\n"
            "Kopyalanan: " + std::to_string(result.Copied) + " | Hata: " +
                std::to_string(result.Errors) + "\r\n"
            "Sunucu üzerindeki ayrıntılı rapor: " + report);
  EXPECT_THAT(report, StartsWith(tmp.Win("data") + "\\ZevaBilgisayarYedekleme\\Reports\\" + job.Id));
  EXPECT_THAT(report, ::testing::EndsWith(".csv"));
  EXPECT_THAT(LogText(), Not(HasSubstr(kAlertFailed)));
  EXPECT_THAT(LogText(), Not(HasSubstr("Doğru Şifre")));
  EXPECT_THAT(ReadText(DataFolder() / "alert-settings.xml"), Not(HasSubstr("Doğru")));
}

// A clean run sends nothing. After a symlink is added to the source, the run counts one error and
// sends one mail with the partial status and counts 0 and 1.
TEST_F(AlertIntegrationTest, ARunWithErrorsMailsAndASuccessfulOneDoesNot) {
  const fs::path maildir = tmp.Host("posta");
  SmtpServer server(maildir, pki_->Host("server.pem"), pki_->Host("server.key"));
  ASSERT_NE(server.port(), 0);
  WriteSettings(Fields(server.port()));
  BackupOperations::SetMailPassword(kPassword);

  const BackupResult good = BackupEngine::Run(job, [] { return false; });
  EXPECT_EQ(good.Errors, 0);
  EXPECT_FALSE(good.Cancelled);
  EXPECT_TRUE(Mails(maildir).empty());

  // A link in the source is never followed: one error, and the mail.
  fs::create_symlink(tmp.Host("kaynak") + "/a.txt", tmp.Host("kaynak") + "/bag.txt");
  const BackupResult failed = BackupEngine::Run(job, [] { return false; });
  EXPECT_EQ(failed.Errors, 1);
  const std::vector<std::string> mails = Mails(maildir);
  ASSERT_EQ(mails.size(), 1u) << LogText();
  EXPECT_THAT(mails[0], HasSubstr("\r\nDurum: Hatalı/kısmi\r\nKopyalanan: 0 | Hata: 1\r\n"));
}

// Runs a TLS server and a plain server side by side. Each case changes one thing and runs a
// stopped backup. The run must still end cancelled with DURDURULDU in the overview. The log lines
// it added must name the job and the expected reason after the failure prefix, and must contain no
// password text. Neither server may receive a mail.
TEST_F(AlertIntegrationTest, EveryFailureIsLoggedAndTheRunIsUnchanged) {
  const fs::path maildir = tmp.Host("posta");
  SmtpServer tls(maildir, pki_->Host("server.pem"), pki_->Host("server.key"));
  SmtpServer plain(tmp.Host("duz"));
  ASSERT_NE(tls.port(), 0);
  ASSERT_NE(plain.port(), 0);

  struct Case {
    const char* what;
    std::string settings;
    const char* password;  // stored with SetMailPassword first, when set
    std::string logged;    // the start of the text after "BİLDİRİM GÖNDERİLEMEDİ: "
    bool trustTheTestCa = true;
  };
  // The no-sender case passes a blank From. The unknown-CA case clears the CA file, so certificate
  // verification must fail. The last case leaves Host unclosed.
  const Case cases[] = {
      {"no sender", Fields(tls.port(), " "), kPassword, "Bildirim gönderen adresi boş."},
      {"no stored password", Fields(tls.port()), nullptr,
       "SMTP parolası güvenli olarak tanımlanmamış."},
      {"wrong password", Fields(tls.port()), "Yanlış Şifre", "SMTP kimlik doğrulaması reddedildi: "},
      {"server without STARTTLS", Fields(plain.port()), kPassword,
       "SMTP sunucusu STARTTLS ile şifrelemeyi sunmuyor: "},
      {"certificate of an unknown CA", Fields(tls.port()), kPassword,
       "SMTP sunucusunun sertifikası doğrulanamadı: ", false},
      {"settings not well-formed", "<Enabled>true</Enabled><Host>127.0.0.1", nullptr,
       "alert-settings.xml okunamadı: XML belgesi bozuk"},
  };
  for (const Case& c : cases) {
    // Removing the file also drops any password an earlier case stored in it, which the
    // no-stored-password case relies on.
    fs::remove(DataFolder() / "alert-settings.xml");
    WriteSettings(c.settings);
    if (c.password != nullptr) BackupOperations::SetMailPassword(c.password);
    Mail().SetCaFile(c.trustTheTestCa ? pki_->Host("ca.pem") : "");
    const std::string logBefore = LogText();

    const BackupResult result = StoppedRun();

    EXPECT_TRUE(result.Cancelled) << c.what;
    EXPECT_EQ(LastOverviewWord(), "DURDURULDU") << c.what;
    // Only the log text appended during this case is checked, so earlier cases' failures cannot
    // satisfy the match.
    const std::string added = LogText().substr(logBefore.size());
    EXPECT_THAT(added, HasSubstr("[" + job.Id + "] " + kAlertFailed + c.logged)) << c.what;
    RecordProperty(c.what, added);  // the whole text, in the XML output
    EXPECT_THAT(added, Not(HasSubstr("Şifre"))) << c.what;
  }
  EXPECT_TRUE(Mails(maildir).empty());
  EXPECT_TRUE(Mails(tmp.Host("duz")).empty());
}

// Valid data sources lose surrounding blanks and a tcp: prefix, and a comma port becomes a colon
// port. The bad list covers an empty name, a colon port, ports 0 and 70000, a non-digit port, a
// missing host or instance, extra backslashes or commas, connection-string text and an inner
// blank. Each must be refused with the input quoted in the message.
TEST(SqlServerClient, DataSourcesBecomeServerNamesAndNothingElse) {
  using platform::linux_impl::FreeTdsServerName;
  EXPECT_EQ(FreeTdsServerName("SQL01"), "SQL01");
  EXPECT_EQ(FreeTdsServerName(" sql01.ornek.local\\MUHASEBE "), "sql01.ornek.local\\MUHASEBE");
  EXPECT_EQ(FreeTdsServerName("10.0.0.5,1433"), "10.0.0.5:1433");
  EXPECT_EQ(FreeTdsServerName("tcp:sql01, 14330"), "sql01:14330");
  for (const char* bad : {"", " ", "sql01:1433", "sql01,0", "sql01,70000", "sql01,14x", ",1433",
                          "\\MUHASEBE", "sql01\\", "a\\b\\c", "sql01;Integrated Security=false",
                          "sql01,1433,1", "sql 01"})
    EXPECT_EQ(ErrorText([&] { FreeTdsServerName(bad); }),
              std::string("SQL Server adı geçersiz: ") + bad)
        << bad;
}

// A connection to a port with no listener must fail with an error that names the server and
// carries the client's "refused" text. The Logs folder must be absent or empty afterwards.
TEST(SqlServerClient, AClosedPortGivesTheClientsTextAndNothingIsLogged) {
  platform::testing::TempFolder tmp;
  ASSERT_EQ(::setenv("ProgramData", tmp.Host("data").c_str(), 1), 0);
  fs::create_directories(tmp.Host("data"));
  const std::string server = "127.0.0.1," + std::to_string(ClosedPort());

  const std::string error =
      ErrorText([&] { BackupOperations::SqlServerBackup(server, "Muhasebe", R"(C:\Yedek\m.bak)"); });
  EXPECT_THAT(error, StartsWith("SQL Server bağlantısı kurulamadı (" + server + "): "));
  EXPECT_THAT(error, HasSubstr("refused")) << error;
  ::testing::Test::RecordProperty("error", error);
  std::error_code ignored;
  // Passes when Logs is missing or empty; the error_code overload keeps exists from throwing.
  EXPECT_FALSE(fs::exists(fs::path(tmp.Host("data")) / "ZevaBilgisayarYedekleme" / "Logs", ignored) &&
               !fs::is_empty(fs::path(tmp.Host("data")) / "ZevaBilgisayarYedekleme" / "Logs"));
  ::unsetenv("ProgramData");
}

}  // namespace
}  // namespace zeva
