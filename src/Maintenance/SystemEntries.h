#pragma once

// The texts of the system files the install step writes: the service unit
// (from the tree's template), the polkit policy with the installed program's
// path, the tray's XDG autostart entry and the application launcher.

#include <string>

namespace zeva::maintenance {

// The template with every "@ZEVA_INSTALL_DIR@" replaced by `programFolder`.
// Refuses a folder that would change the unit's meaning (a blank, a quote,
// a backslash, '%', '$' or a line break in it).
std::string ServiceUnit(const std::string& unitTemplate, const std::string& programFolder);

// The policy with the management window's path in place of the one the
// tree's file names for the default folder.
std::string PolkitPolicy(const std::string& policyTemplate, const std::string& programFolder);

// The value of a desktop entry's Exec key that runs `program` with no
// arguments, quoted and escaped by the desktop entry rules.
std::string DesktopExec(const std::string& program);

std::string TrayAutostartEntry(const std::string& trayProgram);
std::string LauncherEntry(const std::string& mainProgram, const std::string& programFolder);

}  // namespace zeva::maintenance
