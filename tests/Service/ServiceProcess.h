#pragma once

// The built ZevaBilgisayarYedekleme started with --service in a temporary
// installation (its own ProgramData, temporary folder and program folder),
// stopped with a signal, and the files it leaves.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace zeva::testing {

class ServiceInstallation {
 public:
  ServiceInstallation();
  ~ServiceInstallation();
  ServiceInstallation(const ServiceInstallation&) = delete;
  ServiceInstallation& operator=(const ServiceInstallation&) = delete;

  std::string root;         // host path of the temp folder
  std::string programData;  // root/ProgramData
  std::string dataFolder;   // programData/ZevaBilgisayarYedekleme
  std::string temp;         // root/tmp, TMPDIR of the service
  std::string programFiles; // root/ProgramFiles, holding a link to the built service

  std::string WindowsPath(const std::string& relative) const;  // "C:\...\relative"
  void WriteJobs(const std::string& jobsXml) const;
  void WriteStatuses(const std::string& statusXml) const;
  // Writes a request file as the management window does (.tmp, then rename).
  void WriteRequest(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& relativeToData) const;  // "" when missing
  std::string LogText() const;
  std::string PidFile() const;  // programData/ZevaBilgisayarYedekleme.pid

  // Makes this installation the one the test process's own platform calls
  // see (ProgramData, TMPDIR, ProgramFiles), until the object ends.
  void UseInTestProcess();

 private:
  bool usedInTestProcess_ = false;
};

class ServiceProcess {
 public:
  explicit ServiceProcess(const ServiceInstallation& installation);
  ~ServiceProcess();  // kills a process still running
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal) const;
  // Exit code, or 128 + signal; -1 when it has not ended within `limit`.
  int WaitForExit(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
};

// Polls `condition` every 50 ms until it holds or `limit` passes.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(60));

int CountOf(const std::string& text, const std::string& needle);

}  // namespace zeva::testing
