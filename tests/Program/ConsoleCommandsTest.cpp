// The built executables driven as an administrator would: on a terminal,
// typing the password at the prompt, in a temporary installation.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Installation.h"
#include "VersionInfo/VersionInfo.h"

namespace zeva {
namespace {

using testing::ConsoleResult;
using testing::Installation;
using testing::kTestPassword;
namespace fs = std::filesystem;

// Executable names resolved inside the installation by Installation.Run; CarryTheVersionBlock also
// joins them to ZEVA_BIN_DIR.
constexpr const char* kCli = "ZevaBilgisayarYedeklemeCLI";
constexpr const char* kWindowed = "ZevaBilgisayarYedekleme";
constexpr const char* kPrompt = "Yönetici şifresi: ";
// Written to standard output only when the password was accepted but the arguments are malformed;
// the cases pair it with exit code 2.
constexpr const char* kUsageLine =
    "Kullanım: ZevaBilgisayarYedekleme.exe [--list | --run ID | --verify ID | --restore ID "
    "BOS_KLASOR | --sql-backup SERVER DB BAK | --mail-password | --self-test | --service | "
    "--from-tray]\n";
// kGoodId names a job with both source and target; kInvalidId names a job with no TargetPath,
// which fails validation when run.
constexpr const char* kGoodId = "4f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr const char* kInvalidId = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";

class ConsoleCommands : public ::testing::Test {
 protected:
  Installation install;

  // Each test starts with one source file Kaynak/Alt/not.txt, an empty Hedef target and a job
  // store holding both jobs.
  void SetUp() override {
    fs::create_directories(install.root + "/Kaynak/Alt");
    fs::create_directories(install.root + "/Hedef");
    std::ofstream(install.root + "/Kaynak/Alt/not.txt") << "Merhaba dünya\n";
    install.WriteJobs(JobsXml());
  }

  // The job name holds Turkish letters so that the --list check also shows they pass through the
  // store and the output unchanged.
  std::string JobsXml() const {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<BackupJobs>\n"
           "  <Job>\n    <Id>" +
           std::string(kGoodId) +
           "</Id>\n    <Name>Belgeler çğıİöşü</Name>\n"
           "    <SourcePath>" +
           install.WindowsPath("Kaynak") +
           "</SourcePath>\n"
           "    <TargetPath>" +
           install.WindowsPath("Hedef") +
           "</TargetPath>\n"
           "    <RequireDestinationIdentity>false</RequireDestinationIdentity>\n  </Job>\n"
           "  <Job>\n    <Id>" +
           std::string(kInvalidId) +
           "</Id>\n    <Name>Hedefsiz</Name>\n"
           "    <SourcePath>" +
           install.WindowsPath("Kaynak") +
           "</SourcePath>\n  </Job>\n"
           "</BackupJobs>\n";
  }

