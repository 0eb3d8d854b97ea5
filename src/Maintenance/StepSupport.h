#pragma once

// Pieces the install, update and uninstall steps share: the authorization,
// waiting for the service, the public tray folder's rules, the tray's
// autostart entry and the search for the product's processes.

#include <functional>
#include <string>
#include <vector>

#include "Maintenance/InstallLayout.h"
#include "Maintenance/Steps.h"
#include "Platform/MaintenanceHost.h"
#include "Platform/Platform.h"

namespace zeva::maintenance {

// Nothing when the authorization was handed over; otherwise the password
// dialog, and `refusal` as the error when it does not succeed.
void RequireAuthorization(const Authorization& auth, const std::string& refusal);

// Polls `done` every `pollMs` until it answers true or `limitMs` passed.
bool WaitUntil(const std::function<bool()>& done, int limitMs, int pollMs);

// Anything but stopped (or not there) counts as running for the steps.
bool ServiceActive(platform::ServiceState state);

// Asks the service to stop unless it is stopped, then waits at most
// `limitSeconds` for the stopped state; an error with the reason otherwise.
void StopServiceAndWait(int limitSeconds);

// Creates the public tray folder when missing and gives it its rules: the
// inherited rules dropped (failure: `inheritanceMessage`), then root and the
// administrators full, every local user read (failure: `grantMessage`).
void SetPublicFolderRules(platform::MaintenanceHost& host, const Layout& layout,
                          const std::string& inheritanceMessage, const std::string& grantMessage);

// The machine-wide autostart entry of the installed tray agent, created or replaced.
void WriteTrayAutostart(platform::MaintenanceHost& host, const Layout& layout);

// `text` contains "--service", ignoring the case of ASCII letters.
bool MentionsServiceOption(const std::string& text);

// Processes whose executable is one of `executables` (exact host paths).
std::vector<platform::ProcessInfo> ProcessesRunning(platform::MaintenanceHost& host,
                                                    const std::vector<std::string>& executables);

// Whether the two files hold the same bytes (a missing one never matches).
bool SameContent(platform::MaintenanceHost& host, const std::string& a, const std::string& b);

}  // namespace zeva::maintenance
