#pragma once

// Scheduled tasks in a task folder, run as the system account: a daily or
// weekly trigger or none, a program with its arguments, an optional time
// limit; a start while an instance runs is ignored and a start missed while
// the machine was off runs as soon as possible. Failures are ZevaError with
// the scheduler's message; a task that does not exist fails with
// kTaskNotFound.

#include <memory>
#include <string>
#include <vector>

#include "Common/Time.h"

namespace zeva::platform {

struct ScheduledTask {
  enum class Trigger { kNone, kDaily, kWeekly };
  std::string folder;  // "ZevaBilgisayar"
  std::string name;    // "HV-<id>"
  std::string description;
  std::string program;  // Windows-form path
  std::vector<std::string> arguments;
  Trigger trigger = Trigger::kNone;
  std::string weekday;  // "Monday" .. "Sunday" for weekly triggers
  std::string time;     // "HH:mm"
  int timeLimitMinutes = 0;  // 0: no limit
};

struct TaskRunInfo {
  std::string state;       // "Ready", "Running", "Disabled"
  Ticks lastRunLocal = 0;  // 0: never
  int lastResult = 0;
};

namespace task_errors {
constexpr int kTaskNotFound = 2;         // the system cannot find the file specified
constexpr int kHasNotRun = 267011;       // SCHED_S_TASK_HAS_NOT_RUN
}  // namespace task_errors

class TaskScheduler {
 public:
  virtual ~TaskScheduler() = default;
  // Creates the folder when needed and replaces a task of the same name.
  virtual void Register(const ScheduledTask& task) = 0;
  virtual bool Exists(const std::string& folder, const std::string& name) = 0;
  virtual void Start(const std::string& folder, const std::string& name) = 0;
  virtual TaskRunInfo Query(const std::string& folder, const std::string& name) = 0;
  virtual void Unregister(const std::string& folder, const std::string& name) = 0;
};

// The machine's scheduler: systemd timer and service units in `unitFolder`
// (empty: ZEVA_UNIT_FOLDER, else /etc/systemd/system).
std::unique_ptr<TaskScheduler> OpenTaskScheduler(const std::string& unitFolder = std::string());

}  // namespace zeva::platform
