/*
 * Keeps each Hyper-V schedule's files in one settings folder, named after a 20-hex-digit id hashed
 * from the VM id and the target. Settings are stored as JSON and the NAS account as sealed bytes
 * in Base64, and both are written through a ".new" copy by WriteThroughNew. ReadSettings and
 * OpenAccount check a format tag and the id or share before using what they read. Each path helper
 * goes through SettingsFolder, which re-creates and re-restricts the folder on every call.
 */
#include "HyperVSchedule/ScheduleStore.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "Common/Base64.h"
#include "Common/Error.h"
#include "Common/FileOps.h"
#include "Common/Text.h"
#include "HyperVBackup/HyperVPaths.h"
#include "HyperVBackup/HyperVText.h"
#include "HyperVBackup/Output.h"
#include "Platform/Platform.h"

namespace zeva::hyperv {
namespace {

using Json = nlohmann::ordered_json;
using platform::Env;

// Ties a sealed account to its schedule: the fixed text, then the id.
constexpr const char* kEntropyPrefix = "ZevaBilgisayarHyperVNas|";
// Seal and Unseal both receive this prefix plus the schedule id, so the assertion fails the build
// if the prefix's length changes.
static_assert(std::char_traits<char>::length(kEntropyPrefix) == 24);

// ICU's root locale makes the lowering independent of the machine's language, so "VM-A" and "vm-a"
// give the same schedule id.
std::string LowerInvariant(const std::string& s) {
  std::string out;
  icu::UnicodeString::fromUTF8(s).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

// A missing or non-string member reads as an empty string instead of throwing.
std::string JsonText(const Json& json, const char* member) {
  auto it = json.find(member);
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string ScheduleId(const std::string& vmId, const std::string& normalizedTarget) {
  return FileOps::Sha256Hex(LowerInvariant(vmId) + "|" + LowerInvariant(normalizedTarget)).substr(0, 20);
}

// Only hex digits pass, in either letter case, so a checked id adds no path separators to the file
// names built from it.
bool IsScheduleId(const std::string& id) {
  if (id.size() != 20) return false;
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string SettingsFolder() {
  auto& files = Env::Current().Files();
  std::string folder = Join(Join(Env::Current().Dirs().CommonAppData(), "ZevaBilgisayarYedekleme"), "HyperVSchedules");
  files.CreateDirectories(folder);
  try {
    files.RestrictToAdministrators(folder);
  } catch (const ZevaError&) {
    throw ZevaError("Zamanlama klasör izni ayarlanamadı.");
  }
  return folder;
}

std::string SettingsFile(const std::string& id) { return Join(SettingsFolder(), "HV-" + id + ".json"); }
std::string CredentialFile(const std::string& id) { return Join(SettingsFolder(), "HV-" + id + ".nascred"); }
std::string LogFile(const std::string& id) { return Join(Join(SettingsFolder(), "Logs"), "HV-" + id + ".log"); }

// The stream is flushed and closed before the swap, so the target is only ever replaced by a
// finished file. A stale ".new" is deleted first because CreateNew makes the temporary.
void WriteThroughNew(const std::string& path, const std::string& content) {
  auto& files = Env::Current().Files();
  std::string temp = path + ".new";
  if (files.Exists(temp)) files.Delete(temp);
  auto out = files.CreateNew(temp);
  out->Write(content);
  out->Flush();
  out->Close();
  if (files.Exists(path)) {
    files.Replace(path, temp, std::string());
  } else {
    files.Rename(temp, path);
  }
}

// Invalid UTF-8 is replaced rather than throwing.
void WriteSettings(const ScheduleSettings& s) {
  Json json = Json::object();
  json["Format"] = "ZevaHyperVScheduleV1";
  json["Id"] = s.id;
  json["VMName"] = s.vmName;
  json["VMId"] = s.vmId;
  json["TargetRoot"] = s.targetRoot;
  json["StageRoot"] = s.stageRoot;
  json["Frequency"] = s.frequency;
  json["Weekday"] = s.weekday;
  json["Time"] = s.time;
  json["KeepCount"] = s.keepCount;
  json["SavedUtc"] = s.savedUtc;
  WriteThroughNew(SettingsFile(s.id), json.dump(2, ' ', false, Json::error_handler_t::replace));
}

// Refusals come in this order: a malformed id before any path is built, then a missing file, then
// bad JSON, a wrong format tag, or a stored id that differs, as when a file is copied under
// another id. Missing members read as empty, and a missing KeepCount reads as 7.
ScheduleSettings ReadSettings(const std::string& id) {
  if (!IsScheduleId(id)) throw ZevaError("Geçersiz görev kimliği.");
  std::string file = SettingsFile(id);
  if (!Env::Current().Files().Exists(file)) throw ZevaError("Bu VM ve hedef için kayıtlı zamanlama yok.");
  Json json;
  try {
    json = Json::parse(FileOps::ReadText(file));
  } catch (const nlohmann::json::exception&) {
    throw ZevaError("Zamanlama ayarı doğrulanamadı.");
  }
  if (!json.is_object() || JsonText(json, "Format") != "ZevaHyperVScheduleV1" || JsonText(json, "Id") != id)
    throw ZevaError("Zamanlama ayarı doğrulanamadı.");
  ScheduleSettings s;
  s.id = id;
  s.vmName = JsonText(json, "VMName");
  s.vmId = JsonText(json, "VMId");
  s.targetRoot = JsonText(json, "TargetRoot");
  s.stageRoot = JsonText(json, "StageRoot");
  s.frequency = JsonText(json, "Frequency");
  s.weekday = JsonText(json, "Weekday");
  s.time = JsonText(json, "Time");
  s.keepCount = json.value("KeepCount", 7);
  s.savedUtc = JsonText(json, "SavedUtc");
  return s;
}

std::string NasShareRoot(const std::string& target) {
  auto refuse = [] {
    throw ZevaError("QNAP kimlik bilgisi yalnızca UNC paylaşımıyla kullanılabilir: \\\\sunucu\\paylasim");
  };
  if (target.rfind("\\\\", 0) != 0) refuse();
  size_t server = target.find('\\', 2);
  if (server == std::string::npos || server == 2) refuse();
  size_t share = target.find('\\', server + 1);
  std::string root = target.substr(0, share);
  if (root.size() == server + 1) refuse();
  return root;
}

// The plain bytes are zeroed both on success and on a sealing failure, and the JSON text is wiped
// once copied. Only the Base64 of the sealed bytes is written.
void SaveAccount(const std::string& id, const std::string& shareRoot, const ShareCredentials& account) {
  Json json = Json::object();
  json["Format"] = "ZevaNasCredentialV1";
  json["Share"] = shareRoot;
  json["User"] = account.UserName;
  json["Password"] = account.Password;
  std::string text = json.dump();
  std::vector<uint8_t> plain(text.begin(), text.end());
  WipeSecret(text);
  std::vector<uint8_t> sealed;
  try {
    sealed = Env::Current().Sealer().Seal(plain, kEntropyPrefix + id);
  } catch (...) {
    std::fill(plain.begin(), plain.end(), 0);
    throw;
  }
  std::fill(plain.begin(), plain.end(), 0);
  WriteThroughNew(CredentialFile(id), Base64::Encode(std::string(sealed.begin(), sealed.end())));
}

// Bad Base64, unparsable JSON (json stays null and fails the object check), a wrong tag or another
// share (compared ignoring case) all get the same re-save refusal; Unseal's own errors propagate.
// The decrypted text and the parsed password are wiped after use.
std::optional<ShareCredentials> OpenAccount(const std::string& id, const std::string& shareRoot) {
  std::string file = CredentialFile(id);
  if (!Env::Current().Files().Exists(file)) return std::nullopt;
  std::string blob;
  if (!Base64::TryDecode(Trim(Env::Current().Files().ReadAll(file)), blob))
    throw ZevaError("Kayıtlı QNAP erişim hesabı bu paylaşımla eşleşmiyor. Zamanlamayı yeniden kaydedin.");
  std::vector<uint8_t> plain =
      Env::Current().Sealer().Unseal(std::vector<uint8_t>(blob.begin(), blob.end()), kEntropyPrefix + id);
  std::string text(plain.begin(), plain.end());
  std::fill(plain.begin(), plain.end(), 0);
  Json json;
  try {
    json = Json::parse(text);
  } catch (const nlohmann::json::exception&) {
  }
  WipeSecret(text);
  if (!json.is_object() || JsonText(json, "Format") != "ZevaNasCredentialV1" ||
      !EqualsIgnoreCase(JsonText(json, "Share"), shareRoot))
    throw ZevaError("Kayıtlı QNAP erişim hesabı bu paylaşımla eşleşmiyor. Zamanlamayı yeniden kaydedin.");
  ShareCredentials account(JsonText(json, "User"), JsonText(json, "Password"));
  if (json.contains("Password")) {
    auto& stored = json["Password"].get_ref<std::string&>();
    WipeSecret(stored);
  }
  return account;
}

// A new log starts with the UTF-8 byte order mark, and lines end in CRLF. Any std::exception,
// including a folder-permission failure, is only reported on standard error, so logging does not
// fail the caller.
void LogLine(const std::string& id, const std::string& text) {
  try {
    auto& files = Env::Current().Files();
    std::string folder = Join(SettingsFolder(), "Logs");
    files.CreateDirectories(folder);
    std::string file = Join(folder, "HV-" + id + ".log");
    Ticks local = Env::Current().Zone().ToLocal(Env::Current().Time().UtcNow());
    std::string line = ReplaceAll(FormatDateTime(local), " ", "T") + " " + text + "\r\n";
    if (!files.Exists(file)) line = "\xEF\xBB\xBF" + line;
    files.AppendExclusive(file, line);
  } catch (const std::exception& e) {
    StandardOutput().Error(std::string("Zamanlama günlüğü yazılamadı: ") + e.what());
  }
}

}  // namespace zeva::hyperv
