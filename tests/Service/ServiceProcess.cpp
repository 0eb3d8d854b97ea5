/*
 * Sets up a throwaway installation in a fresh temporary folder and runs the built program against
 * it as a child process with --service. ServiceInstallation creates ProgramData, tmp, and a
 * ProgramFiles folder that holds a link to the built program. It writes job, status and request
 * files where the service reads them and reads logs and data files back, and its destructor
 * removes the whole tree. ServiceProcess forks and execs the program with ProgramData and TMPDIR
 * pointing into the installation. Eventually polls a condition until it holds or a limit passes.
 */
#include "ServiceProcess.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zeva::testing {
namespace fs = std::filesystem;
namespace {

constexpr const char* kProgram = "ZevaBilgisayarYedekleme";

// A file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ServiceInstallation::ServiceInstallation() {
  std::string pattern = (fs::temp_directory_path() / "zeva-service-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the name of the created
  // folder.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root = pattern;
  programData = root + "/ProgramData";
  dataFolder = programData + "/ZevaBilgisayarYedekleme";
  temp = root + "/tmp";
  programFiles = root + "/ProgramFiles";
  fs::create_directories(programData);
  fs::create_directories(temp);
  fs::create_directories(programFiles + "/ZevaBilgisayarYedekleme");
  // The program path under ProgramFiles resolves to the built executable.
  fs::create_symlink(std::string(ZEVA_BIN_DIR) + "/" + kProgram,
                     programFiles + "/ZevaBilgisayarYedekleme/" + kProgram);
}

ServiceInstallation::~ServiceInstallation() {
  // The environment is reset only when UseInTestProcess set it.
  if (usedInTestProcess_) {
    ::unsetenv("ProgramData");
    ::unsetenv("TMPDIR");
    ::unsetenv("ProgramFiles");
  }
  std::error_code ignored;
  // Errors are ignored, so teardown never throws.
  fs::remove_all(root, ignored);
}

std::string ServiceInstallation::WindowsPath(const std::string& relative) const {
  // For example, root /tmp/x and "Kaynak" give C:\tmp\x\Kaynak.
  std::string path = "C:" + root + "/" + relative;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

void ServiceInstallation::WriteJobs(const std::string& jobsXml) const {
  fs::create_directories(dataFolder);
  std::ofstream(dataFolder + "/jobs.xml", std::ios::binary) << jobsXml;
}

void ServiceInstallation::WriteStatuses(const std::string& statusXml) const {
  fs::create_directories(dataFolder);
  std::ofstream(dataFolder + "/status.xml", std::ios::binary) << statusXml;
}

void ServiceInstallation::WriteRequest(const std::string& name, const std::string& content) const {
  fs::create_directories(dataFolder + "/Requests");
  const std::string base = dataFolder + "/Requests/" + name;
  // The file is written under .tmp and then renamed, so the service never lists a partly written
  // .request. name has no extension.
  std::ofstream(base + ".tmp", std::ios::binary) << content;
  fs::rename(base + ".tmp", base + ".request");
}

std::string ServiceInstallation::Read(const std::string& relativeToData) const {
  return Slurp(dataFolder + "/" + relativeToData);
}

std::string ServiceInstallation::LogText() const {
  std::string text;
  std::error_code ignored;
  // With the error_code overload, a missing Logs folder gives empty text instead of an exception.
  for (const auto& entry : fs::directory_iterator(dataFolder + "/Logs", ignored)) {
    text += Slurp(entry.path().string());
  }
  return text;
}

std::string ServiceInstallation::PidFile() const {
  return programData + "/ZevaBilgisayarYedekleme.pid";
}

void ServiceInstallation::UseInTestProcess() {
  ::setenv("ProgramData", programData.c_str(), 1);
  ::setenv("TMPDIR", temp.c_str(), 1);
  ::setenv("ProgramFiles", programFiles.c_str(), 1);
  // Tells the destructor to unset the three variables again.
  usedInTestProcess_ = true;
}

ServiceProcess::ServiceProcess(const ServiceInstallation& installation) {
  std::string executable = std::string(ZEVA_BIN_DIR) + "/" + kProgram;
  std::string output = installation.root + "/service-output.txt";
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setenv("ProgramData", installation.programData.c_str(), 1);
    ::setenv("TMPDIR", installation.temp.c_str(), 1);
    ::unsetenv("NOTIFY_SOCKET");
    // stdin comes from /dev/null, and stdout and stderr are both appended to service-output.txt in
    // the installation root.
    int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // execv needs non-const argv. It returns only on failure, and the child then exits with 127.
    char* argv[] = {executable.data(), const_cast<char*>("--service"), nullptr};
    ::execv(executable.c_str(), argv);
    ::_exit(127);
  }
}

ServiceProcess::~ServiceProcess() {
  // A process already reaped by WaitForExit has pid_ -1 and is left alone.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void ServiceProcess::Signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

int ServiceProcess::WaitForExit(std::chrono::milliseconds limit) {
  int status = 0;
  bool ended = Eventually(
      [&] {
        // WNOHANG makes each poll return at once. status is filled only when the child is reaped.
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        return done == pid_;
      },
      limit);
  if (!ended) return -1;
  // The child is reaped, so Signal and the destructor skip it from now on.
  pid_ = -1;
  // For example, a SIGKILL gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The condition is checked before the deadline, so even a zero limit tries it once.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int CountOf(const std::string& text, const std::string& needle) {
  int count = 0;
  // The search resumes one byte after each match, so overlapping matches count.
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace zeva::testing
