/*
 * Carries out the schedule program's actions. ParseScheduleArguments binds the command line, and
 * RunSchedule requires the system account or an administrator before it dispatches. The
 * interactive actions resolve one VM by its decoded name and derive the schedule id and the task
 * name HV-<id>. Create stores the settings, and optionally the share account, then registers a
 * task that calls this program back with -Action Run and that id. The unattended Run and Probe
 * work from the stored settings alone, hold a NasConnection for their whole body, and write their
 * outcome to the schedule's log, whose tail Status prints.
 */
#include "HyperVSchedule/ScheduleActions.h"

#include <map>
#include <regex>

#include "Common/Base64.h"
#include "Common/Error.h"
#include "Common/FileOps.h"
#include "Common/Text.h"
#include "HyperVBackup/HyperVPaths.h"
#include "HyperVBackup/HyperVText.h"
#include "HyperVBackup/Manifest.h"
#include "HyperVSchedule/ScheduleStore.h"
#include "Platform/HypervisorHost.h"
#include "Platform/Platform.h"

namespace zeva::hyperv {
namespace {

using platform::Env;
using platform::ScheduledTask;

// Scheduler folder for both the Run and the probe tasks; Status, StartTest and Remove look tasks
// up here.
constexpr const char* kTaskFolder = "ZevaBilgisayar";
constexpr const char* kProgramName = "ZevaHyperVSchedule";
constexpr const char* kWorkerName = "ZevaHyperV";

// Blank values, line breaks, and the wildcards * and ? are refused before the path is made
// absolute.
std::string NeedTarget(const std::string& value) {
  if (IsBlank(value) || value.find_first_of("\r\n*?") != std::string::npos)
    throw ZevaError("Geçerli bir hedef klasörü gerekli.");
  return Absolute(value);
}

// Once made absolute, the path must begin with drive letter, colon, backslash. D:\Stage passes. A
// path starting with two backslashes, or one shorter than three characters, is refused.
std::string NeedLocal(const std::string& value) {
  auto refuse = [] { throw ZevaError("Yerel geçici alan mutlak yerel disk yolu olmalı."); };
  if (IsBlank(value) || value.find_first_of("\r\n*?") != std::string::npos) refuse();
  std::string path = Absolute(value);
  if (path.rfind("\\\\", 0) == 0 || path.size() < 3 || path[1] != ':' || path[2] != '\\' ||
      !std::isalpha(static_cast<unsigned char>(path[0])))
    refuse();
  return path;
}

// Hours run 00 to 23 and minutes 00 to 59, two digits each. 02:00 and 23:59 pass; 7:30 and 24:00
// fail.
bool ValidTime(const std::string& time) {
  static const std::regex pattern("^([01][0-9]|2[0-3]):[0-5][0-9]$");
  return std::regex_match(time, pattern);
}

// Connects the schedule's share with its stored account for the life of a
// Run or Probe; without an account the task's own identity reaches the share.
class NasConnection {
 public:
  // With no credential file, or no account that OpenAccount can return, nothing is connected and
  // root_ stays empty.
  NasConnection(const ScheduleSettings& settings, Output& out) : out_(out) {
    if (!Env::Current().Files().Exists(CredentialFile(settings.id))) return;
    std::string root = NasShareRoot(settings.targetRoot);
    auto account = OpenAccount(settings.id, root);
    if (!account) return;
    try {
      Env::Current().Shares().Connect(root, account->UserName, account->Password);
    } catch (const ZevaError& e) {
      // The password is dropped before either refusal is thrown. Error 1219 gets its own message;
      // every other code is reported with its number.
      account->DropPassword();
      if (e.code() == winerr::kSessionCredentialConflict)
        throw ZevaError("NAS kullanıcı çakışması (1219). SYSTEM oturumunda aynı NAS için farklı bir kullanıcı "
                        "zaten bağlı; görev hesaplarını kontrol edin.");
      throw ZevaError("QNAP bağlantısı başarısız. Windows ağ hata kodu: " + std::to_string(e.code()) +
                      " (5=yetki yok, 53=ağ bulunamadı, 86=parola, 1326=kimlik).");
    }
    // Set only after Connect succeeds, so the destructor disconnects only a share this object
    // connected.
    account_ = std::move(account);
    root_ = root;
  }
  // A disconnect failure becomes two error lines on out_ and never escapes the destructor as an
  // exception.
  ~NasConnection() {
    if (root_.empty()) return;
    try {
      Env::Current().Shares().Disconnect(root_);
    } catch (const ZevaError& e) {
      out_.Error("NAS bağlantısı kapatma uyarısı, kod " + std::to_string(e.code()));
      out_.Error("NAS bağlantısı kapatılamadı.");
    }
  }
  // The account the backup child uses for the same share, or nothing.
  const std::optional<ShareCredentials>& account() const { return account_; }

