#include "EnterpriseBackup/RunReport.h"

#include <cstdio>

#include "Common/Error.h"
#include "Common/Text.h"
#include "Models/Paths.h"

namespace zeva::EnterpriseBackup {
namespace {

std::string Digits(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

// "yyyyMMdd-HHmmssfff.csv" of the run's start in UTC.
std::string FileName(Ticks runStartUtc) {
  const CivilTime c = ToCivil(runStartUtc);
  return Digits(c.year, 4) + Digits(c.month, 2) + Digits(c.day, 2) + "-" + Digits(c.hour, 2) +
         Digits(c.minute, 2) + Digits(c.second, 2) +
         Digits(c.fraction / static_cast<int>(kTicksPerSecond / 1000), 3) + ".csv";
}

void DeleteIfPresent(platform::FileSystem& files, const std::string& path) {
  try {
    files.Delete(path);
  } catch (const ZevaError& e) {
    if (e.code() != winerr::kFileNotFound) throw;
  }
}

}  // namespace

RunReport::RunReport(std::string path, std::unique_ptr<platform::WritableFile> file)
    : path_(std::move(path)), file_(std::move(file)) {}

RunReport::~RunReport() {
  try {
    Close();
  } catch (...) {
    // A report that cannot be closed keeps what reached the file system.
  }
}

std::unique_ptr<RunReport> RunReport::Create(const std::string& jobId, Ticks runStartUtc) {
  platform::FileSystem& files = platform::Env::Current().Files();
  const std::string folder = Paths::Join(Paths::Reports(), jobId);
  files.CreateDirectories(folder);
  const std::string path = Paths::Join(folder, FileName(runStartUtc));
  // Two runs of one job never start within the same millisecond while the
  // target lock is held, so a file of this name is a leftover and is replaced.
  DeleteIfPresent(files, path);
  std::unique_ptr<RunReport> report(new RunReport(path, files.CreateNew(path)));
  report->WriteLine({"Dosya", "Sonuç", "Açıklama", "Ek"});
  return report;
}

std::string RunReport::Cell(const std::optional<std::string>& value) {
  std::string text = value.value_or(std::string());
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@'))
    text.insert(text.begin(), '\'');
  return "\"" + ReplaceAll(text, "\"", "\"\"") + "\"";
}

// Each row goes to the operating system in one unbuffered write, so a process
// that ends abruptly leaves every row written so far in the file. Forcing
// each row to the disk would cost a disk flush per file; that happens once,
// when the report is closed.
void RunReport::WriteLine(std::initializer_list<std::optional<std::string>> cells) {
  if (!file_) ThrowSystemError(winerr::kInvalidHandle, path_);
  std::string line;
  for (const std::optional<std::string>& cell : cells) {
    if (!line.empty()) line += ',';
    line += Cell(cell);
  }
  file_->Write(line + "\r\n");
}

// The column "Ek" of every row is empty.
void RunReport::Row(const std::optional<std::string>& file, const std::string& result,
                    const std::string& description) {
  WriteLine({file, result, description, std::nullopt});
}

void RunReport::Skipped(const std::string& relative) {
  Row(relative, "ATLANDI", "Aynı dosya/var olan dosya");
}

void RunReport::Copied(const std::string& relative, const std::string& digestOrOff) {
  Row(relative, "BAŞARILI", "SHA-256=" + digestOrOff);
}

void RunReport::Failed(const std::string& relative, const std::string& errorClass,
                       const std::string& message) {
  Row(relative, "HATA", errorClass + ": " + message);
}

void RunReport::RunFailed(const std::string& message) {
  Row(std::string("GÖREV"), "HATA", message);
}

void RunReport::Close() {
  if (!file_) return;
  std::unique_ptr<platform::WritableFile> file = std::move(file_);
  file->Flush();
  file->Close();
}

}  // namespace zeva::EnterpriseBackup
