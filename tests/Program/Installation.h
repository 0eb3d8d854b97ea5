#pragma once

// A temporary installation for driving the built executables: its own
// ProgramData and temporary folder, runs on a pseudo-terminal (as an administrator at a console)
// or with redirected input, and readers for the files the programs leave.

#include <optional>
#include <string>
#include <vector>

namespace zeva::testing {

inline constexpr const char* kTestPassword = "Test-Şifre-çğıİöşü 2.1.5";

struct ConsoleResult {
  int exitCode = -1;
  std::string out;       // standard output
  std::string terminal;  // the terminal (standard error) with CR LF as LF; stderr when redirected
  bool typed = false;    // the password was typed at the prompt
};

class Installation {
 public:
  Installation();
  ~Installation();
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  std::string root;          // host path of the temp folder
  std::string programData;   // root + "/ProgramData"
  std::string dataFolder;    // programData + "/ZevaBilgisayarYedekleme"
  std::string temp;          // root + "/tmp", the programs' temporary folder (TMPDIR)

  // A host path below root in the product's Windows form ("C:\tmp\...\x").
  std::string WindowsPath(const std::string& relative) const;
  void WriteJobs(const std::string& xml) const;
  std::string ReadFile(const std::string& hostPath) const;
  // All daily log files, concatenated.
  std::string LogText() const;

  // Runs build/bin/<program> on a pseudo-terminal; types `password` at the
  // prompt once echo is off.
  ConsoleResult Run(const std::string& program, const std::vector<std::string>& args,
                    const std::optional<std::string>& password = kTestPassword) const;
  // Runs it with standard input from `input` (not a terminal) and standard
  // error captured into `terminal`.
  ConsoleResult RunRedirected(const std::string& program, const std::vector<std::string>& args,
                              const std::string& input) const;
};

}  // namespace zeva::testing
