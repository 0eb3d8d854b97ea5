#include "Program/Program.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "AdminAccess/AdminAccess.h"
#include "BackupEngine/BackupEngine.h"
#include "BackupOperations/BackupOperations.h"
#include "BackupService/BackupWindowsService.h"
#include "Common/Error.h"
#include "Common/Text.h"
#include "Common/Wiped.h"
#include "EnterpriseBackup/ShareWorker.h"
#include "Models/Log.h"
#include "Models/Storage.h"
#include "Platform/Desktop.h"
#include "Platform/Platform.h"
#include "Platform/WorkerProcess.h"
#include "Program/ErrorText.h"
#include "Program/ProgressLine.h"
#include "SelfTest/SelfTest.h"
#include "TrayWindowSignal/TrayWindowSignal.h"

namespace zeva::Program {
namespace {

using Args = std::vector<std::string>;

constexpr const char* kUsageLine =
    "Kullanım: ZevaBilgisayarYedekleme.exe [--list | --run ID | --verify ID | --restore ID "
    "BOS_KLASOR | --sql-backup SERVER DB BAK | --mail-password | --self-test | --service | "
    "--from-tray]";
constexpr const char* kErrorTitle = "Zeva Bilgisayar Yedekleme - Hata";

platform::Console& Terminal() { return platform::Env::Current().Terminal(); }

bool IsOption(const Args& args, size_t index, std::string_view option) {
  return index < args.size() && EqualsIgnoreCase(args[index], option);
}

// The first job whose Id equals `id` exactly (case-sensitive), in file order.
std::optional<BackupJob> FindJob(const std::string& id) {
  JobList jobs = Storage::LoadJobs();
  for (const BackupJob& job : jobs.Items) {
    if (job.Id == id) return job;
  }
  return std::nullopt;
}

BackupJob RequireJob(const std::string& id) {
  std::optional<BackupJob> job = FindJob(id);
  if (!job) throw ZevaError("Görev bulunamadı.");
  return *job;
}

int ListJobs(const Args&) {
  JobList jobs = Storage::LoadJobs();
  for (const BackupJob& job : jobs.Items) {
    Terminal().Out(job.Id + " | " + job.Name.value_or("") + " | " + job.SourcePath.value_or("") +
                   " => " + job.TargetPath.value_or("") + "\n");
  }
  return kSuccess;
}

int RunJob(const Args& args) {
  const std::string& id = args[1];
  std::optional<BackupJob> job = FindJob(id);
  if (!job) {
    Terminal().Err("Görev bulunamadı: " + id + "\n");
    return kUsage;  // exit code 2, unlike --verify and --restore, which fail with 1
  }
  BackupResult result;
  {
    ProgressLineScope progressLine;  // gone before the counts line
    // A console run is never cancelled from inside the program.
    result = BackupEngine::Run(*job, [] { return false; });
  }
  Terminal().Out("Kopyalanan: " + std::to_string(result.Copied) +
                 ", Atlanan: " + std::to_string(result.Skipped) +
                 ", Hatalı: " + std::to_string(result.Errors) + "\n");
  return result.Errors == 0 ? kSuccess : kFailure;
}

int RunSelfTest(const Args&) {
  return SelfTest::Run([] { return DescribeCurrentException().full; });
}

int VerifyJob(const Args& args) {
  const int verified = BackupOperations::VerifyStoredFiles(RequireJob(args[1]));
  Terminal().Out("Doğrulanan dosya: " + std::to_string(verified) + "\n");
  return kSuccess;
}

int RestoreJob(const Args& args) {
  BackupOperations::RestoreTo(RequireJob(args[1]), args[2]);
  Terminal().Out("Boş klasöre geri yükleme ve hash denetimi tamamlandı.\n");
  return kSuccess;
}

int SqlServerBackup(const Args& args) {
  BackupOperations::SqlServerBackup(args[1], args[2], args[3]);
  Terminal().Out("SQL Server BACKUP + RESTORE VERIFYONLY başarılı.\n");
  return kSuccess;
}

// One key's text is a control character (C0, DEL or C1).
bool IsControlKey(const std::string& text) {
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < 0x20 || first == 0x7F) return true;
  return first == 0xC2 && text.size() > 1 && static_cast<unsigned char>(text[1]) <= 0x9F;
}

// Removes the last whole UTF-8 character, wiping its bytes.
void RemoveLastCharacter(WipedText& typed) {
  size_t start = typed.size();
  while (start > 0) {
    --start;
    if ((static_cast<unsigned char>(typed[start]) & 0xC0) != 0x80) break;
  }
  OPENSSL_cleanse(typed.data() + start, typed.size() - start);
  typed.resize(start);
}

// The SMTP password is read here, without echo and without a length limit,
// and never taken from the command line.
int MailPassword(const Args&) {
  platform::Console& console = Terminal();
  console.Out("SMTP şifresi (giriş gizli): ");
  std::unique_ptr<platform::KeyReader> keys = console.OpenKeys();
  if (!keys) throw ZevaError("Etkileşimli konsol gerekli.");
  WipedText typed;
  for (;;) {
    platform::Key key = keys->ReadKey();
    const bool enter = key.kind == platform::Key::Kind::kEnter;
    if (key.kind == platform::Key::Kind::kBackspace) {
      RemoveLastCharacter(typed);
    } else if (key.kind == platform::Key::Kind::kCharacter && !key.text.empty() &&
               !IsControlKey(key.text)) {
      typed.insert(typed.end(), key.text.begin(), key.text.end());
    }
    OPENSSL_cleanse(key.text.data(), key.text.size());
    if (enter) break;
  }
  keys.reset();  // the terminal echoes again before anything else is written
  console.Out("\n");
  BackupOperations::SetMailPassword(View(typed));
  console.Out("SMTP parolası DPAPI korumasıyla kaydedildi.\n");
  return kSuccess;
}

struct Command {
  const char* option;
  size_t minCount;  // arguments including the option
  size_t maxCount;  // SIZE_MAX: further arguments are ignored
  int (*run)(const Args&);
  bool jobFolders;  // works in a job's folders, which may be shares
};

constexpr size_t kAny = SIZE_MAX;

// Tried in this order; the first whose option and count fit runs.
constexpr Command kCommands[] = {
    {"--self-test", 1, kAny, RunSelfTest, false},
    {"--list", 1, kAny, ListJobs, false},
    {"--run", 2, kAny, RunJob, true},
    {"--verify", 2, 2, VerifyJob, true},
    {"--restore", 3, 3, RestoreJob, true},
    {"--sql-backup", 4, 4, SqlServerBackup, false},
    {"--mail-password", 1, 1, MailPassword, false},
};

const Command* FindCommand(const Args& args) {
  for (const Command& command : kCommands) {
    if (IsOption(args, 0, command.option) && args.size() >= command.minCount &&
        args.size() <= command.maxCount) {
      return &command;
    }
  }
  return nullptr;
}

// Loading the share client takes longer than the password check (about a
// tenth of a second against a twentieth), and a person typing the password
// gives it seconds more: a command that may work on shares has the client
// loaded by then, on a thread of its own, which the returned thread's end
// waits for. Only the machine's libraries are mapped before the password is
// accepted: no job, setting or account is read and nothing leaves the
// machine. A local job leaves the client loaded and unused, which costs it
// processor time (about 50 ms) but, with the password typed, no waiting.
std::jthread PrepareShares(const Command* command, bool windowed) {
  if (command == nullptr || !command->jobFolders || windowed) return {};
  platform::ShareConnections& shares = platform::Env::Current().Shares();
  return std::jthread([&shares] { shares.Prepare(); });
}

// Started without the rights of the window, the program starts itself again
// through the elevation prompt and hands on that run's exit code; a declined
// prompt (1223) ends it quietly, as a refused login does.
int RunElevatedCopy(const Args& args, platform::Desktop& desktop) {
  try {
    return desktop.RunElevated(desktop.OwnExecutable(), args);
  } catch (const ZevaError& error) {
    if (error.code() == winerr::kCancelled) return kAccessRefused;
    throw;
  }
}

int RunWindowMode(const Args& args, bool trayLaunch, WindowToolkit* toolkit) {
  if (toolkit != nullptr && !toolkit->Desktop().IsElevated()) {
    return RunElevatedCopy(args, toolkit->Desktop());
  }
  bool existed = false;
  std::unique_ptr<platform::NamedMutex> gui =
      platform::Env::Current().Objects().CreateOwnedMutex(TrayWindowSignal::GuiMutex, existed);
  if (existed) {
    // The running window asks for the password itself when it comes forward.
    TrayWindowSignal::Signal();
    return kSuccess;
  }
  if (toolkit == nullptr) {
    throw ZevaError(
        "Yönetim penceresi bu programda yok. Pencere için ZevaBilgisayarYedekleme "
        "programını başlatın.");
  }
  toolkit->Start();
  if (!toolkit->RequireLogin()) return kAccessRefused;
  toolkit->RunMainForm(trayLaunch || TrayWindowSignal::TrayIsRunning());
  return kSuccess;
}

// No password: scheduled backups run while nobody is logged in.
int RunServiceMode() {
  BackupService::BackupWindowsService service;
  platform::Env::Current().Services().RunService(BackupService::kServiceName, service);
  if (!service.WorkerEnded()) {
    // A run outlived the stop wait: the process ends with it, without the
    // exit-time destruction a still-running worker would trip over. Its
    // interrupted transfer resumes on a later run.
    std::fflush(nullptr);
    std::_Exit(kSuccess);
  }
  return kSuccess;
}

int Decide(const Args& args, bool windowed, WindowToolkit* toolkit) {
  if (IsOption(args, 0, "--service")) return RunServiceMode();
  // No password: a worker acts only with its caller's rights, on the work
  // its caller hands it over the socket it holds.
  if (args.size() == 1 && args[0] == EnterpriseBackup::kShareWorkerOption)
    return EnterpriseBackup::ServeShareTransfers();

  bool trayLaunch = args.size() == 1 && IsOption(args, 0, "--from-tray");
  if (!args.empty() && !trayLaunch) {
    const Command* command = FindCommand(args);
    std::jthread preparation = PrepareShares(command, windowed);
    // Asked before the command is answered: without the password nobody
    // learns which commands exist. The windowed build has no console.
    if (!AdminAccess::Process().RequireConsole(!windowed)) return kAccessRefused;
    if (command != nullptr) return command->run(args);
    Terminal().Out(std::string(kUsageLine) + "\n");
    return kUsage;
  }
  return RunWindowMode(args, trayLaunch, toolkit);
}

int ReportStartupError(bool hadArguments, WindowToolkit* toolkit) {
  ErrorText error = DescribeCurrentException();
  Log::Write("system", "Başlatma hatası: " + error.full);
  try {
    if (hadArguments) {
      Terminal().Err(error.full + "\n");
    } else {
      if (toolkit != nullptr) {
        toolkit->ShowError(kErrorTitle, error.message);
      } else {
        Terminal().ShowError(kErrorTitle, error.message);
      }
    }
  } catch (...) {
    // Nowhere left to report to; the log line and the exit code remain.
  }
  return kFailure;
}

}  // namespace

int Main(const std::vector<std::string>& args, bool windowed, WindowToolkit* toolkit) {
  try {
    platform::Workers().UseOwnProgram();  // its runs on shares start workers of itself
    return Decide(args, windowed, toolkit);
  } catch (...) {
    return ReportStartupError(!args.empty(), toolkit);
  }
}

}  // namespace zeva::Program
