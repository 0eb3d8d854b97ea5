/*
 * Turns the schedule window's field values into decisions and text with no widgets involved:
 * initial values, the checks and confirmations before a run, the schedule program's argument list
 * and standard-input account text, and the status lines for the output box. The window calls
 * MissingTarget, ConfirmationOf, HalfAccount and SendsAccount before Arguments and AccountInput.
 * The runner uses ErrorLine, ResultLine and StartFailedLines.
 */
#include "HyperVScheduleForm/ScheduleFormLogic.h"

#include <cstdio>

#include "Common/Base64.h"
#include "Common/Text.h"
#include "HyperVBackup/HyperVPaths.h"
#include "HyperVBackup/HyperVText.h"

namespace zeva::hyperv::scheduleform {
namespace {

const char* kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

}  // namespace

Fields InitialFields(const std::string& vm, const std::string& target, const std::string& stage) {
  Fields f;
  f.vm = vm;
  f.target = target;
  f.stage = IsBlank(stage) ? "D:\\ZevaHyperV_Gecici" : stage;
  return f;
}

// Values outside the five enumerators fall back to "Status".
const char* ActionName(Action action) {
  switch (action) {
    case Action::kCreate: return "Create";
    case Action::kStatus: return "Status";
    case Action::kTestNas: return "TestNas";
    case Action::kStartTest: return "StartTest";
    case Action::kRemove: return "Remove";
  }
  return "Status";
}

const char* ButtonCaption(Action action) {
  switch (action) {
    case Action::kCreate: return "Zamanlamayı Kaydet";
    case Action::kStatus: return "Durumu Kontrol Et";
    case Action::kTestNas: return "NAS Erişimini Test Et";
    case Action::kStartTest: return "Şimdi Test Et";
    case Action::kRemove: return "Zamanlamayı Kaldır";
  }
  return "";
}

std::optional<Confirmation> ConfirmationOf(Action action) {
  if (action == Action::kStartTest)
    return Confirmation{"Zamanlanmış görevi şimdi SYSTEM hesabıyla başlatmak istiyor musunuz? Tam VM export'u disk "
                        "alanı ve süre gerektirir.",
                        "Hyper-V test"};
  if (action == Action::kRemove)
    return Confirmation{"Bu VM ve hedef için zamanlamayı kaldırmak istiyor musunuz? QNAP yedekleri silinmez.",
                        "Zamanlamayı kaldır"};
  return std::nullopt;
}

std::optional<std::string> MissingTarget(const Fields& f) {
  if (IsBlank(f.vm) || IsBlank(f.target)) return std::string("VM adı ve QNAP hedefi boş bırakılamaz.");
  return std::nullopt;
}

// Exactly one filled account field refuses a save. The user counts as blank after whitespace, the
// password only when empty, so user "  " with password "x" is refused, while both empty passes.
std::optional<std::string> HalfAccount(Action action, const Fields& f) {
  if (action == Action::kCreate && (IsBlank(f.user) != f.password.empty()))
    return std::string("QNAP kullanıcı adı ve şifresini birlikte girin.");
  return std::nullopt;
}

bool SendsAccount(Action action, const Fields& f) {
  return action == Action::kCreate && !IsBlank(f.user) && !f.password.empty();
}

std::string ProgramPath(const std::string& programFolder) { return Join(programFolder, "ZevaHyperVSchedule"); }
std::string ProgramMissing(const std::string& path) { return "Zamanlama modülü bulunamadı: " + path; }

// Time is zero-padded, so hour 2 and minute 5 give "02:05". Frequency index 1 is Weekly and any
// other index is Daily; a weekday index outside 0..6 falls back to 5, "Saturday". Text fields are
// trimmed and Base64-encoded. -CredentialInput is only a flag; the account itself travels on
// standard input via AccountInput.
std::vector<std::string> Arguments(Action action, const Fields& f, bool sendsAccount) {
  char time[8];
  std::snprintf(time, sizeof time, "%02d:%02d", f.hour, f.minute);
  // An empty staging field travels as one encoded space, as the manager sends it.
  auto encode = [](const std::string& value) {
    std::string t = Trim(value);
    return Base64::Encode(t.empty() ? " " : t);
  };
  std::vector<std::string> args = {"-Action",   ActionName(action),
                                   "-VmB64",    encode(f.vm),
                                   "-TargetB64", encode(f.target),
                                   "-StageB64", encode(f.stage),
                                   "-Frequency", f.frequencyIndex == 1 ? "Weekly" : "Daily",
                                   "-Weekday",  kDays[f.weekdayIndex >= 0 && f.weekdayIndex < 7 ? f.weekdayIndex : 5],
                                   "-Time",     time,
                                   "-KeepCount", std::to_string(f.keepCount)};
  if (sendsAccount) args.push_back("-CredentialInput");
  return args;
}

// Two newline-terminated Base64 lines, user first. The user is trimmed, but the password is sent
// exactly as typed.
std::string AccountInput(const Fields& f) {
  return Base64::Encode(Trim(f.user)) + "\n" + Base64::Encode(f.password) + "\n";
}

std::string StartedLine(Action action) { return std::string("Başlatılıyor: ") + ActionName(action); }
std::string ErrorLine(const std::string& line) { return "HATA: " + line; }
std::string ResultLine(int exitCode) {
  return exitCode == 0 ? "İşlem tamamlandı." : "BAŞARISIZ, hata kodu " + std::to_string(exitCode);
}
// A failed start ends with ResultLine(-1), the same result line ScriptRunner gives a process that
// did not exit normally.
std::vector<std::string> StartFailedLines(const std::string& message) {
  return {"İşlem başlatılamadı: " + message, ResultLine(-1)};
}

}  // namespace zeva::hyperv::scheduleform
