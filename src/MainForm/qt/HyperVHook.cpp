#include "MainForm/qt/HyperVHook.h"

#include "AdminAccess/qt/MessageBox.h"

namespace zeva::gui {

void OpenHyperVWindow(QWidget* owner) {
  MessageBox::Show(owner, MessageBox::Icon::kInformation, QStringLiteral("Zeva Bilgisayar Yedekleme"),
                   QStringLiteral("Hyper-V yönetim penceresi bu kurulumda bulunmuyor."));
}

}  // namespace zeva::gui
