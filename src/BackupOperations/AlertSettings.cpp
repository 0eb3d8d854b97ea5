/*
 * Converts AlertSettings to and from the XML of alert-settings.xml with pugixml. Format writes a
 * declaration, the root with two namespace attributes, then one element per field in fixed order,
 * leaving out unset optional texts, and turns every CR into a character reference. Parse checks
 * well-formedness through Storage, requires the root name, and reads known child elements in any
 * order, keeping defaults for missing ones. A value that fails to convert is rethrown with the
 * file name, its position and the element name.
 */
#include "BackupOperations/AlertSettings.h"

#include <pugixml.hpp>

#include <string_view>

#include "Common/Error.h"
#include "Common/Text.h"
#include "Models/Storage.h"

namespace zeva::AlertSettingsFile {
namespace {

constexpr const char* kFile = "alert-settings.xml";
constexpr const char* kRoot = "AlertSettings";

// Gathers pugixml's output chunks into one string instead of a stream.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

// An empty value still writes the element, with no text child, so Parse reads it back as an empty
// text rather than keeping the default.
void AddValue(pugi::xml_node root, const char* name, const std::string& value) {
  pugi::xml_node element = root.append_child(name);
  if (!value.empty()) element.append_child(pugi::node_pcdata).set_value(value.c_str());
}

// An unset text writes no element at all, so Parse leaves that field at its default.
void AddText(pugi::xml_node root, const char* name, const OptText& value) {
  if (value) AddValue(root, name, *value);
}

// Only text and CDATA children count; in "a<!--x-->b" the comment is skipped and the text is "ab".
std::string TextOf(pugi::xml_node element) {
  std::string text;
  for (pugi::xml_node child : element.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  return text;
}

}  // namespace

std::string Format(const AlertSettings& settings) {
  pugi::xml_document doc;
  doc.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
  pugi::xml_node root = doc.append_child(kRoot);
  root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
  root.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
  AddValue(root, "Enabled", Storage::FormatFlag(settings.Enabled));
  AddText(root, "Host", settings.Host);
  // Port and the two flags are always written, since they have no unset state.
  AddValue(root, "Port", std::to_string(settings.Port));
  AddValue(root, "UseTls", Storage::FormatFlag(settings.UseTls));
  AddText(root, "Username", settings.Username);
  AddText(root, "From", settings.From);
  AddText(root, "To", settings.To);
  AddText(root, "PasswordProtected", settings.PasswordProtected);
  StringWriter writer;
  doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  // A raw CR would come back as LF (XML line-end normalisation); as a
  // reference it survives. The indentation uses LF only.
  return ReplaceAll(std::move(writer.out), "\r", "&#13;");
}

AlertSettings Parse(const std::string& xml) {
  Storage::RequireWellFormed(kFile, xml);
  pugi::xml_document doc;
  // parse_ws_pcdata_single keeps a value made only of white space, so " " reads back as a space
  // rather than empty.
  doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  pugi::xml_node root = doc.document_element();
  // The root name is compared exactly, so a differently cased root is refused.
  if (std::string_view(root.name()) != kRoot)
    throw ZevaError(std::string(kFile) + " okunamadı: kök öğe " + kRoot +
                    " olmalı, bulunan: " + root.name() + ".");

  AlertSettings settings;
  for (pugi::xml_node child : root.children()) {
    // Comments and stray text directly under the root are skipped, like unknown element names.
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = child.name();
    const std::string text = TextOf(child);
    // Only ZevaError, as thrown by the flag and integer readers, is caught and given context;
    // other exceptions pass unchanged.
    try {
      if (name == "Enabled") settings.Enabled = Storage::ParseFlag(text);
      else if (name == "Host") settings.Host = text;
      else if (name == "Port") settings.Port = Storage::ParseInteger(text);
      else if (name == "UseTls") settings.UseTls = Storage::ParseFlag(text);
      else if (name == "Username") settings.Username = text;
      else if (name == "From") settings.From = text;
      else if (name == "To") settings.To = text;
      else if (name == "PasswordProtected") settings.PasswordProtected = text;
    } catch (const ZevaError& e) {
      // offset_debug is the child's byte offset in the input; when XmlPosition gives no text, the
      // comma separator is dropped too.
      const std::string where = Storage::XmlPosition(xml, child.offset_debug());
      throw ZevaError(std::string(kFile) + " okunamadı: " +
                      (where.empty() ? std::string() : where + ", ") + std::string(name) + ": " +
                      e.what());
    }
  }
  return settings;
}

}  // namespace zeva::AlertSettingsFile
