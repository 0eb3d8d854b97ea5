/*
 * Drives setup from start to exit code. RunWizard opens the shared log first. Flow then checks
 * elevation, runs Auth, the welcome and confirmation dialogs and CheckHyperVPrograms, and runs
 * build then install inside RunBusy, with LoggedOutput copying each step line to the log and the
 * busy window. Afterwards it checks the installed files and the installed program's version. Any
 * exception out of Flow is logged and shown by RunWizard and becomes kExitError.
 */
#include "installer/WizardFlow.h"

#include <algorithm>
#include <exception>

#include "VersionInfo/VersionInfo.h"
#include "installer/SetupLog.h"

namespace zeva::setup {
namespace {

using platform::SetupHost;

constexpr const char* kUnauthorizedCaption = "Yetkisiz giriş";
constexpr const char* kConfirmCaption = "Zeva Bilgisayar Yedekleme - Güncelleme Onayı";
constexpr const char* kConfirmText =
    "Kurulum, bu uygulamanın açık yönetim ekranını ve sistem tepsisini kapatacak, Windows "
    "hizmetini güncelleme için durdurup yeniden başlatacaktır. Devam eden yedekleme varsa kurulum "
    "başlatılmayacaktır. Devam edilsin mi?";
constexpr const char* kSuccessCaption = "Zeva Bilgisayar";
constexpr const char* kSuccessText =
    "Kurulum tamamlandı. Ana programda Hyper-V Sürümü düğmesi görünecek. İlk testte yalnızca test "
    "sanal makinesi kullanın.";
constexpr const char* kErrorCaption = "Zeva Bilgisayar - Hata";

constexpr const char* kMainProgram = "ZevaBilgisayarYedekleme";
constexpr const char* kHyperVPrograms[] = {"ZevaHyperV", "ZevaHyperVSchedule"};
// An installed program is read whole for its version section.
constexpr size_t kMaxProgramBytes = size_t{512} << 20;

// Each line of a step goes to the log and to the busy window.
class LoggedOutput : public maintenance::StepOutput {
 public:
  LoggedOutput(SetupLog& log, WizardUi& ui) : log_(log), ui_(ui) {}
  void Progress(const std::string& line) override { Record(line); }
  void Warning(const std::string& line) override { Record(line); }

