// The snapshot document. Written and read only here; the value forms and the
// reading rules are those of the status store (times ISO 8601 UTC, integers
// in decimal, unknown elements ignored, missing ones keep their defaults).

#include <sstream>

#include <pugixml.hpp>

#include "Common/Error.h"
#include "Common/Text.h"
#include "TrayPublicStatus/TrayPublicStatus.h"

namespace zeva::TrayPublicStatus {
namespace {

// Parse refuses any document whose root element has another name.
constexpr const char* kRoot = "ZevaBackupTrayStatus";
// Both namespace declarations are only written; Parse never reads or checks them.
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kXsdNamespace = "http://www.w3.org/2001/XMLSchema";

void AddValue(pugi::xml_node parent, const char* name, const std::string& value) {
  parent.append_child(name).text().set(value.c_str());
}

// A missing optional writes no element, so Parse leaves it nullopt; an empty string writes an
// empty element that reads back as "", not nullopt.
void AddText(pugi::xml_node parent, const char* name, const OptText& value) {
  if (value) AddValue(parent, name, *value);
}

// The message names the element and quotes its text, for example Copied = "abc".
[[noreturn]] void ThrowBadValue(const char* name, const std::string& text) {
  throw ZevaError("Tepsi durum dosyasında geçersiz değer: " + std::string(name) + " = \"" + text +
                  "\".");
}

// Any text ParseInt32 rejects, including an empty element, throws instead of reading as zero.
int32_t ReadInteger(pugi::xml_node node) {
  const std::string text = node.text().get();
  std::optional<int32_t> value = ParseInt32(text);
  if (!value) ThrowBadValue(node.name(), text);
  return *value;
}

Ticks ReadTime(pugi::xml_node node) {
  const std::string text = node.text().get();
  std::optional<Ticks> value = ParseIsoUtc(text);  // no zone letter: UTC
  if (!value) ThrowBadValue(node.name(), text);
  return *value;
}

std::string ReadText(pugi::xml_node node) { return node.text().get(); }

// Element names match case-sensitively; unknown elements, text and comments are skipped, and a
// repeated element overwrites the earlier value.
TrayHistoryEntry ReadEntry(pugi::xml_node backup) {
  TrayHistoryEntry entry;
  for (pugi::xml_node field : backup.children()) {
    if (field.type() != pugi::node_element) continue;
    const std::string_view name = field.name();
    if (name == "WhenUtc") entry.WhenUtc = ReadTime(field);
    else if (name == "Result") entry.Result = ReadText(field);
    else if (name == "Copied") entry.Copied = ReadInteger(field);
    else if (name == "Skipped") entry.Skipped = ReadInteger(field);
    else if (name == "Errors") entry.Errors = ReadInteger(field);
    else if (name == "JobKey") entry.JobKey = ReadText(field);
  }
  return entry;
}

void ReadHistory(pugi::xml_node history, std::vector<TrayHistoryEntry>& into) {
  // Only children named "Backup" count, appended in file order (oldest first); a second History
  // element adds its entries after the first one's.
  for (pugi::xml_node backup : history.children("Backup")) into.push_back(ReadEntry(backup));
}

// Declarations, comments and processing instructions at top level are skipped. Text at top level,
// more than one element, or no element at all all throw.
pugi::xml_node DocumentElement(const pugi::xml_document& doc) {
  // pugixml accepts several top-level elements; a well-formed document has one.
  pugi::xml_node root;
  for (pugi::xml_node node : doc.children()) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
      throw ZevaError("Tepsi durum dosyası geçerli bir XML belgesi değil.");
    if (node.type() != pugi::node_element) continue;
    if (root) throw ZevaError("Tepsi durum dosyası geçerli bir XML belgesi değil.");
    root = node;
  }
  if (!root) throw ZevaError("Tepsi durum dosyası geçerli bir XML belgesi değil.");
  return root;
}

}  // namespace