  // One line per job as "id | name | source => target"; the job without a target ends with "=> "
  // and nothing after it.
  std::string ListOutput() const {
    return std::string(kGoodId) + " | Belgeler çğıİöşü | " + install.WindowsPath("Kaynak") +
           " => " + install.WindowsPath("Hedef") + "\n" + kInvalidId + " | Hedefsiz | " +
           install.WindowsPath("Kaynak") + " => \n";
  }
};

// Uppercases ASCII bytes only; the cast to unsigned char keeps std::toupper defined for the bytes
// of multibyte UTF-8 characters, and for the hex id "4f1e..." becomes "4F1E...".
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST_F(ConsoleCommands, ExitCodesOutputAndMessages) {
  // The newline after the prompt is the echo of the hidden password's Enter; refused adds the
  // wrong-password message after it.
  const std::string accepted = std::string(kPrompt) + "\n";
  const std::string refused = std::string(kPrompt) + "\nŞifre hatalı.\n";
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::string password;
    int exitCode;
    std::string out;
    std::string terminal;
  };
  // The password is checked before the options are parsed: with a wrong password an unknown option
  // ends with 5 and no usage line, while the right password gives 2 and the usage line. Options
  // match in any letter case ("--LIST"), but job ids do not, so the uppercased id is not found. An
  // unknown id for --run exits 2 with its own line, whereas --verify and --restore take the error
  // path with exit 1 and the exception type named.
  const Case cases[] = {
      {"list", kCli, {"--list"}, kTestPassword, 0, ListOutput(), accepted},
      {"option in capitals", kCli, {"--LIST", "ignored"}, kTestPassword, 0, ListOutput(), accepted},
      {"Turkish letters folded to ASCII",
       kCli,
       {"--list"},
       "Test-Sifre-cgiIosu 2.1.5",
       5,
       "",
       refused},
      {"dotted i for dotless ı", kCli, {"--list"}, "Test-Şifre-çğiİöşü 2.1.5", 5, "", refused},
      {"empty password", kCli, {"--list"}, "", 5, "", refused},
      {"unknown option", kCli, {"--bilinmeyen"}, kTestPassword, 2, kUsageLine, accepted},
      {"unknown option, wrong password", kCli, {"--bilinmeyen"}, "yanlış", 5, "", refused},
      {"tray launch with an extra argument",
       kCli,
       {"--from-tray", "x"},
       kTestPassword,
       2,
       kUsageLine,
       accepted},
      {"verify with an extra argument",
       kCli,
       {"--verify", kGoodId, "x"},
       kTestPassword,
       2,
       kUsageLine,
       accepted},
      {"run without an id", kCli, {"--run"}, kTestPassword, 2, kUsageLine, accepted},
      {"run with an id in another letter case",
       kCli,
       {"--run", Upper(kGoodId)},
       kTestPassword,
       2,
       "",
       accepted + "Görev bulunamadı: " + Upper(kGoodId) + "\n"},
      {"run with an unknown id and more",
       kCli,
       {"--run", "yok", "x"},
       kTestPassword,
       2,
       "",
       accepted + "Görev bulunamadı: yok\n"},
      {"verify of an unknown id takes the error path",
       kCli,
       {"--verify", "yok"},
       kTestPassword,
       1,
       "",
       accepted + "zeva::ZevaError: Görev bulunamadı.\n"},
      {"restore of an unknown id takes the error path",
       kCli,
       {"--restore", "yok", install.WindowsPath("Geri")},
       kTestPassword,
       1,
       "",
       accepted + "zeva::ZevaError: Görev bulunamadı.\n"},
      {"windowed executable has no console",
       kWindowed,
       {"--list"},
       kTestPassword,
       5,
       "",
       std::string(kPrompt) + "Etkileşimli konsol gerekli.\n"},
  };
  // Every case runs against the same installation built once by SetUp, and the case name is
  // attached to each failed expectation.
  for (const Case& c : cases) {
    ConsoleResult result = install.Run(c.program, c.args, c.password);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.terminal, c.terminal) << c.name;
  }
}

// A password piped to standard input is never read: both executables end with 5, print only the
// prompt and the console message to the terminal, and write nothing to standard output.
TEST_F(ConsoleCommands, RedirectedInputCannotGiveThePassword) {
  for (const char* program : {kCli, kWindowed}) {
    ConsoleResult result =
        install.RunRedirected(program, {"--list"}, std::string(kTestPassword) + "\n");
    EXPECT_EQ(result.exitCode, 5) << program;
    EXPECT_EQ(result.terminal, std::string(kPrompt) + "Etkileşimli konsol gerekli.\n") << program;
    EXPECT_EQ(result.out, "") << program;
  }
}

