#include "bootstrap/qt/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleFactory>
#include <cstdio>

namespace zeva::setup {
namespace {

// A text holding a NUL character cannot reach the box: the box shows an
// empty message under the caption.
QString BoxText(const std::string& text) {
  if (text.find('\0') != std::string::npos) return QString();
  return QString::fromStdString(text);
}

}  // namespace

void ShowErrorBox(const std::string& caption, const std::string& text, bool hasDisplay) {
  if (!hasDisplay) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return;
  }
  // The toolkit is started only for the box, when one is needed.
  static int argc = 1;
  static char name[] = "Setup";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QMessageBox box(QMessageBox::Critical, BoxText(caption), BoxText(text), QMessageBox::Ok);
  box.button(QMessageBox::Ok)->setText(QStringLiteral("Tamam"));
  box.exec();
}

}  // namespace zeva::setup
