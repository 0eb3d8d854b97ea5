#pragma once

// The CSV report of one run: Reports\<job id>\<yyyyMMdd-HHmmssfff>.csv,
// UTF-8 without byte-order mark, CR LF, header "Dosya","Sonuç","Açıklama","Ek".
// Every row reaches the file system as soon as it is written, so the report is
// complete up to the last handled file even if the process ends abruptly.

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "Common/Time.h"
#include "Platform/Platform.h"

namespace zeva::EnterpriseBackup {

class RunReport {
 public:
  // Creates the job's report folder and the file (an older one of that name
  // is replaced) and writes the header. Fails towards the run's caller.
  static std::unique_ptr<RunReport> Create(const std::string& jobId, Ticks runStartUtc);
  // Closes the file when Close was not called; never throws.
  ~RunReport();
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;

  const std::string& Path() const { return path_; }
  void Row(const std::optional<std::string>& file, const std::string& result,
           const std::string& description);
  void Skipped(const std::string& relative);
  void Copied(const std::string& relative, const std::string& digestOrOff);
  void Failed(const std::string& relative, const std::string& errorClass,
              const std::string& message);
  void RunFailed(const std::string& message);
  // Forces the rows to the disk and closes the file; safe twice. A row
  // written after Close fails.
  void Close();

  // One cell: CR/LF to blanks, a leading = + - @ gets an apostrophe, quotes
  // doubled, enclosed in quotes.
  static std::string Cell(const std::optional<std::string>& value);

 private:
  RunReport(std::string path, std::unique_ptr<platform::WritableFile> file);
  void WriteLine(std::initializer_list<std::optional<std::string>> cells);
  std::string path_;
  std::unique_ptr<platform::WritableFile> file_;
};

}  // namespace zeva::EnterpriseBackup
