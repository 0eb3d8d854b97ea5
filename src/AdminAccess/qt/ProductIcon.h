#pragma once

#include <QIcon>
#include <QPixmap>
#include <string>

namespace zeva::gui {

// The program's icon: "<name>.png" from the program folder, read into
// memory; the style's default application icon when it cannot be read.
QIcon ProductIcon(const std::string& programFolder, const char* name);

// An image file read whole into memory, so the file is never held open;
// a null pixmap when it is missing or unreadable.
QPixmap ReadImage(const std::string& path);

}  // namespace zeva::gui
