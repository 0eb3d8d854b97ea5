/*
 * Turns the manager window's choices into plain values: each action's worker name and button
 * caption, the field check that can stop an action, whether it needs a confirmation or the
 * password, the worker's path and Base64 argument list, and the lines written around a run. None
 * of these functions keeps state, so the window may call them in any order. WorkerArguments uses
 * ActionName for the worker's -Action value, and StartFailedLines reuses ResultLine.
 */
#include "HyperVManager/ManagerLogic.h"

#include "Common/Base64.h"
#include "Common/Text.h"
#include "HyperVBackup/HyperVPaths.h"
#include "HyperVBackup/HyperVText.h"

namespace zeva::hyperv::manager {

const char* ActionName(Action action) {
  switch (action) {
    case Action::kList: return "List";
    case Action::kBackup: return "Backup";
    case Action::kVerify: return "Verify";
    case Action::kRestore: return "Restore";
  }
  // Reached only by a value outside the four enumerators, which is then named as List.
  return "List";
}

const char* ButtonCaption(Action action) {
  switch (action) {
    case Action::kList: return "VM'leri Listele";
    case Action::kBackup: return "Canlı VM Yedekle";
    case Action::kVerify: return "SHA-256 Doğrula";
    case Action::kRestore: return "Yeni VM Olarak Kurtar";
  }
  return "";
}

// Backup needs both the VM and the target. Verify and Restore need only the backup folder. List
// needs nothing.
std::optional<std::string> MissingField(Action action, const Fields& f) {
  if (action == Action::kBackup && (IsBlank(f.vm) || IsBlank(f.target)))
    return std::string("VM adı ve QNAP hedef klasörü gerekli.");
  if ((action == Action::kVerify || action == Action::kRestore) && IsBlank(f.backup))
    return std::string("Yedek klasörünü belirtin.");
  return std::nullopt;
}

bool NeedsConfirmation(Action action) { return action == Action::kRestore; }
bool NeedsPassword(Action action) { return action != Action::kList; }

std::string WorkerPath(const std::string& programFolder) { return Join(programFolder, "ZevaHyperV"); }
std::string WorkerMissing(const std::string& workerPath) { return "Hyper-V modülü bulunamadı: " + workerPath; }

std::vector<std::string> WorkerArguments(Action action, const Fields& f) {
  // A blank value becomes one space before encoding, so the worker always gets twelve arguments,
  // six name-value pairs in a fixed order, none of them empty.
  auto encode = [](const std::string& value) { return Base64::Encode(IsBlank(value) ? " " : value); };
  return {"-Action",    ActionName(action), "-VmB64",     encode(f.vm),     "-TargetB64",  encode(f.target),
          "-StageB64",  encode(f.stage),    "-BackupB64", encode(f.backup), "-RestoreB64", encode(f.restore)};
}

std::string StartedLine(Action action) { return std::string("Başlatıldı: ") + ActionName(action); }
std::string ErrorLine(const std::string& line) { return "HATA: " + line; }

// Exit code 0 gives the success line; any other code, such as 3, gives the failure line ending in
// (kod=3).
std::string ResultLine(int exitCode) {
  return exitCode == 0 ? "İşlem başarıyla tamamlandı." : "İşlem BAŞARISIZ (kod=" + std::to_string(exitCode) + ").";
}

// The failure line carries -1 because a program that did not start has no exit code.
std::vector<std::string> StartFailedLines(const std::string& message) {
  return {"Başlatılamadı: " + message, ResultLine(-1)};
}


}  // namespace zeva::hyperv::manager