TEST_F(ConsoleCommands, RunOfAJobThatFailsValidationTakesTheErrorPath) {
  ConsoleResult result = install.Run(kCli, {"--run", kInvalidId});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  const std::string prefix = std::string(kPrompt) + "\n";
  // The terminal must hold the prompt line followed by exactly one error line that starts with the
  // exception type.
  ASSERT_EQ(result.terminal.rfind(prefix + "zeva::ZevaError: ", 0), 0u) << result.terminal;
  // Stripping the prompt and then the final newline leaves the same text that the log must show
  // after its start-error prefix.
  std::string errorLine = result.terminal.substr(prefix.size());
  errorLine.pop_back();  // its line end
  EXPECT_NE(install.LogText().find("[system] Başlatma hatası: " + errorLine), std::string::npos)
      << install.LogText();
}

// Arguments after the id are ignored here, unlike --verify, where an extra argument gives the
// usage line.
TEST_F(ConsoleCommands, RunCopiesTheJobAndIgnoresArgumentsAfterTheId) {
  ConsoleResult result = install.Run(kCli, {"--run", kGoodId, "fazla"});
  EXPECT_EQ(result.exitCode, 0) << result.terminal;
  EXPECT_EQ(result.out, "Kopyalanan: 1, Atlanan: 0, Hatalı: 0\n");
  EXPECT_EQ(install.ReadFile(install.root + "/Hedef/Alt/not.txt"), "Merhaba dünya\n");
  // The live line went to the terminal, never to standard output.
  EXPECT_NE(result.terminal.find("Kaynak taranıyor | Taranan: "), std::string::npos)
      << result.terminal;
  EXPECT_NE(result.terminal.find("Kopyalanıyor | Dosya "), std::string::npos) << result.terminal;

  // The unchanged source is counted as skipped on the second run: 0 copied, 1 skipped.
  result = install.Run(kCli, {"--run", kGoodId});
  EXPECT_EQ(result.exitCode, 0) << result.terminal;
  EXPECT_EQ(result.out, "Kopyalanan: 0, Atlanan: 1, Hatalı: 0\n");
}

TEST_F(ConsoleCommands, RunWithAFileThatFailsEndsWithOneAfterTheCountsLine) {
  // A file where the copy needs a folder: root ignores permissions, not this.
  std::ofstream(install.root + "/Hedef/Alt") << "engel";
  // The counts line still reaches standard output, and the single failed file alone turns the exit
  // code into 1.
  ConsoleResult result = install.Run(kCli, {"--run", kGoodId});
  EXPECT_EQ(result.exitCode, 1) << result.terminal;
  EXPECT_EQ(result.out, "Kopyalanan: 0, Atlanan: 0, Hatalı: 1\n");
}

TEST_F(ConsoleCommands, VerifyCountsTheStoredCopiesAndFailsOnADamagedOne) {
  ASSERT_EQ(install.Run(kCli, {"--run", kGoodId}).exitCode, 0);
  ConsoleResult result = install.Run(kCli, {"--verify", kGoodId});
  EXPECT_EQ(result.exitCode, 0) << result.terminal;
  EXPECT_EQ(result.out, "Doğrulanan dosya: 1\n");

  // Changing one byte of the stored copy (a to A) makes verify fail with exit 1 and print no
  // count.
  std::ofstream(install.root + "/Hedef/Alt/not.txt") << "Merhaba dünyA\n";
  result = install.Run(kCli, {"--verify", kGoodId});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.terminal.find("zeva::ZevaError: Dosya doğrulanamadı: "), std::string::npos)
      << result.terminal;
}

