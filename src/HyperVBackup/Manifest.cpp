/*
 * Builds and checks the manifest that records each exported file's relative path, size and SHA-256
 * hash. FilesBelow walks a folder recursively without following links. FileInventory hashes every
 * file except the top-level manifest, and ManifestText renders the JSON in a fixed member order.
 * VerifyInventory rereads that JSON and checks every listed file on disk against it. Parse and
 * Text read the JSON leniently: missing or non-string members read as empty text rather than
 * throwing.
 */
#include "HyperVBackup/Manifest.h"

#include <nlohmann/json.hpp>

#include "Common/Error.h"
#include "Common/FileOps.h"
#include "Common/Text.h"
#include "HyperVBackup/HyperVPaths.h"
#include "HyperVBackup/HyperVText.h"
#include "Platform/Platform.h"

namespace zeva::hyperv {
namespace {

using Json = nlohmann::ordered_json;

platform::FileSystem& Files() { return platform::Env::Current().Files(); }

void Walk(const std::string& folder, const std::string& relative, std::vector<std::string>& out) {
  for (const auto& entry : Files().List(folder)) {
    if (entry.info.isLink) continue;
    // Relative paths are built with backslashes, such as "Virtual Machines\x.vmcx". Links to files
    // or folders are neither listed nor descended into.
    std::string rel = relative.empty() ? entry.name : relative + "\\" + entry.name;
    if (entry.info.isDirectory) {
      Walk(Join(folder, entry.name), rel, out);
    } else {
      out.push_back(rel);
    }
  }
}

Json Parse(const std::string& file) {
  std::string text = FileOps::ReadText(file);
  try {
    // A parse failure becomes a ZevaError naming the file; a failure from ReadText propagates as
    // it is.
    return Json::parse(text);
  } catch (const std::exception& e) {
    throw ZevaError("Manifest okunamadı: " + file + " (" + e.what() + ")");
  }
}

std::string Text(const Json& json, const char* member) {
  // Non-objects and missing or non-string members give the empty text, so callers compare against
  // that instead of handling JSON errors.
  if (!json.is_object()) return std::string();
  auto it = json.find(member);
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An entry path that stays inside the backup folder: relative, no "." or
// ".." names, no empty names.
bool SafeRelative(const std::string& path) {
  if (IsBlank(path)) return false;
  // Rejects rooted paths and any drive-qualified form, such as "C:x".
  if (path[0] == '\\' || path[0] == '/' || (path.size() >= 2 && path[1] == ':')) return false;
  size_t start = 0;
  for (;;) {
    size_t end = path.find_first_of("\\/", start);
    std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Empty names catch doubled or trailing separators, such as "a\\b" or "a\".
    if (name.empty() || name == "." || name == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  Walk(folder, std::string(), files);
  return files;
}

std::vector<InventoryEntry> FileInventory(const std::string& folder) {
  std::vector<InventoryEntry> entries;
  for (const auto& rel : FilesBelow(folder)) {
    // Only the manifest at the top is excluded; a file of that name deeper down has a separator in
    // rel and is inventoried.
    if (EqualsIgnoreCase(rel, kManifestName)) continue;
    std::string path = Join(folder, rel);
    auto info = Files().Stat(path);
    // Hashes are stored in lowercase, while verification compares them ignoring case.
    entries.push_back({rel, info.size, Lowercase(FileOps::Sha256File(path))});
  }
  return entries;
}

std::string ManifestText(const ManifestHead& head, const std::vector<InventoryEntry>& files) {
  Json json = Json::object();
  // ordered_json keeps insertion order, so the file lists its members in the order they are set
  // here.
  json["Format"] = kManifestFormat;
  json["Status"] = "Complete";
  json["ExportUTC"] = IsoUtcSevenDigits(head.exportUtc);
  json["VMName"] = head.vmName;
  json["VMId"] = Lowercase(head.vmId);
  json["SourceHost"] = head.sourceHost;
  json["CaptureMode"] = "CaptureDataConsistentState";
  json["FileCount"] = files.size();
  Json list = Json::array();
  for (const auto& f : files) {
    Json entry = Json::object();
    entry["Path"] = f.path;
    entry["Bytes"] = f.bytes;
    entry["Sha256"] = f.sha256;
    list.push_back(std::move(entry));
  }
  json["Files"] = std::move(list);
  // The JSON is indented two spaces, invalid UTF-8 in names is replaced instead of throwing, a
  // byte-order mark comes first and CRLF ends the text.
  return "\xEF\xBB\xBF" + json.dump(2, ' ', false, Json::error_handler_t::replace) + "\r\n";
}

void VerifyInventory(const std::string& folder, Output& out) {
  std::string manifestPath = Join(folder, kManifestName);
  auto info = Files().Stat(manifestPath);
  if (!info.exists || info.isDirectory)
    throw ZevaError("Manifest yok. Bu klasör doğrulanmış Zeva Hyper-V yedeği değil.");
  Json manifest = Parse(manifestPath);
  if (!EqualsIgnoreCase(Text(manifest, "Format"), kManifestFormat) ||
      !EqualsIgnoreCase(Text(manifest, "Status"), "Complete"))
    throw ZevaError("Yedek manifesti tamamlandı durumunda değil.");
  bool hasConfiguration = false;
  // The configuration file is looked for on disk, not in the manifest's list.
  for (const auto& rel : FilesBelow(folder))
    if (IsConfigurationFile(Join(folder, rel))) hasConfiguration = true;
  if (!hasConfiguration) throw ZevaError("Hyper-V VM yapılandırma dosyası bulunamadı.");
  const Json* files = manifest.contains("Files") ? &manifest["Files"] : nullptr;
  // A single object under Files counts as a one-entry list. Anything else, or no Files member at
  // all, gives an empty list, which is refused.
  Json list = files && files->is_array() ? *files : (files && files->is_object() ? Json::array({*files}) : Json::array());
  if (list.empty()) throw ZevaError("Manifest boş.");
  bool hasDisk = false;
  for (const auto& entry : list)
    if (IsVirtualDisk(Text(entry, "Path"))) hasDisk = true;
  if (!hasDisk) throw ZevaError("Yedekte sanal disk dosyası bulunmuyor.");

  size_t count = 0;
  for (const auto& entry : list) {
    std::string rel = Text(entry, "Path");
    // Each path is checked before it is joined, so no entry can reach outside the folder through
    // "..", a root or a drive.
    if (!SafeRelative(rel)) throw ZevaError("Manifestte geçersiz dosya yolu var.");
    std::string path = Join(folder, rel);
    auto file = Files().Stat(path);
    if (!file.exists || file.isDirectory || file.isLink) throw ZevaError("Eksik yedek dosyası: " + rel);
    const Json* bytes = entry.contains("Bytes") ? &entry["Bytes"] : nullptr;
    // The size must be a JSON integer equal to the file's size; a missing, fractional or string
    // value fails.
    if (!bytes || !bytes->is_number_integer() || bytes->get<int64_t>() != file.size)
      throw ZevaError("Dosya boyutu eşleşmiyor: " + rel);
    // A missing Sha256 reads as empty text and so never matches.
    if (!EqualsIgnoreCase(FileOps::Sha256File(path), Text(entry, "Sha256")))
      throw ZevaError("SHA256 uyuşmazlığı: " + rel);
    ++count;
    // Example: with 250 entries, progress is printed at 100 and 200, then the success line reports
    // 250.
    if (count % 100 == 0)
      out.Line("DOĞRULANDI " + std::to_string(count) + " / " + std::to_string(list.size()));
  }
  out.Line("DOĞRULAMA BAŞARILI: " + std::to_string(count) + " dosya; tam-hash=True");
}

ManifestSummary ReadManifestSummary(const std::string& file) {
  Json json = Parse(file);
  return {Text(json, "Format"), Text(json, "Status"), Text(json, "VMId")};
}

}  // namespace zeva::hyperv