// The element order matches what Parse reads, though Parse accepts any order; the history is
// written in vector order, oldest first.
std::string Format(const TrayPublicSnapshot& snapshot) {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "utf-8";

  pugi::xml_node root = doc.append_child(kRoot);
  root.append_attribute("xmlns:xsi") = kXsiNamespace;
  root.append_attribute("xmlns:xsd") = kXsdNamespace;
  AddValue(root, "LastAttemptUtc", FormatIsoUtc(snapshot.LastAttemptUtc));
  AddValue(root, "LastSuccessUtc", FormatIsoUtc(snapshot.LastSuccessUtc));
  AddText(root, "Result", snapshot.Result);
  AddValue(root, "Copied", std::to_string(snapshot.Copied));
  AddValue(root, "Skipped", std::to_string(snapshot.Skipped));
  AddValue(root, "Errors", std::to_string(snapshot.Errors));
  AddText(root, "LastJobKey", snapshot.LastJobKey);

  pugi::xml_node history = root.append_child("History");
  for (const TrayHistoryEntry& entry : snapshot.History) {
    pugi::xml_node backup = history.append_child("Backup");
    AddValue(backup, "WhenUtc", FormatIsoUtc(entry.WhenUtc));
    AddText(backup, "Result", entry.Result);
    AddValue(backup, "Copied", std::to_string(entry.Copied));
    AddValue(backup, "Skipped", std::to_string(entry.Skipped));
    AddValue(backup, "Errors", std::to_string(entry.Errors));
    AddText(backup, "JobKey", entry.JobKey);
  }

  std::ostringstream out;
  // Saved with two-space indentation in UTF-8, so the declaration's encoding attribute matches the
  // bytes.
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  // A raw CR in text would come back as LF (XML line-end normalisation); as a
  // reference it survives. Indentation uses LF only, so every CR is text.
  return ReplaceAll(out.str(), "\r", "&#13;");
}

// Parses only the layout Format writes; fields missing from the document keep their struct
// defaults (kMinTime, 0, nullopt, empty history).
TrayPublicSnapshot Parse(const std::string& xml) {
  pugi::xml_document doc;
  // A text of blanks only is kept as the text, not dropped as formatting.
  // Fragment mode keeps text outside the root so that DocumentElement can refuse it.
  const unsigned options =
      pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_fragment;
  pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), options);
  if (!parsed) {
    // The offset is pugixml's byte position of the error, which helps locate a damaged file.
    throw ZevaError("Tepsi durum dosyası geçerli bir XML belgesi değil (konum " +
                    std::to_string(parsed.offset) + ").");
  }
  pugi::xml_node root = DocumentElement(doc);
  if (std::string_view(root.name()) != kRoot) {
    throw ZevaError("Tepsi durum dosyasının kök öğesi beklenen \"" + std::string(kRoot) +
                    "\" değil.");
  }

  TrayPublicSnapshot snapshot;
  // Same rules as ReadEntry: case-sensitive names, unknown elements ignored, the last duplicate
  // wins.
  for (pugi::xml_node field : root.children()) {
    if (field.type() != pugi::node_element) continue;
    const std::string_view name = field.name();
    if (name == "LastAttemptUtc") snapshot.LastAttemptUtc = ReadTime(field);
    else if (name == "LastSuccessUtc") snapshot.LastSuccessUtc = ReadTime(field);
    else if (name == "Result") snapshot.Result = ReadText(field);
    else if (name == "Copied") snapshot.Copied = ReadInteger(field);
    else if (name == "Skipped") snapshot.Skipped = ReadInteger(field);
    else if (name == "Errors") snapshot.Errors = ReadInteger(field);
    else if (name == "LastJobKey") snapshot.LastJobKey = ReadText(field);
    else if (name == "History") ReadHistory(field, snapshot.History);
  }
  return snapshot;
}

}  // namespace zeva::TrayPublicStatus
