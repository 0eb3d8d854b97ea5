#pragma once

// The password dialog of the maintenance steps run on their own (install,
// update, uninstall): five tries per dialog, then cancelled; no lockout.
// With a display it is a window; without one, a prompt on the terminal with
// the same five tries; with neither (standard input is no terminal) it
// answers false at once and says why on standard error, so a step started
// from a script never waits for a key.

namespace zeva::maintenance {

// True only when the right administrator password was given.
bool RunAccessCheck();

}  // namespace zeva::maintenance
