#pragma once

// The tray agent: the notification icon with its menu, the 10-second refresh
// of the texts from the public snapshot, and the password entries. It has
// no window of its own and lives until "Tamamen Çık (yalnızca simge)".

#include <QObject>
#include <QString>

#include "Platform/Desktop.h"
#include "TrayAgent/TrayTexts.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace zeva::gui {

class TrayAgentApp : public QObject {
  Q_OBJECT
 public:
  explicit TrayAgentApp(platform::Desktop& desktop);
  ~TrayAgentApp() override;

  QSystemTrayIcon* Icon() const { return icon_; }
  QMenu* Menu() const { return menu_; }
  QAction* StatusItem() const { return statusItem_; }
  QAction* Entry(const QString& text) const;
  const TrayAgent::StatusTexts& Texts() const { return texts_; }

  void UpdateStatus();
  // "Programı Aç": the failure box, if any, comes when the start has ended.
  void OpenProgram();

 signals:
  void Ended();
  void OpenFinished();

 private:
  void ShowAfterLogin(bool refresh, bool history);
  void End();

  platform::Desktop& desktop_;
  QSystemTrayIcon* icon_;
  QMenu* menu_;
  QAction* statusItem_;
  QTimer* refreshTimer_;
  TrayAgent::StatusTexts texts_;
};

}  // namespace zeva::gui
