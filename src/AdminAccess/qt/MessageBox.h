#pragma once

// Message boxes of the product's windows behind one seam: tests queue the
// answers (and read what was shown) instead of clicking real boxes.

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace zeva::gui {

class MessageBox {
 public:
  enum class Icon { kInformation, kWarning, kError, kQuestion };

  // An OK box; returns when it is closed.
  static void Show(QWidget* owner, Icon icon, const QString& title, const QString& text);
  // Yes and No; true for Yes.
  static bool AskYesNo(QWidget* owner, const QString& title, const QString& text);

  // Tests: while the seam is on, no box appears; each box is recorded as
  // "<title>|<text>" and questions take the queued answers (No when none).
  static void SetTesting(bool testing);
  static void SetNextAnswer(bool yes);
  static QStringList Shown();
  static void ClearShown();
};

}  // namespace zeva::gui
