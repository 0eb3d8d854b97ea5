/*
 * Loads the product's icon from a PNG in the program folder, reading the file into memory first,
 * and falls back to the style's desktop icon when no image loads.
 */
#include "AdminAccess/qt/ProductIcon.h"

#include <QApplication>
#include <QFile>
#include <QStyle>

namespace zeva::gui {

QPixmap ReadImage(const std::string& path) {
  QFile file(QString::fromStdString(path));
  QPixmap pixmap;
  if (file.open(QIODevice::ReadOnly)) pixmap.loadFromData(file.readAll());
  return pixmap;
}

QIcon ProductIcon(const std::string& programFolder, const char* name) {
  QPixmap pixmap = ReadImage(programFolder + "/" + name + ".png");
  if (!pixmap.isNull()) return QIcon(pixmap);
  return QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
}

}  // namespace zeva::gui
