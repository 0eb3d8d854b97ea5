/*
 * Shows message boxes through QMessageBox, or, while the test seam is on, records each as
 * "title|text" in a file-level list and answers questions from a queue; that list and queue are
 * shared by all callers in the process.
 */
#include "AdminAccess/qt/MessageBox.h"

#include <QList>

namespace zeva::gui {
namespace {

bool testing = false;
QList<bool> answers;
QStringList shown;

QMessageBox::Icon ToQt(MessageBox::Icon icon) {
  switch (icon) {
    case MessageBox::Icon::kInformation: return QMessageBox::Information;
    case MessageBox::Icon::kWarning: return QMessageBox::Warning;
    case MessageBox::Icon::kError: return QMessageBox::Critical;
    case MessageBox::Icon::kQuestion: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void MessageBox::Show(QWidget* owner, Icon icon, const QString& title, const QString& text) {
  if (testing) {
    shown << title + "|" + text;
    return;
  }
  QMessageBox box(ToQt(icon), title, text, QMessageBox::Ok, owner);
  box.exec();
}

bool MessageBox::AskYesNo(QWidget* owner, const QString& title, const QString& text) {
  if (testing) {
    shown << title + "|" + text;
    // Answers are taken in queue order, and an empty queue answers No; e.g. one queued Yes makes
    // the first question true and the second false.
    return !answers.isEmpty() && answers.takeFirst();
  }
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner);
  return box.exec() == QMessageBox::Yes;
}

void MessageBox::SetTesting(bool on) {
  testing = on;
  answers.clear();
  shown.clear();
}

void MessageBox::SetNextAnswer(bool yes) { answers << yes; }

QStringList MessageBox::Shown() { return shown; }

void MessageBox::ClearShown() { shown.clear(); }

}  // namespace zeva::gui
