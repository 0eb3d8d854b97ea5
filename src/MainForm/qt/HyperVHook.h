#pragma once

class QWidget;

namespace zeva::gui {

// Opens the Hyper-V manager window as a modal dialog owned by `owner`.
// Until that window is part of the build, it says so in a message box.
void OpenHyperVWindow(QWidget* owner);

}  // namespace zeva::gui
