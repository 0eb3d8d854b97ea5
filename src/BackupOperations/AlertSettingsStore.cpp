#include "BackupOperations/AlertSettings.h"
#include "BackupOperations/BackupOperations.h"
#include "Common/Base64.h"
#include "Common/Error.h"
#include "Common/Text.h"
#include "Common/Wiped.h"
#include "Models/Paths.h"
#include "Platform/Platform.h"

namespace zeva::BackupOperations {

AlertSettings ReadAlertSettings() {
  std::string xml;
  try {
    xml = platform::Env::Current().Files().ReadAll(Paths::AlertSettings());
  } catch (const ZevaError& e) {
    if (e.code() == winerr::kFileNotFound || e.code() == winerr::kPathNotFound) return {};
    throw;
  }
  return AlertSettingsFile::Parse(xml);
}

void SetMailPassword(std::string_view password) {
  if (IsBlank(password)) throw ZevaError("Parola boş olamaz.");
  Paths::Ensure();
  // A file that does not read leaves this command here, unchanged.
  AlertSettings settings = ReadAlertSettings();

  auto& env = platform::Env::Current();
  {
    WipedBytes plain(std::vector<uint8_t>(password.begin(), password.end()));
    const std::vector<uint8_t> sealed = env.Sealer().Seal(plain.bytes, std::string());
    settings.PasswordProtected = Base64::Encode(sealed.data(), sealed.size());
  }

  // The temporary file has a fixed name beside the settings; one left over by
  // an interrupted command is replaced.
  auto& files = env.Files();
  const std::string path = Paths::AlertSettings();
  const std::string temp = path + ".tmp";
  if (files.Exists(temp)) files.Delete(temp);
  try {
    std::unique_ptr<platform::WritableFile> file = files.CreateNew(temp);
    file->Write(AlertSettingsFile::Format(settings));
    file->Flush();
    file->Close();
    file.reset();
    // No backup copy: it would keep the old password beside the new one.
    if (files.Exists(path))
      files.Replace(path, temp, std::string());
    else
      files.Rename(temp, path);
  } catch (...) {
    try {
      if (files.Exists(temp)) files.Delete(temp);
    } catch (...) {
      // The first error is the one to report.
    }
    throw;
  }
}

}  // namespace zeva::BackupOperations
