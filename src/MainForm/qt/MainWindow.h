#pragma once

// The management window: header, command bar, job list, footer, the own
// tray icon when no tray agent runs, the 2-second refresh and the 500 ms
// poll of the show-window signal. What the commands do is MainForm::Commands;
// this class is the widgets and the dialogs it asks for.

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <memory>

#include "MainForm/Commands.h"
#include "MainForm/JobRows.h"
#include "Platform/Platform.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class QTimer;

namespace zeva::gui {

class MainWindow : public QMainWindow, private MainForm::MainFormUi {
  Q_OBJECT
 public:
  MainWindow(bool useExternalTray, platform::Desktop& desktop, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The list of the last refresh and the footer, for tests and screenshots.
  QTableWidget* Grid() const { return grid_; }
  QLabel* StatusLabel() const { return status_; }
  QPushButton* Button(const QString& caption) const;
  QSystemTrayIcon* OwnIcon() const { return icon_; }
  QMenu* OwnMenu() const { return menu_; }
  QAction* MenuLastBackup() const { return lastBackupLine_; }
  QAction* MenuService() const { return serviceLine_; }
  // One refresh, as the timer does it.
  void RefreshNow();
  // The show-window poll, as its timer does it.
  void PollShowSignal();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // MainFormUi
  bool RequireLogin() override;
  void ShowInfo(const std::string& title, const std::string& text) override;
  void ShowWarning(const std::string& title, const std::string& text) override;
  void ShowError(const std::string& text) override;
  bool AskYesNo(const std::string& title, const std::string& text) override;
  std::optional<BackupJob> EditJob(const BackupJob* job) override;
  void StartLocalRun(const BackupJob& job) override;
  void ShowHyperV() override;
  void RefreshList() override { RefreshNow(); }
  void BringForward() override;

  QWidget* BuildHeader(const std::string& programFolder);
  QWidget* BuildCommandBar();
  QWidget* BuildFooter();
  void BuildGrid();
  void BuildOwnIcon();
  void FitColumns();
  const BackupJob* SelectedJob() const;
  void Exit();

  platform::Desktop& desktop_;
  MainForm::Commands commands_;
  bool externalTray_;
  bool exiting_ = false;
  bool hintShown_ = false;
  bool refreshStarted_ = false;
  JobList jobs_;
  std::string lastBackupDetails_ = MainForm::kNoLastBackup;

  QTableWidget* grid_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* refreshTimer_ = nullptr;
  QTimer* pollTimer_ = nullptr;
  std::unique_ptr<platform::EventListener> listener_;
  QSystemTrayIcon* icon_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* lastBackupLine_ = nullptr;
  QAction* serviceLine_ = nullptr;
};

}  // namespace zeva::gui
