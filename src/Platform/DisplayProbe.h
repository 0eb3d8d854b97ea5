#pragma once

// Whether this process can show a window now: a Wayland socket that exists,
// or an X display that accepts a connection (the tool kit would end the
// process if it could not reach the display it was told to use). The
// offscreen platform of tests counts as a display.

namespace zeva::platform {

bool DisplayReachable();

}  // namespace zeva::platform
