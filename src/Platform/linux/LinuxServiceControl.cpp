#include "Platform/linux/LinuxServiceControl.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "Common/Error.h"
#include "Platform/linux/ServiceCommands.h"
#include "Platform/linux/ServiceNotify.h"
#include "Platform/linux/ServicePidFile.h"
#include "Platform/linux/SystemRoot.h"

namespace zeva::platform::linux_impl {
namespace {

using namespace std::chrono_literals;

constexpr const char* kServiceExecutable = "ZevaBilgisayarYedekleme";
constexpr auto kStartWait = 10s;
// Longer than the service's own 15-second wait for its worker.
constexpr auto kStopWait = 20s;
constexpr auto kPoll = 100ms;

[[noreturn]] void ThrowServiceError(int code) {
  switch (code) {
    case service_errors::kRequestTimeout:
      throw ZevaError("Hizmet, başlatma veya denetim isteğine zamanında yanıt vermedi.", code);
    case service_errors::kAlreadyRunning:
      throw ZevaError("Hizmetin bir örneği zaten çalışıyor.", code);
    case service_errors::kDoesNotExist:
      throw ZevaError("Belirtilen hizmet yüklü bir hizmet olarak yok.", code);
    default:
      throw ZevaError("Hizmet başlatılmadı.", service_errors::kNotActive);
  }
}

bool IsExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

std::string OwnFolder() {
  char buffer[PATH_MAX];
  ssize_t size = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (size <= 0) return std::string();
  std::string path(buffer, static_cast<size_t>(size));
  return path.substr(0, path.rfind('/'));
}

// The service executable of this installation: the program of the unit the
// install step registered, else the one beside the calling program (the
// window and the console are installed together), else the one in the
// program folder. Empty when there is none.
std::string ServiceExecutable(const std::string& name) {
  if (std::optional<std::string> registered = RegisteredServiceProgram(name))
    return IsExecutable(*registered) ? *registered : std::string();
  std::string beside = OwnFolder() + "/" + kServiceExecutable;
  if (IsExecutable(beside)) return beside;
  const char* programFiles = std::getenv("ProgramFiles");
  std::string folder = programFiles != nullptr && programFiles[0] == '/' ? programFiles : "/opt";
  std::string installed = folder + "/ZevaBilgisayarYedekleme/" + kServiceExecutable;
  return IsExecutable(installed) ? installed : std::string();
}

std::optional<ServiceState> StateByPidFile(const std::string& name) {
  std::optional<PidFileState> live = ReadLivePidFile(ServicePidFilePath(name));
  if (!live) return std::nullopt;
  return live->state;
}

ServiceState PidFileQuery(const std::string& name) {
  if (std::optional<ServiceState> state = StateByPidFile(name)) return *state;
  return ServiceExecutable(name).empty() ? ServiceState::kNotInstalledOrUnreachable
                                     : ServiceState::kStopped;
}

// Nothing: systemctl could not answer, or the unit is not known.
std::optional<ServiceState> SystemdQuery(const std::string& name, bool& unitKnown) {
  unitKnown = false;
  CommandResult show = RunCommand({"systemctl", "show", "-p", "LoadState", "-p", "ActiveState",
                                   "-p", "SubState", "--", name + ".service"});
  if (show.exitCode != 0) return std::nullopt;
  std::optional<ServiceState> state = StateFromSystemdShow(show.out);
  unitKnown = state.has_value();
  return state;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

// A start waits for the unit's start job (Type=notify: the service's
// readiness notice, or its failure), so that a service that fails while
// starting is reported as not started rather than as started. A stop is
// asked for and returns at once, as the Windows call does.
void Systemctl(const std::string& verb, const std::string& name) {
  std::vector<std::string> command = {"systemctl", verb};
  if (verb != "start") command.push_back("--no-block");
  command.insert(command.end(), {"--", name + ".service"});
  CommandResult result = RunCommand(command);
  if (result.exitCode != 0) {
    ThrowServiceError(verb == "start" ? service_errors::kRequestTimeout
                                      : service_errors::kNotActive);
  }
}

void StartByPidFile(const std::string& name) {
  std::string executable = ServiceExecutable(name);
  if (executable.empty()) ThrowServiceError(service_errors::kDoesNotExist);
  int pid = SpawnDetached({executable, "--service"});
  if (pid <= 0) ThrowServiceError(service_errors::kRequestTimeout);
  bool running = WaitFor(
      [&] {
        std::optional<ServiceState> state = StateByPidFile(name);
        if (state == ServiceState::kRunning) return true;
        // Ended before it reported running: its start failed.
        if (!state && !ProcessAlive(pid)) ThrowServiceError(service_errors::kNotActive);
        return false;
      },
      kStartWait);
  if (!running) ThrowServiceError(service_errors::kRequestTimeout);
}

void StopByPidFile(const std::string& name) {
  std::optional<PidFileState> live = ReadLivePidFile(ServicePidFilePath(name));
  if (!live || live->pid <= 0) ThrowServiceError(service_errors::kNotActive);
  if (::kill(live->pid, SIGTERM) != 0) {
    if (errno == ESRCH) return;  // ended in the meantime
    ThrowServiceError(service_errors::kNotActive);
  }
  // The service lets go of its file before its process has ended: stopped is
  // when the process is gone too, so that its program file can be replaced.
  const int pid = live->pid;
  if (!WaitFor([&] { return !StateByPidFile(name).has_value() && !ProcessAlive(pid); },
               kStopWait)) {
    ThrowServiceError(service_errors::kRequestTimeout);
  }
}

// Blocks the stop signals in the calling thread, and so in every thread it
// starts afterwards; they are taken by WaitForStopSignal.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  }
  ~StopSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  void Wait() {
    while (::sigwaitinfo(&set_, nullptr) < 0 && errno == EINTR) {
    }
  }

 private:
  sigset_t set_{};
  sigset_t previous_{};
};

}  // namespace

std::optional<ServiceState> StateFromSystemdShow(const std::string& showOutput) {
  std::string loadState, activeState;
  std::istringstream lines(showOutput);
  std::string line;
  while (std::getline(lines, line)) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key == "LoadState") loadState = value;
    if (key == "ActiveState") activeState = value;
  }
  if (loadState.empty() || loadState == "not-found") return std::nullopt;
  if (activeState == "active" || activeState == "reloading") return ServiceState::kRunning;
  if (activeState == "activating") return ServiceState::kStartPending;
  if (activeState == "deactivating") return ServiceState::kStopPending;
  return ServiceState::kStopped;  // inactive, failed, maintenance
}

