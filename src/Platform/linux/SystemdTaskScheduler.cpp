// Scheduled tasks as systemd units: "<folder>-<name>.service" runs the
// program as root, "<folder>-<name>.timer" (for tasks with a trigger) starts
// it on the calendar, Persistent= catching up a start missed while the
// machine was off. A start of a running unit does nothing, which is the
// "ignore a new instance" rule. The unit folder is a setting, so tests write
// into a temp folder; where systemd does not run the units are still written,
// and starting one fails as the scheduler fails without its service.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Common/Error.h"
#include "Platform/TaskScheduler.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/ServiceCommands.h"

namespace zeva::platform {
namespace {

namespace fs = std::filesystem;
using linux_impl::RunCommand;

// /run/systemd/system exists as a directory only when systemd is the running service manager;
// lstat keeps a link at that path from counting.
bool SystemdRuns() {
  struct stat st {};
  return ::lstat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

// Task folders and names become unit names: only letters, digits, '-' and '_'.
std::string UnitBase(const std::string& folder, const std::string& name) {
  // Letters, digits, '-' and '_' only, and an empty part is refused too, since the result becomes
  // a unit file name; folder "Zeva" and name "Nightly" give "Zeva-Nightly".
  auto check = [](const std::string& part) {
    if (part.empty()) ThrowSystemError(winerr::kInvalidName, part);
    for (unsigned char c : part)
      if (!std::isalnum(c) && c != '-' && c != '_') ThrowSystemError(winerr::kInvalidName, part);
  };
  check(folder);
  check(name);
  return folder + "-" + name;
}

// One ExecStart= word: quoted, with the characters systemd gives a meaning
// to (quotes, backslashes, '$' and '%' specifiers) escaped, so an argument
// never becomes two or expands.
std::string ExecWord(const std::string& word) {
  // For example, C:\x "y" becomes "C:\\x \"y\"" and 50% becomes "50%%". A line break would end the
  // ExecStart line, so it is refused with kInvalidParameter.
  std::string out = "\"";
  for (char c : word) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '$': out += "$$"; break;
      case '%': out += "%%"; break;
      case '\n': case '\r': ThrowSystemError(winerr::kInvalidParameter, word);
      default: out += c;
    }
  }
  return out + "\"";
}

std::string OneLine(const std::string& text) {
  std::string out;
  // Description= takes one line in the unit, so line breaks become spaces instead of starting a
  // new key.
  for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
  return out;
}

std::string CalendarOf(const ScheduledTask& task) {
  static const std::map<std::string, std::string> days = {
      {"Monday", "Mon"}, {"Tuesday", "Tue"}, {"Wednesday", "Wed"}, {"Thursday", "Thu"},
      {"Friday", "Fri"}, {"Saturday", "Sat"}, {"Sunday", "Sun"}};
  // task.time goes in as written with seconds appended: "02:30" daily gives "*-*-* 02:30:00", and
  // weekly on "Wednesday" prefixes "Wed ". Only full English day names are accepted.
  std::string when = "*-*-* " + task.time + ":00";
  if (task.trigger == ScheduledTask::Trigger::kWeekly) {
    auto day = days.find(task.weekday);
    if (day == days.end()) ThrowSystemError(winerr::kInvalidParameter, task.weekday);
    when = day->second + " " + when;
  }
  return when;
}

void WriteUnit(const fs::path& path, const std::string& text) {
  // Writes to "<unit>.new" and renames it over the unit, so systemd never reads a half-written
  // file. Both files are in the same folder, so the rename replaces the unit in one step, and the
  // new unit gets mode 0644 before it is put in place.
  fs::path temp = path;
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing before the check makes a failed write show up while the stream is still open.
    out.flush();
    if (!out) ThrowSystemError(winerr::kAccessDenied, temp.string());
  }
  ::chmod(temp.c_str(), 0644);
  std::error_code error;
  fs::rename(temp, path, error);
  if (error) ThrowSystemError(winerr::kAccessDenied, path.string());
}

class SystemdTaskScheduler : public TaskScheduler {
 public:
  explicit SystemdTaskScheduler(fs::path folder) : folder_(std::move(folder)) {}

  void Register(const ScheduledTask& task) override {
    std::string base = UnitBase(task.folder, task.name);
    std::error_code error;
    // A folder that cannot be made is not reported here; WriteUnit then fails with kAccessDenied.
    fs::create_directories(folder_, error);
    std::ostringstream service;
    service << "[Unit]\nDescription=" << OneLine(task.description) << "\n\n[Service]\nType=exec\nUser=root\n"
            << "ExecStart=" << ExecWord(linux_impl::ToHostPath(task.program));
    for (const auto& a : task.arguments) service << ' ' << ExecWord(a);
    // timeLimitMinutes 90 gives "90min"; zero or less lets the run go unbounded.
    service << "\nRuntimeMaxSec="
            << (task.timeLimitMinutes > 0 ? std::to_string(task.timeLimitMinutes) + "min" : "infinity")
            << "\n";
    WriteUnit(folder_ / (base + ".service"), service.str());
    fs::path timer = folder_ / (base + ".timer");
    if (task.trigger != ScheduledTask::Trigger::kNone) {
      std::ostringstream text;
      text << "[Unit]\nDescription=" << OneLine(task.description) << "\n\n[Timer]\nOnCalendar="
           << CalendarOf(task) << "\nPersistent=true\nUnit=" << base
           << ".service\n\n[Install]\nWantedBy=timers.target\n";
      WriteUnit(timer, text.str());
    } else {
      // A task without a trigger loses any timer file an earlier registration of the same name
      // wrote; a missing file is not an error.
      fs::remove(timer, error);
    }
    // daemon-reload runs first so systemd sees the new or changed units before the timer is
    // enabled. enable --now both starts the timer and hooks it to timers.target for later boots.
    if (SystemdRuns()) {
      RunCommand({"systemctl", "daemon-reload"});
      if (task.trigger != ScheduledTask::Trigger::kNone)
        RunCommand({"systemctl", "enable", "--now", base + ".timer"});
    }
  }