 private:
  Output& out_;
  std::string root_;
  std::optional<ShareCredentials> account_;
};

struct Resolved {
  platform::VirtualMachine vm;
  std::string target;
  std::string id;
  std::string task;
};

// The decoded name must match exactly one VM; zero or several matches are refused. The id comes
// from ScheduleId with the VM's id and the absolute target, and the task name prefixes that id
// with HV-.
Resolved ResolveSchedule(const ScheduleArguments& args, ScheduleHost& host) {
  std::string name = DecodeArgument(args.vm);
  if (IsBlank(name)) throw ZevaError("VM adı boş olamaz.");
  auto found = host.hypervisor.FindByName(name);
  if (found.size() != 1) throw ZevaError("Tek VM seçilmeli.");
  Resolved r;
  r.vm = found.front();
  r.target = NeedTarget(DecodeArgument(args.target));
  r.id = ScheduleId(r.vm.id, r.target);
  r.task = "HV-" + r.id;
  return r;
}

// The part shared by the Run and probe tasks: this program in programFolder with -Action and -Id.
// The caller sets the trigger, the time limit and the description.
ScheduledTask TaskFor(const ScheduleHost& host, const std::string& name, const std::string& action,
                      const std::string& id) {
  ScheduledTask task;
  task.folder = kTaskFolder;
  task.name = name;
  task.program = Join(host.programFolder, kProgramName);
  task.arguments = {"-Action", action, "-Id", id};
  return task;
}

// Day.month.year and 24-hour time, zero-padded. The 32-byte buffer holds the 19 characters and the
// terminator.
std::string TurkishDateTime(Ticks local) {
  CivilTime t = ToCivil(local);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour,
                t.minute, t.second);
  return buffer;
}

// All validation comes first: the VM, the target, a local stage not nested with the target, and an
// HH:mm time. A refused input therefore leaves no account, settings or task behind.
void Create(const ScheduleArguments& args, ScheduleHost& host, Output& out) {
  Resolved r = ResolveSchedule(args, host);
  std::string stage = NeedLocal(DecodeArgument(args.stage));
  if (Nested(stage, r.target, false)) throw ZevaError("Hedef ve geçici klasör iç içe olamaz.");
  if (!ValidTime(args.time)) throw ZevaError("Saat HH:mm biçiminde olmalı.");
  // With -CredentialInput, two Base64 lines are read from standard input, user first, then
  // password. The user is trimmed and the password kept as decoded; the raw password line is wiped
  // right after decoding.
  if (args.credentialInput) {
    std::string root = NasShareRoot(r.target);
    std::string userLine, passwordLine;
    if (!platform::host::ReadInputLine(userLine) || !platform::host::ReadInputLine(passwordLine))
      throw ZevaError("NAS kullanıcı bilgileri alınamadı.");
    ShareCredentials account(Trim(DecodeArgument(userLine)), DecodeArgument(passwordLine));
    WipeSecret(passwordLine);
    if (IsBlank(account.UserName) || account.Password.empty())
      throw ZevaError("QNAP kullanıcı adı ve şifresi gerekli.");
    SaveAccount(r.id, root, account);
    LogLine(r.id, "QNAP hesabı bu makinede DPAPI ile korumalı kaydedildi; parolalar günlüğe yazılmaz.");
  }
  ScheduleSettings s;
  s.id = r.id;
  s.vmName = r.vm.name;
  s.vmId = r.vm.id;
  s.targetRoot = r.target;
  s.stageRoot = stage;
  s.frequency = args.frequency;
  s.weekday = args.weekday;
  s.time = args.time;
  s.keepCount = args.keepCount;
  s.savedUtc = IsoUtcSevenDigits(Env::Current().Time().UtcNow());
  WriteSettings(s);

  ScheduledTask task = TaskFor(host, r.task, "Run", r.id);
  // Only Weekly gives a weekly trigger; Daily, the default, gives a daily one.
  task.trigger = args.frequency == "Weekly" ? ScheduledTask::Trigger::kWeekly : ScheduledTask::Trigger::kDaily;
  task.weekday = args.weekday;
  task.time = args.time;
  task.description = "Zeva Bilgisayar Hyper-V otomatik yedekleme - " + r.vm.name;
  host.scheduler.Register(task);
  std::string when = args.frequency + " " + args.weekday + " " + args.time;
  LogLine(r.id, "ZAMANLAMA KAYDEDİLDİ: " + when + " VM=" + r.vm.name);
  out.Line("ZAMANLAMA KAYDEDİLDİ: \\ZevaBilgisayar\\" + r.task + " ; " + when);
  out.Line("Zamanlama olusturuldu. Sistem hesabi QNAP paylasimina erisemeyebilir; bu bir izin testi degildir. "
           "TEST ET ile yetkiyi ve yedegi dogrulayin.");
}

// Prints the stored settings, the task's state and last result, whether an account file exists,
// and the last twelve lines of the schedule's log.
void Status(const ScheduleArguments& args, ScheduleHost& host, Output& out) {
  Resolved r = ResolveSchedule(args, host);
  ScheduleSettings s = ReadSettings(r.id);
  auto info = host.scheduler.Query(kTaskFolder, r.task);
  out.Line("VM: " + s.vmName + " | Saat: " + s.time + " | " + s.frequency + " " + s.weekday);
  // A task that never ran reports the scheduler's "never" time.
  std::string lastRun = info.lastRunLocal ? TurkishDateTime(info.lastRunLocal) : "30.11.1999 00:00:00";
  out.Line("Durum: " + info.state + " | Son çalıştırma: " + lastRun + " | Son sonuç: " +
           std::to_string(info.lastResult));
  out.Line(std::string("QNAP kimlik bilgileri: ") +
           (Env::Current().Files().Exists(CredentialFile(r.id)) ? "Bu makinede şifreli kayıtlı"
                                                                : "Kayıt yok (SYSTEM hesabı kullanılır)"));
  out.Line("Yedek sınırı (uyarı): " + std::to_string(s.keepCount) + " | Otomatik yedek silme: KAPALI");
  std::string log = LogFile(r.id);
  if (Env::Current().Files().Exists(log)) {
    std::vector<std::string> lines;
    std::string text = FileOps::ReadText(log), line;
    // Splits on LF and strips a CR just before it, so CRLF and LF logs print alike. A final line
    // with no LF is still kept.
    for (char c : text) {
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) lines.push_back(line);
    // With 20 lines, printing starts at index 8; with 12 or fewer, it starts at 0.
    for (size_t i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i) out.Line(lines[i]);
  }
}

// Registers a separate HV-PROBE-<id> task, limited to 5 minutes, that runs this program with
// -Action Probe, and starts it at once. Probe writes its result to the log, where Status shows it.
void TestNas(const ScheduleArguments& args, ScheduleHost& host, Output& out) {
  Resolved r = ResolveSchedule(args, host);
  ReadSettings(r.id);
  ScheduledTask task = TaskFor(host, "HV-PROBE-" + r.id, "Probe", r.id);
  task.timeLimitMinutes = 5;
  task.description = "Zeva Hyper-V QNAP okuma/yazma testi";
  host.scheduler.Register(task);
  host.scheduler.Start(kTaskFolder, task.name);
  out.Line("NAS erişim testi SYSTEM hesabıyla başlatıldı. Birkaç saniye sonra Durumu Kontrol Et ile sonucu "
           "görüntüleyin.");
}

// Starts the registered Run task now, outside its trigger.
void StartTest(const ScheduleArguments& args, ScheduleHost& host, Output& out) {
  Resolved r = ResolveSchedule(args, host);
  ReadSettings(r.id);
  host.scheduler.Start(kTaskFolder, r.task);
  out.Line("Görev başlatma isteği gönderildi. Büyük VM aktarımı uzun sürebilir. Sonuç için Durumu Kontrol Et "
           "kullanın.");
}

void Remove(const ScheduleArguments& args, ScheduleHost& host, Output& out) {
  Resolved r = ResolveSchedule(args, host);
  ReadSettings(r.id);
  // A Run task in the Running state blocks removal. When the task does not exist, its state is not
  // queried.
  if (host.scheduler.Exists(kTaskFolder, r.task) && host.scheduler.Query(kTaskFolder, r.task).state == "Running")
    throw ZevaError("Zamanlanmış VM yedeklemesi sürüyor. Önce tamamlanmasını bekleyin.");
  // The main task is removed with no catch around it, whereas errors from removing the probe task
  // are swallowed.
  host.scheduler.Unregister(kTaskFolder, r.task);
  try {
    if (host.scheduler.Exists(kTaskFolder, "HV-PROBE-" + r.id))
      host.scheduler.Unregister(kTaskFolder, "HV-PROBE-" + r.id);
  } catch (const ZevaError&) {
  }
  auto& files = Env::Current().Files();
  // The credential file goes before the settings file. Backup folders on the target are left
  // untouched.
  if (files.Exists(CredentialFile(r.id))) files.Delete(CredentialFile(r.id));
  files.Delete(SettingsFile(r.id));
  out.Line("Zamanlama kaldırıldı. QNAP üzerindeki yedek dosyaları silinmedi.");
}

// The target counts as reachable only if Stat reports an existing directory. Any ZevaError from
// Stat counts as unreachable.
bool TargetReachable(const std::string& target) {
  try {
    auto info = Env::Current().Files().Stat(target);
    return info.exists && info.isDirectory;
  } catch (const ZevaError&) {
    return false;
  }
}

void Probe(const ScheduleArguments& args, ScheduleHost& host, Output& out) {
  ScheduleSettings s = ReadSettings(args.id);
  // The connection lives until Probe returns, so the share stays connected through the write, the
  // read-back and the delete.
  NasConnection connection(s, out);
  if (!TargetReachable(s.targetRoot))
    throw ZevaError("NAS hedef klasörüne erişilemedi; paylaşım/alt klasör ve izinleri kontrol edin.");
  auto& files = Env::Current().Files();
  // A new GUID in the name gives each probe run its own file name on the target.
  std::string probe = Join(s.targetRoot, ".zeva-write-probe-" + NewGuid() + ".tmp");
  const std::string text = "\xEF\xBB\xBFZeva NAS write permission test";
  // Keeps the first failure, whether from writing, reading back or deleting. The delete is always
  // attempted, and the failure is rethrown only afterwards, so a failed check still removes its
  // file.
  std::exception_ptr failure;
  try {
    auto file = files.CreateNew(probe);
    file->Write(text);
    file->Flush();
    file->Close();
    if (files.ReadAll(probe) != text) throw ZevaError("NAS test dosyası okuma doğrulaması başarısız.");
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    if (files.Exists(probe)) files.Delete(probe);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  // Logged only when the write, the exact read-back and the delete have all succeeded.
  LogLine(s.id, "NAS ERİŞİM TESTİ BAŞARILI: okuma/yazma/silme izinleri doğrulandı.");
}

// Counts this VM's backups directly under the target. A backup is a non-link folder whose name
// starts, ignoring case, with zevahyperv_, eight digits, t, six digits and z_, and whose manifest
// matches on format, on status Complete and on VM id. An unreadable manifest is logged and not
// counted.
int CountBackups(const ScheduleSettings& s) {
  static const std::regex name("^zevahyperv_[0-9]{8}t[0-9]{6}z_", std::regex::icase);
  auto& files = Env::Current().Files();
  int count = 0;
  for (const auto& entry : files.List(s.targetRoot)) {
    if (!entry.info.isDirectory || entry.info.isLink || !std::regex_search(entry.name, name)) continue;
    std::string manifest = Join(Join(s.targetRoot, entry.name), kManifestName);
    if (!files.Exists(manifest)) continue;
    try {
      auto m = ReadManifestSummary(manifest);
      if (EqualsIgnoreCase(m.format, kManifestFormat) && EqualsIgnoreCase(m.status, "Complete") &&
          EqualsIgnoreCase(m.vmId, s.vmId))
        ++count;
    } catch (const std::exception&) {
      LogLine(s.id, "MANİFEST UYARISI: " + entry.name);
    }
  }
  return count;
}

// The share is connected first, so the target check runs with the stored account. The worker file,
// the stage and the target are all checked before the log records that the backup started.
void Run(const ScheduleArguments& args, ScheduleHost& host, Output& out) {
  ScheduleSettings s = ReadSettings(args.id);
  NasConnection connection(s, out);
  std::string worker = Join(host.programFolder, kWorkerName);
  if (!Env::Current().Files().Exists(worker)) throw ZevaError("Hyper-V yedekleme modülü bulunamadı.");
  // A stage folder that does not exist yet must still be an absolute local path; NeedLocal throws
  // otherwise.
  if (!Env::Current().Files().Exists(s.stageRoot)) NeedLocal(s.stageRoot);
  if (!TargetReachable(s.targetRoot))
    throw ZevaError("Hedef paylaşım SYSTEM hesabından erişilemiyor. QNAP üzerinde servis/host hesabı izinlerini "
                    "kontrol edin; guest erişimi açmayın.");
  LogLine(s.id, "YEDEKLEME BAŞLADI: VM=" + s.vmName);
  std::vector<std::string> arguments = {"-Action",    "Backup", "-VmB64", Base64::Encode(s.vmName),
                                        "-TargetB64", Base64::Encode(s.targetRoot), "-StageB64",
                                        Base64::Encode(s.stageRoot)};
  // The share connection belongs to this process: the worker gets the same
  // account over its standard input, never on its command line.
  std::string input;
  if (connection.account()) {
    arguments.push_back("-ShareCredentialInput");
    input = Base64::Encode(connection.account()->UserName) + "\n" + Base64::Encode(connection.account()->Password) + "\n";
  }
  // The child's output lines are copied into the schedule's log. The input, which holds the
  // password when an account exists, is wiped once the child returns.
  auto result = platform::host::RunChild(worker, arguments, input);
  WipeSecret(input);
  for (const auto& line : result.lines) LogLine(s.id, line);
  // A nonzero exit throws, so the success line and the capacity check follow only a successful
  // backup; RunSchedule logs the failure.
  if (result.exitCode != 0) throw ZevaError("VM yedeklemesi başarısız; kod=" + std::to_string(result.exitCode));
  LogLine(s.id, "YEDEKLEME BAŞARILI: VM=" + s.vmName);
  // This is a warning only. With keepCount 7 and 9 complete backups found, the log notes it and
  // nothing is deleted.
  int count = CountBackups(s);
  if (count > s.keepCount)
    LogLine(s.id, "KAPASİTE UYARISI: " + std::to_string(count) + " yedek bulundu, hedef sınır " +
                      std::to_string(s.keepCount) + ". Pilot sürüm eski yedekleri otomatik silmez.");
}

// Matches ignoring case and returns the allowed spelling, so weekly becomes Weekly. Otherwise the
// refusal lists the allowed values, separated by commas.
std::string OneOf(const std::string& value, const char* parameter, std::initializer_list<const char*> allowed) {
  for (const char* a : allowed)
    if (EqualsIgnoreCase(value, a)) return a;
  std::string set;
  for (const char* a : allowed) set += (set.empty() ? "" : ", ") + std::string(a);
  throw ZevaError(std::string("'") + parameter + "' parametresindeki bağımsız değişken doğrulanamıyor: \"" + value +
                  "\" değeri " + set + " kümesine ait değil.");
}

}  // namespace

// Names are matched in lower case. -CredentialInput is a switch; every other name takes the next
// argument, and a repeated name keeps its last value. An unknown name, or a name with no value
// after it, is refused.
ScheduleArguments ParseScheduleArguments(int argc, const char* const* argv) {
  ScheduleArguments a;
  std::string keep = "7";
  std::map<std::string, std::string*> values = {
      {"-action", &a.action},       {"-vmb64", &a.vm},           {"-targetb64", &a.target},
      {"-stageb64", &a.stage},      {"-frequency", &a.frequency}, {"-weekday", &a.weekday},
      {"-time", &a.time},           {"-keepcount", &keep},        {"-id", &a.id}};
  for (int i = 1; i < argc; ++i) {
    std::string name = Lowercase(argv[i]);
    if (name == "-credentialinput") {
      a.credentialInput = true;
      continue;
    }
    auto it = values.find(name);
    if (it == values.end())
      throw ZevaError("Parametre adıyla eşleşen bir parametre bulunamadı: " + std::string(argv[i]));
    if (i + 1 >= argc) throw ZevaError("Parametre için bir bağımsız değişken eksik: " + std::string(argv[i]));
    *it->second = argv[++i];
  }
  // Action has no default, so a command line without -Action is refused here.
  a.action = OneOf(a.action, "Action", {"Create", "Status", "Remove", "StartTest", "TestNas", "Probe", "Run"});
  a.frequency = OneOf(a.frequency, "Frequency", {"Daily", "Weekly"});
  a.weekday = OneOf(a.weekday, "Weekday",
                    {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"});
  // KeepCount is checked after the loop, from the default 7 or the given text. Values such as 1,
  // 31 or a non-number are refused.
  auto n = ParseInt32(keep);
  if (!n || *n < 2 || *n > 30)
    throw ZevaError("'KeepCount' parametresindeki bağımsız değişken doğrulanamıyor: " + keep +
                    " değeri 2 ile 30 aralığında değil.");
  a.keepCount = *n;
  return a;
}

int RunSchedule(const ScheduleArguments& args, ScheduleHost& host, Output& out) {
  // Run and Probe identify their schedule by -Id alone and log their failures to it. The other
  // actions work from the VM and target arguments.
  bool unattended = args.action == "Run" || args.action == "Probe";
  try {
    if (!platform::host::IsSystemAccount() && !platform::host::IsAdministrator())
      throw ZevaError("Windows yönetici yetkisi gerekli.");
    if (unattended) {
      if (!IsScheduleId(args.id)) throw ZevaError("Geçersiz plan ID.");
      try {
        if (args.action == "Run") {
          Run(args, host, out);
        } else {
          Probe(args, host, out);
        }
      } catch (const std::exception& e) {
        // The failure goes into the schedule's log and is then rethrown. The outer catch prints it
        // and returns 1.
        LogLine(args.id, std::string("HATA: ") + e.what());
        throw;
      }
      return 0;
    }
    // After parsing, TestNas is the only action that can reach the final else.
    if (args.action == "Create") Create(args, host, out);
    else if (args.action == "Status") Status(args, host, out);
    else if (args.action == "Remove") Remove(args, host, out);
    else if (args.action == "StartTest") StartTest(args, host, out);
    else TestNas(args, host, out);
    return 0;
  } catch (const std::exception& e) {
    out.Error(std::string("HYPER-V ZAMANLAMA HATASI: ") + e.what());
    return 1;
  }
}

}  // namespace zeva::hyperv
