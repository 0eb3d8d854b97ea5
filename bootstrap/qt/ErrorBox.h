#pragma once

#include <string>

namespace zeva::setup {

// The bootstrapper's one error box: OK and the error icon, no owner window.
// Without a display the caption and the text go to standard error. Returns
// when the box is closed.
void ShowErrorBox(const std::string& caption, const std::string& text, bool hasDisplay);

}  // namespace zeva::setup