bool SystemdRunsMachine() {
  if (::access("/run/systemd/system", F_OK) != 0) return false;
  std::ifstream comm("/proc/1/comm");
  std::string name;
  std::getline(comm, name);
  return name == "systemd";
}

void LinuxServiceControl::RunService(const std::string& name, ServiceHandler& handler) {
  StopSignals signals;
  ServicePidFile pidFile = ServicePidFile::Claim(ServicePidFilePath(name));
  try {
    handler.OnStart();
  } catch (...) {
    pidFile.Remove();
    throw;
  }
  pidFile.SetState(ServiceState::kRunning);
  NotifyServiceManager("READY=1");

  signals.Wait();

  NotifyServiceManager("STOPPING=1");
  pidFile.SetState(ServiceState::kStopPending);
  handler.OnStop();
  pidFile.Remove();
}

ServiceState LinuxServiceControl::Query(const std::string& name) {
  try {
    if (SystemdRunsMachine()) {
      bool unitKnown = false;
      std::optional<ServiceState> unit = SystemdQuery(name, unitKnown);
      std::optional<ServiceState> byHand = StateByPidFile(name);
      if (unit && *unit != ServiceState::kStopped) return *unit;
      if (byHand) return *byHand;
      return unitKnown ? ServiceState::kStopped : ServiceState::kNotInstalledOrUnreachable;
    }
    return PidFileQuery(name);
  } catch (...) {
    return ServiceState::kNotInstalledOrUnreachable;
  }
}

void LinuxServiceControl::Start(const std::string& name) {
  ServiceState state = Query(name);
  if (state == ServiceState::kRunning || state == ServiceState::kStartPending ||
      state == ServiceState::kStopPending) {
    ThrowServiceError(service_errors::kAlreadyRunning);
  }
  if (SystemdRunsMachine()) {
    bool unitKnown = false;
    SystemdQuery(name, unitKnown);
    if (!unitKnown) ThrowServiceError(service_errors::kDoesNotExist);
    Systemctl("start", name);
    return;
  }
  StartByPidFile(name);
}

void LinuxServiceControl::Stop(const std::string& name) {
  if (SystemdRunsMachine()) {
    bool unitKnown = false;
    std::optional<ServiceState> unit = SystemdQuery(name, unitKnown);
    if (unit && *unit != ServiceState::kStopped) {
      Systemctl("stop", name);
      return;
    }
  }
  StopByPidFile(name);
}

}  // namespace zeva::platform::linux_impl