 private:
  void Record(const std::string& line) {
    log_.Note(line);
    ui_.ShowLine(line);
  }
  SetupLog& log_;
  WizardUi& ui_;
};

// Reads only the first 18 bytes: the magic, byte 4 as the class, and the 16-bit little-endian type
// at bytes 16 and 17; an empty result means the program is accepted.
std::string ElfProblem(const std::string& head) {
  // ELF magic, 64-bit, an executable or position-independent program.
  if (head.size() < 18 || head.compare(0, 4, "\x7f" "ELF") != 0 || head[4] != 2) {
    return "çalıştırılabilir bir ELF programı değil";
  }
  // Bytes 03 00 give 3 + 0 * 256 = 3 and pass; bytes 01 00 give 1 and fail.
  const int type = static_cast<unsigned char>(head[16]) | static_cast<unsigned char>(head[17]) << 8;
  if (type != 2 && type != 3) return "çalıştırılabilir bir ELF programı değil";
  return std::string();
}

// The file kind is checked first, so a missing or non-executable file gets its own reason before
// any of its bytes are read.
std::string ProgramProblem(SetupHost& host, const std::string& path) {
  switch (host.ProgramStatus(path)) {
    case SetupHost::FileKind::kMissing: return "dosya bulunamadı";
    case SetupHost::FileKind::kNotRegular: return "normal bir dosya değil";
    case SetupHost::FileKind::kNotExecutable: return "çalıştırma izni yok";
    case SetupHost::FileKind::kExecutable: break;
  }
  return ElfProblem(host.ReadHead(path, 64));
}

// Zeroes every character in place and keeps the length, so the typed password does not stay in
// that buffer.
void Wipe(std::string& text) { std::fill(text.begin(), text.end(), '\0'); }

// Cancelling returns without throwing, and failures throw for RunWizard to report. Cancelling at
// the welcome or confirmation dialog gives kExitInstalled, the same code as success; only a
// refused password gives kExitRefused.
int Flow(WizardContext& c, SetupLog& log) {
  SetupHost& host = c.host;
  log.Note("Kurulum sihirbazı başladı.");
  if (!host.IsElevated()) throw ZevaError("Setup.exe dosyasını yönetici olarak çalıştırın.");

  if (!Auth(c.ui, c.checkPassword)) {
    log.Note("Yetki doğrulaması iptal edildi.");
    return kExitRefused;
  }
  if (!c.ui.Welcome(c.projectPath + "/assets/ZevaBilgisayarLogo.png")) {
    log.Note("Kullanıcı kurulumu iptal etti.");
    return kExitInstalled;
  }
  if (!c.ui.Confirm(kConfirmCaption, kConfirmText)) {
    log.Note("Kurulum iptal edildi.");
    return kExitInstalled;
  }
  // From here the run is authorized; the install step gets that in memory.
  const maintenance::Authorization authorization = maintenance::Authorization::HandedOver();

  CheckHyperVPrograms(host, c.projectPath);
  log.Note("Hyper-V betik sözdizimi ön kontrolü başarılı.");

  LoggedOutput output(log, c.ui);
  // Build and install run as one busy job. A throw from build, or no built main program under
  // dist, ends the job before install starts.
  c.ui.RunBusy([&] {
    log.Note("Build.ps1 başlıyor.");
    c.ui.ShowLine("Build.ps1 başlıyor.");
    c.steps.Build(c.projectPath, output);
    if (!host.Exists(c.projectPath + "/dist/" + kMainProgram)) {
      throw ZevaError("GUI EXE derlemesi tamamlanmadı.");
    }
    log.Note("Install.ps1 başlıyor.");
    c.ui.ShowLine("Install.ps1 başlıyor.");
    c.steps.Install(c.projectPath, authorization, output);
  });

  const std::string programFolder = c.steps.ProgramFolder();
  const std::string installed = programFolder + "/" + kMainProgram;
  if (!host.Exists(installed) ||
      !host.Exists(programFolder + "/HyperV/" + kHyperVPrograms[0])) {
    throw ZevaError("Kurulum sonrası uygulama/Hyper-V dosyaları bulunamadı.");
  }
  std::optional<VersionInfo::VersionBlock> block =
      VersionInfo::FromElf(host.ReadHead(installed, kMaxProgramBytes));
  const std::string version = block ? block->FileVersion : std::string();
  if (version.compare(0, std::string(kExpectedVersion).size(), kExpectedVersion) != 0) {
    throw ZevaError("Kurulu EXE sürümü beklenmiyor: " + version);
  }
  log.Note("KURULUM BAŞARILI " + version);
  c.ui.Box(kSuccessCaption, kSuccessText);
  return kExitInstalled;
}

}  // namespace

// The typed text is wiped right after the check, and also when the check throws. With five tries,
// wrong answers 1 to 4 each show the retry box, and a fifth wrong answer shows the final box
// instead.
bool Auth(WizardUi& ui, const std::function<bool(std::string_view)>& checkPassword) {
  for (int attempt = 1; attempt <= kPasswordTries; ++attempt) {
    std::optional<std::string> typed = ui.AskPassword();
    // A closed or cancelled dialog ends Auth at once with false, and the final box is not shown.
    if (!typed) return false;
    bool right = false;
    try {
      right = checkPassword(*typed);
    } catch (...) {
      Wipe(*typed);
      throw;
    }
    Wipe(*typed);
    if (right) return true;
    if (attempt < kPasswordTries) {
      ui.Box(kUnauthorizedCaption, "Şifre hatalı. Tekrar deneyebilirsiniz.");
    }
  }
  ui.Box(kUnauthorizedCaption, "5 hatalı deneme. İşlem iptal edildi.");
  return false;
}

// An error thrown while inspecting a program becomes its reason, so every failure leaves with the
// same message form.
void CheckHyperVPrograms(SetupHost& host, const std::string& projectPath) {
  for (const char* name : kHyperVPrograms) {
    const std::string path = projectPath + "/prebuilt/HyperV/" + name;
    std::string problem;
    try {
      problem = ProgramProblem(host, path);
    } catch (const ZevaError& error) {
      problem = error.what();
    }
    if (!problem.empty()) {
      throw ZevaError("Hyper-V betik sözdizimi hatası: " + std::string(name) + " | " + problem);
    }
  }
}

// If even noting an error in the log fails, the error and the log's own failure go to standard
// error, and no box is shown.
int RunWizard(WizardContext& c) {
  std::optional<SetupLog> log;
  try {
    log.emplace(c.host);
  } catch (const std::exception& error) {
    // Without its log the wizard cannot report; the bootstrapper shows this
    // text. On Linux the log's folder is root's, so this is also where a
    // setup started without root ends.
    std::string text = std::string("Kurulum günlüğü hazırlanamadı: ") + error.what() + "\n";
    if (!c.host.IsElevated()) text += "Setup.exe dosyasını yönetici olarak çalıştırın.\n";
    c.host.WriteError(text);
    return kExitError;
  }
  try {
    return Flow(c, *log);
  } catch (const std::exception& error) {
    const std::string message = error.what();
    try {
      log->Note("KURULUM HATASI: " + message);
    } catch (const std::exception& logError) {
      c.host.WriteError(message + "\n" + logError.what() + "\n");
      return kExitError;
    }
    c.ui.Box(kErrorCaption, "Kurulum tamamlanamadı: " + message + "\r\nAyrıntılar: " + log->Path());
    return kExitError;
  }
}

// The loop stops one short of the end because a name needs a value after it. OR-ing 0x20
// lowercases ASCII letters and leaves '-' as it is, so "-PROJECTPATH" matches. An empty value is
// passed over, so {"-ProjectPath", "", "-projectpath", "/r"} yields "/r".
std::optional<std::string> ProjectPathArgument(const std::vector<std::string>& args) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    std::string name = args[i];
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return static_cast<char>(ch | 0x20); });
    if (name == "-projectpath" && !args[i + 1].empty()) return args[i + 1];
  }
  return std::nullopt;
}

}  // namespace zeva::setup
