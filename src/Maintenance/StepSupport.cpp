/*
 * Step helpers built on the platform's ServiceControl and MaintenanceHost. StopServiceAndWait
 * polls the service state through ServiceActive inside WaitUntil. SetPublicFolderRules and
 * SameContent turn host errors into step messages or a plain false. ProcessesRunning filters the
 * host's process table by exact executable path.
 */
#include "Maintenance/StepSupport.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Common/Error.h"
#include "Maintenance/SystemEntries.h"

namespace zeva::maintenance {

void RequireAuthorization(const Authorization& auth, const std::string& refusal) {
  if (auth.handedOver) return;
  // An empty askPassword counts the same as a refused password.
  if (!auth.askPassword || !auth.askPassword()) throw ZevaError(refusal);
}

bool WaitUntil(const std::function<bool()>& done, int limitMs, int pollMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    // The deadline is checked only after a false answer, so done runs at least once even with
    // limitMs 0, and a true answer found near the end still wins.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
  return true;
}

bool ServiceActive(platform::ServiceState state) {
  return state != platform::ServiceState::kStopped &&
         state != platform::ServiceState::kNotInstalledOrUnreachable;
}

void StopServiceAndWait(int limitSeconds) {
  platform::ServiceControl& services = platform::Env::Current().Services();
  // A stopped or missing service needs neither a stop nor a wait.
  if (!ServiceActive(services.Query(kServiceName))) return;
  try {
    services.Stop(kServiceName);
  } catch (const ZevaError& error) {
    // Ended between the query and the request.
    if (error.code() != platform::service_errors::kNotActive) throw;
  }
  if (!WaitUntil([&] { return !ServiceActive(services.Query(kServiceName)); },
                 limitSeconds * 1000, 250)) {
    throw ZevaError("Hizmet " + std::to_string(limitSeconds) + " saniye içinde durmadı.",
                    platform::service_errors::kRequestTimeout);
  }
}

void SetPublicFolderRules(platform::MaintenanceHost& host, const Layout& layout,
                          const std::string& inheritanceMessage, const std::string& grantMessage) {
  host.CreateFolder(layout.trayStatusFolder);
  // Inherited rules are dropped before the grant, and each host failure is replaced by the
  // caller's message, so the host's own error text is not passed on.
  try {
    host.RemoveInheritedRules(layout.trayStatusFolder);
  } catch (const ZevaError&) {
    throw ZevaError(inheritanceMessage);
  }
  try {
    host.GrantPublicReadRules(layout.trayStatusFolder);
  } catch (const ZevaError&) {
    throw ZevaError(grantMessage);
  }
}

void WriteTrayAutostart(platform::MaintenanceHost& host, const Layout& layout) {
  host.WriteSystemFile(kAutostartEntry, TrayAutostartEntry(layout.Installed(kTrayProgram)));
}

bool MentionsServiceOption(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
  return lower.find("--service") != std::string::npos;
}

std::vector<platform::ProcessInfo> ProcessesRunning(platform::MaintenanceHost& host,
                                                    const std::vector<std::string>& executables) {
  std::vector<platform::ProcessInfo> found;
  for (platform::ProcessInfo& process : host.Processes()) {
    if (process.executable.empty()) continue;  // not visible: never touched
    if (std::find(executables.begin(), executables.end(), process.executable) != executables.end())
      found.push_back(std::move(process));
  }
  return found;
}

bool SameContent(platform::MaintenanceHost& host, const std::string& a, const std::string& b) {
  // Both files are read whole, up to 1 GiB each, and compared byte for byte.
  constexpr size_t kLimit = size_t{1} << 30;
  try {
    if (!host.IsFile(a) || !host.IsFile(b)) return false;
    return host.ReadSmallFile(a, kLimit) == host.ReadSmallFile(b, kLimit);
  } catch (const ZevaError&) {
    return false;
  }
}

}  // namespace zeva::maintenance
