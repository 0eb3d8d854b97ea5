/*
 * Builds a throwaway folder tree under the system temporary directory and runs the built programs
 * against it, with ProgramData and TMPDIR pointed inside that tree. The constructor creates the
 * root, ProgramData and tmp folders, and the destructor removes the whole tree. Run drives a
 * program through RunInPty, which answers the administrator prompt. RunRedirected forks and execs
 * the program with its standard streams bound to files under root. Both return a ConsoleResult
 * read back from those files. Both use root + "/stdout.txt", so each call overwrites the previous
 * capture.
 */
#include "Installation.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "PtyDriver.h"

namespace zeva::testing {
namespace fs = std::filesystem;
namespace {

// Reads the whole file in binary mode. A file that cannot be opened gives nothing to insert, so it
// reads as an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Drops every CR, including a lone one. For example, "a\r\nb\r" becomes "a\nb".
std::string WithoutCarriageReturns(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

// ZEVA_BIN_DIR comes from the build as a macro. The program name is appended without any check.
std::string ProgramPath(const std::string& program) {
  return std::string(ZEVA_BIN_DIR) + "/" + program;
}

}  // namespace

Installation::Installation() {
  // mkdtemp fills in the trailing six X characters in place through pattern.data(), so afterwards
  // pattern holds the created folder's path.
  std::string pattern = (fs::temp_directory_path() / "zeva-program-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root = pattern;
  programData = root + "/ProgramData";
  dataFolder = programData + "/ZevaBilgisayarYedekleme";
  temp = root + "/tmp";
  // Only ProgramData and tmp are created here. dataFolder is made on demand by WriteJobs, so a
  // program under test can also create it itself.
  fs::create_directories(programData);
  fs::create_directories(temp);
}

Installation::~Installation() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when the tree is already gone or
  // partly locked.
  fs::remove_all(root, ignored);
}

std::string Installation::WindowsPath(const std::string& relative) const {
  // Each slash, including those inside relative, becomes a backslash. For example, root "/tmp/r"
  // and relative "a/b" give "C:\tmp\r\a\b".
  std::string path = "C:" + root + "/" + relative;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

void Installation::WriteJobs(const std::string& xml) const {
  // The data folder may not exist yet, because the constructor does not create it. Opening the
  // file truncates any jobs.xml already there.
  fs::create_directories(dataFolder);
  std::ofstream(dataFolder + "/jobs.xml", std::ios::binary) << xml;
}

std::string Installation::ReadFile(const std::string& hostPath) const { return Slurp(hostPath); }

std::string Installation::LogText() const {
  std::string text;
  std::error_code ignored;
  // With the error_code form, a missing Logs folder gives an empty string instead of throwing.
  // Files are appended in the iterator's order, which the standard leaves unspecified.
  for (const auto& entry : fs::directory_iterator(dataFolder + "/Logs", ignored)) {
    text += Slurp(entry.path().string());
  }
  return text;
}

ConsoleResult Installation::Run(const std::string& program, const std::vector<std::string>& args,
                                const std::optional<std::string>& password) const {
  std::string outPath = root + "/stdout.txt";
  // O_TRUNC clears the capture of a previous call. The descriptor is handed to RunInPty as the
  // program's standard output.
  int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (outFd < 0) throw std::runtime_error("cannot create " + outPath);

  tools::PtyRequest request;
  request.command.push_back(ProgramPath(program));
  request.command.insert(request.command.end(), args.begin(), args.end());
  request.environment.push_back("ProgramData=" + programData);
  request.environment.push_back("TMPDIR=" + temp);
  request.expect = "Yönetici şifresi: ";
  // The optional password is passed through unchanged, nullopt included.
  request.type = password;
  request.stdoutFd = outFd;
  tools::PtyResult pty = tools::RunInPty(request);
  // Closed only after RunInPty has returned, so the file is complete before Slurp reads it back.
  close(outFd);

  ConsoleResult result;
  result.exitCode = pty.exitCode;
  // The pseudo-terminal output arrives with CR LF line ends. These become LF, so comparisons can
  // use plain "\n".
  result.terminal = WithoutCarriageReturns(pty.terminal);
  result.typed = pty.typed;
  result.out = Slurp(outPath);
  return result;
}

ConsoleResult Installation::RunRedirected(const std::string& program,
                                          const std::vector<std::string>& args,
                                          const std::string& input) const {
  std::string inPath = root + "/stdin.txt", outPath = root + "/stdout.txt",
              errPath = root + "/stderr.txt";
  std::ofstream(inPath, std::ios::binary) << input;
  std::string executable = ProgramPath(program);
  pid_t child = fork();
  if (child == 0) {
    // These setenv calls run in the child only, so the test process's own environment stays
    // unchanged.
    setenv("ProgramData", programData.c_str(), 1);
    setenv("TMPDIR", temp.c_str(), 1);
    setsid();  // no controlling terminal either
    // The three files are opened after setsid and duplicated onto descriptors 0, 1 and 2. As a
    // result, the program has no terminal on any stream.
    int in = open(inPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv{executable.data()};
    // execv takes non-const char pointers, so the arguments are copied into strings that live
    // until the exec.
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(executable.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the child's copy of the test's cleanup, and 127
    // becomes the reported exit code.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ConsoleResult result;
  // A program killed by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = Slurp(outPath);
  // In this mode the terminal field holds the redirected standard error, with its bytes unchanged.
  result.terminal = Slurp(errPath);
  return result;
}

}  // namespace zeva::testing
