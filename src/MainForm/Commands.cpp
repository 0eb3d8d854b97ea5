/*
 * Turns each management-window command into store and service actions, talking to the window only
 * through MainFormUi. Every command except the refresh asks RequireLogin first. Commands that
 * change the job list share one pattern: reload the store, change the fresh copy, save it, then
 * refresh the window. RunNow either queues the job for the service or, with consent, hands it to
 * the window for a local run. Guarded turns any exception into an error box. OpenWebsite and
 * ShowHistory catch their own errors and show a prefixed warning instead.
 */
#include "MainForm/Commands.h"

#include <algorithm>

#include "BackupEngine/BackupEngine.h"
#include "BackupService/BackupWindowsService.h"
#include "BackupService/RunNowRequests.h"
#include "Models/Paths.h"
#include "Models/Storage.h"
#include "NetworkCredentials/NetworkCredentialStore.h"
#include "TrayPublicStatus/TrayPublicStatus.h"

namespace zeva::MainForm {
namespace {

constexpr const char* kSelectJob = "Bir görev seçin.";

}  // namespace

Commands::Commands(MainFormUi& ui, platform::Desktop& desktop, std::string webAddress)
    : ui_(ui), desktop_(desktop), webAddress_(std::move(webAddress)) {}

// The gate comes first; errors of the command end in an error box.
template <typename Action>
void Commands::Guarded(Action action) {
  // A refused login ends the command before any selection hint, dialog or store access.
  if (!ui_.RequireLogin()) return;
  try {
    // The action runs inside the try, so an error from the stores, the editor or the service query
    // ends in one error box.
    action();
  } catch (const std::exception& error) {
    ui_.ShowError(error.what());
  }
}

void Commands::Add() {
  Guarded([&] {
    std::optional<BackupJob> job = ui_.EditJob(nullptr);
    if (!job) return;
    // Read again right before saving: keeps what another process changed
    // while the editor was open.
    JobList jobs = Storage::LoadJobs();
    jobs.Items.push_back(*job);
    Storage::SaveJobs(jobs);
    ui_.RefreshList();
  });
}

void Commands::Edit(const BackupJob* selected) {
  Guarded([&] {
    // Returning the void call ends the lambda right after the hint; the gate has already passed.
    if (selected == nullptr) return ui_.ShowInfo(kAppTitle, kSelectJob);
    std::optional<BackupJob> edited = ui_.EditJob(selected);
    if (!edited) return;
    JobList jobs = Storage::LoadJobs();
    // The match is by Id against the freshly loaded list, not by the pointer. `selected` points
    // into the window's last-refresh copy, which the store no longer mirrors.
    auto it = std::find_if(jobs.Items.begin(), jobs.Items.end(),
                           [&](const BackupJob& job) { return job.Id == edited->Id; });
    // Another process deleted the job while the editor was open; nothing is saved.
    if (it == jobs.Items.end()) throw ZevaError("Görev artık mevcut değil.");
    *it = *edited;
    Storage::SaveJobs(jobs);
    ui_.RefreshList();
  });
}

void Commands::Delete(const BackupJob* selected) {
  Guarded([&] {
    if (selected == nullptr) return ui_.ShowInfo(kAppTitle, kSelectJob);
    // The id is copied before the modal question. The window keeps refreshing while a dialog is
    // open, and a refresh may replace the list that `selected` points into.
    const std::string id = selected->Id;
    if (!ui_.AskYesNo("Görevi Sil", "'" + selected->Name.value_or("") +
                                        "' görevini silmek istiyor musunuz?\n"
                                        "Yedeklenmiş dosyalar silinmez.")) {
      return;
    }
    JobList jobs = Storage::LoadJobs();
    // This removes every entry with that id. If none is left, the unchanged list is still saved.
    std::erase_if(jobs.Items, [&](const BackupJob& job) { return job.Id == id; });
    Storage::SaveJobs(jobs);
    // The job's stored network credential goes with it, keyed by the same id, after the list is
    // saved.
    NetworkCredentialStore::Remove(id);
    ui_.RefreshList();
  });
}

void Commands::RunNow(const BackupJob* selected) {
  Guarded([&] {
    if (selected == nullptr) return ui_.ShowInfo(kAppTitle, kSelectJob);
    // A copy for the same reason as in Delete: the validation, the dialogs and the local run must
    // not depend on the window's list.
    const BackupJob job = *selected;
    BackupEngine::Validate(&job);
    // Only Running counts; a query that fails reports "not installed".
    if (platform::Env::Current().Services().Query(BackupService::kServiceName) ==
        platform::ServiceState::kRunning) {
      Paths::Ensure();
      RunNowRequests::Write(job.Id);
      ui_.ShowInfo("İşlem Sıraya Alındı",
                   "Görev Windows hizmeti kuyruğuna eklendi. İşlem kayıtlarından takip "
                   "edebilirsiniz.");
      return;
    }
    if (ui_.AskYesNo("Manuel Yedekleme",
                     "Windows hizmeti çalışmıyor. Görev bu yönetim penceresinin yetkileriyle "
                     "çalıştırılsın mı?")) {
      // A refused question does nothing; nothing is queued and nothing runs.
      ui_.StartLocalRun(job);
    }
  });
}

void Commands::OpenLogs() {
  Guarded([&] {
    Paths::Ensure();
    desktop_.OpenFolder(Paths::LogDir());
  });
}

void Commands::OpenHyperV() {
  Guarded([&] { ui_.ShowHyperV(); });
}

void Commands::OpenWebsite() {
  // This is not Guarded: a failure to open the browser is a warning with its own prefix, not an
  // error box.
  if (!ui_.RequireLogin()) return;
  try {
    desktop_.OpenWebAddress("https://" + webAddress_);
  } catch (const std::exception& error) {
    ui_.ShowWarning(kAppTitle, std::string("Web sitesi açılamadı: ") + error.what());
  }
}

void Commands::ShowWindow() {
  if (!ui_.RequireLogin()) return;
  ui_.BringForward();
  ui_.RefreshList();
}

void Commands::ShowHistory() {
  if (!ui_.RequireLogin()) return;
  std::string text;
  try {
    // Reading and formatting share one try, so the info box appears only when both succeed.
    text = TrayPublicStatus::HistoryDetails(TrayPublicStatus::Read());
  } catch (const std::exception& error) {
    ui_.ShowWarning(kAppTitle, std::string("Durum özeti okunamadı: ") + error.what());
    return;
  }
  ui_.ShowInfo("Zeva Bilgisayar Yedekleme - Son 10 İşlem", text);
}

// Leaving the program needs only the gate; the window does the rest.
bool Commands::ConfirmExit() { return ui_.RequireLogin(); }

BackupResult RunLocally(const BackupJob& job) {
  // The cancel callback always answers false, so a local run goes to its end.
  return BackupEngine::Run(job, [] { return false; });
}

std::string LocalRunReport(const BackupResult& result) {
  return "Kopyalanan: " + std::to_string(result.Copied) + "\nAtlanan: " +
         std::to_string(result.Skipped) + "\nHatalı: " + std::to_string(result.Errors);
}

}  // namespace zeva::MainForm