  bool Exists(const std::string& folder, const std::string& name) override {
    // Looks only at the service file; systemd is not asked.
    return fs::exists(folder_ / (UnitBase(folder, name) + ".service"));
  }

  void Start(const std::string& folder, const std::string& name) override {
    std::string base = RequireTask(folder, name);
    if (!SystemdRuns()) ThrowSystemError(kServiceMissing);
    // --no-block returns once the start job is queued, without waiting for the program. Any
    // nonzero exit is reported as the scheduler being missing.
    auto result = RunCommand({"systemctl", "start", "--no-block", base + ".service"});
    if (result.exitCode != 0) ThrowSystemError(kServiceMissing);
  }

  TaskRunInfo Query(const std::string& folder, const std::string& name) override {
    std::string base = RequireTask(folder, name);
    // These defaults stand when systemd is not running or no start has been recorded.
    TaskRunInfo info{"Ready", 0, task_errors::kHasNotRun};
    if (!SystemdRuns()) return info;
    auto result = RunCommand({"systemctl", "show", "-p", "ActiveState", "-p", "ExecMainStartTimestamp",
                              "-p", "ExecMainStatus", "-p", "UnitFileState", base + ".service"});
    std::istringstream lines(result.out);
    std::string line;
    std::map<std::string, std::string> values;
    while (std::getline(lines, line)) {
      auto eq = line.find('=');
      // systemctl show prints Key=Value lines, and splitting at the first '=' keeps any '=' inside
      // the value. Keys that were absent read as empty through operator[].
      if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    const std::string& active = values["ActiveState"];
    // A unit that is still starting or reloading counts as running too.
    if (active == "active" || active == "activating" || active == "reloading") info.state = "Running";
    if (!values["ExecMainStartTimestamp"].empty()) {
      auto started = ParseTimestamp(values["ExecMainStartTimestamp"]);
      if (started) {
        info.lastRunLocal = *started;
        // The exit status is taken only together with a parsed start time; a non-numeric value
        // reads as 0.
        info.lastResult = std::atoi(values["ExecMainStatus"].c_str());
      }
    }
    return info;
  }

  void Unregister(const std::string& folder, const std::string& name) override {
    std::string base = RequireTask(folder, name);
    // The timer is disabled even for a task that never had one. The command's result is not
    // checked, and removal failures are ignored through the error code.
    if (SystemdRuns()) RunCommand({"systemctl", "disable", "--now", base + ".timer"});
    std::error_code error;
    fs::remove(folder_ / (base + ".timer"), error);
    fs::remove(folder_ / (base + ".service"), error);
    // Reloading after removal makes systemd drop the deleted units.
    if (SystemdRuns()) RunCommand({"systemctl", "daemon-reload"});
  }

 private:
  // The scheduler without its service: ERROR_SERVICE_DOES_NOT_EXIST.
  static constexpr int kServiceMissing = 1060;

  // A task exists exactly when its service file does; otherwise the call fails with kTaskNotFound.
  std::string RequireTask(const std::string& folder, const std::string& name) {
    std::string base = UnitBase(folder, name);
    if (!fs::exists(folder_ / (base + ".service"))) ThrowSystemError(task_errors::kTaskNotFound);
    return base;
  }

  // "Wed 2026-12-16 14:00:00 UTC": the local wall-clock part.
  static std::optional<Ticks> ParseTimestamp(const std::string& text) {
    int y, mo, d, h, mi, s;
    char day[8];
    // All seven fields must parse, so an empty or non-date value yields nothing. The weekday word
    // is read into day (at most 7 characters), and the trailing zone word is not read.
    if (std::sscanf(text.c_str(), "%7s %d-%d-%d %d:%d:%d", day, &y, &mo, &d, &h, &mi, &s) != 7)
      return std::nullopt;
    return FromCivil(y, mo, d, h, mi, s);
  }

  // The unit folder that every unit is written to and looked up in.
  fs::path folder_;
};

}  // namespace

std::unique_ptr<TaskScheduler> OpenTaskScheduler(const std::string& unitFolder) {
  std::string folder = unitFolder;
  // An empty argument falls back to ZEVA_UNIT_FOLDER when it is set and non-empty, else to
  // /etc/systemd/system.
  if (folder.empty()) {
    const char* setting = std::getenv("ZEVA_UNIT_FOLDER");
    folder = setting && *setting ? setting : "/etc/systemd/system";
  }
  return std::make_unique<SystemdTaskScheduler>(folder);
}

}  // namespace zeva::platform
