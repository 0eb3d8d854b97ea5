#pragma once

// What the management window's buttons, menu entries and signals do, apart
// from any widget. Every command except the refresh passes the password gate
// first and only then looks at the selection. The window supplies the
// dialogs through MainFormUi; tests supply a recording fake.

#include <optional>
#include <string>

#include "Models/Models.h"
#include "Platform/Desktop.h"

namespace zeva::MainForm {

inline constexpr const char* kAppTitle = "Zeva Bilgisayar Yedekleme";

class MainFormUi {
 public:
  virtual ~MainFormUi() = default;
  // AdminAccess::RequireLogin with the window as owner.
  virtual bool RequireLogin() = 0;
  // Message boxes: information, warning, error (title kAppTitle), Yes/No question.
  virtual void ShowInfo(const std::string& title, const std::string& text) = 0;
  virtual void ShowWarning(const std::string& title, const std::string& text) = 0;
  virtual void ShowError(const std::string& text) = 0;
  virtual bool AskYesNo(const std::string& title, const std::string& text) = 0;
  // The job editor, modal: the new or changed job after OK; nothing on Cancel.
  virtual std::optional<BackupJob> EditJob(const BackupJob* job) = 0;
  // Runs the job on a worker thread (RunLocally) and reports it with
  // LocalRunReport when it ends; returns at once.
  virtual void StartLocalRun(const BackupJob& job) = 0;
  // The Hyper-V window, modal.
  virtual void ShowHyperV() = 0;
  virtual void RefreshList() = 0;
  // Shows, restores, activates and raises the window.
  virtual void BringForward() = 0;
};

class Commands {
 public:
  // `webAddress` is the maker's address without scheme; it opens over HTTPS.
  Commands(MainFormUi& ui, platform::Desktop& desktop, std::string webAddress);

  // `selected` is the job of the selected row in the list of the last
  // refresh, or null.
  void Add();
  void Edit(const BackupJob* selected);
  void Delete(const BackupJob* selected);
  void RunNow(const BackupJob* selected);
  void OpenLogs();
  void OpenHyperV();
  void OpenWebsite();
  // Tray "Programı Aç", a double-click on the own icon, the show signal: the
  // gate, then the window comes forward and refreshes.
  void ShowWindow();
  // Own icon: "Son Yedekleme Durumunu Göster" (`details` is asked after the
  // refresh) and "Son 10 İşlem Kaydı".
  template <typename DetailsFn>
  void ShowLastBackup(DetailsFn details) {
    if (!ui_.RequireLogin()) return;
    ui_.RefreshList();
    ui_.ShowInfo("Zeva Bilgisayar Yedekleme - Son Yedekleme", details());
  }
  void ShowHistory();
  // Own icon: "Tamamen Çık": true when the window may end the process.
  bool ConfirmExit();

 private:
  template <typename Action>
  void Guarded(Action action);

  MainFormUi& ui_;
  platform::Desktop& desktop_;
  std::string webAddress_;
};

// The run of "Şimdi Yedekle" without the service: the engine in this process,
// never cancelled from inside. Errors reach the caller.
BackupResult RunLocally(const BackupJob& job);
// "Kopyalanan: n", "Atlanan: n", "Hatalı: n" on three lines.
std::string LocalRunReport(const BackupResult& result);
inline constexpr const char* kLocalRunTitle = "Yedekleme Tamamlandı";

}  // namespace zeva::MainForm