TEST_F(ConsoleCommands, RestoreFillsAnEmptyFolderAndRefusesOneThatIsNot) {
  ASSERT_EQ(install.Run(kCli, {"--run", kGoodId}).exitCode, 0);
  fs::create_directories(install.root + "/Geri");
  ConsoleResult result = install.Run(kCli, {"--restore", kGoodId, install.WindowsPath("Geri")});
  EXPECT_EQ(result.exitCode, 0) << result.terminal;
  EXPECT_EQ(result.out, "Boş klasöre geri yükleme ve hash denetimi tamamlandı.\n");
  EXPECT_EQ(install.ReadFile(install.root + "/Geri/Alt/not.txt"), "Merhaba dünya\n");

  // The second restore finds Geri no longer empty and is refused, and the file restored the first
  // time stays as it was.
  result = install.Run(kCli, {"--restore", kGoodId, install.WindowsPath("Geri")});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.terminal.find("zeva::ZevaError: "), std::string::npos) << result.terminal;
  EXPECT_EQ(install.ReadFile(install.root + "/Geri/Alt/not.txt"), "Merhaba dünya\n");
}

TEST_F(ConsoleCommands, SelfTestPassesAndRemovesItsTestArea) {
  // The trailing argument is ignored; afterwards the installation's temporary folder must be
  // empty.
  ConsoleResult result = install.Run(kCli, {"--self-test", "yok sayılır"});
  EXPECT_EQ(result.exitCode, 0) << result.terminal;
  EXPECT_EQ(result.out,
            "TÜM TESTLER BAŞARILI (ilk kopya, atlama, SHA-256, sürümler, geri yükleme, "
            "değişiklik koruması, UNC, tepsi).\n");
  EXPECT_TRUE(fs::is_empty(install.temp));
}

TEST_F(ConsoleCommands, ListInAnEmptyInstallationPrintsNothingAndCreatesTheDataFolders) {
  // With the data folder gone, --list must recreate Logs and Requests but must not write an empty
  // jobs.xml.
  fs::remove_all(install.dataFolder);
  ConsoleResult result = install.Run(kCli, {"--list"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(fs::is_directory(install.dataFolder + "/Logs"));
  EXPECT_TRUE(fs::is_directory(install.dataFolder + "/Requests"));
  EXPECT_FALSE(fs::exists(install.dataFolder + "/jobs.xml"));
}

TEST_F(ConsoleCommands, ADamagedJobStoreIsReportedAndLeftAsItWas) {
  // The first 200 bytes cut the XML short so that it cannot be parsed; both --list and --run must
  // fail with 1 and leave the file byte for byte as it was.
  const std::string damaged = JobsXml().substr(0, 200);
  install.WriteJobs(damaged);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--list"}, std::vector<std::string>{"--run", kGoodId}}) {
    ConsoleResult result = install.Run(kCli, args);
    EXPECT_EQ(result.exitCode, 1) << args[0];
    EXPECT_EQ(result.out, "") << args[0];
    EXPECT_NE(result.terminal.find("zeva::ZevaError: "), std::string::npos) << result.terminal;
    EXPECT_EQ(install.ReadFile(install.dataFolder + "/jobs.xml"), damaged);
  }
  EXPECT_NE(install.LogText().find("[system] Başlatma hatası: zeva::ZevaError: "),
            std::string::npos);
}

TEST(BuiltExecutables, CarryTheVersionBlock) {
  const VersionInfo::VersionBlock expected = VersionInfo::Current();
  for (const char* program : {kCli, kWindowed}) {
    // The path is passed in Windows form by putting C: before the build folder; Title and the
    // other text fields are compared with Current(), while both version strings must be exactly
    // 2.1.5.0.
    std::optional<VersionInfo::VersionBlock> block =
        VersionInfo::ReadFromExecutable(std::string("C:") + ZEVA_BIN_DIR + "/" + program);
    ASSERT_TRUE(block) << program;
    EXPECT_EQ(block->Title, expected.Title) << program;
    EXPECT_EQ(block->Description, expected.Description) << program;
    EXPECT_EQ(block->Company, expected.Company) << program;
    EXPECT_EQ(block->Product, expected.Product) << program;
    EXPECT_EQ(block->Version, "2.1.5.0") << program;
    EXPECT_EQ(block->FileVersion, "2.1.5.0") << program;
  }
}

}  // namespace
}  // namespace zeva
