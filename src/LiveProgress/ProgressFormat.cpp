// The progress file's document. Written with every element in ProgressInfo
// order (setup finds ProgressInfo, Running and UpdatedUtc by name and expects
// "true" and the "Z" time form); read with the conventions of the stores: any
// order, unknown elements ignored, missing ones keep their defaults, and any
// value that does not parse fails the whole document.

#include <pugixml.hpp>

#include <charconv>
#include <variant>

#include "Common/Error.h"
#include "Common/Text.h"
#include "LiveProgress/LiveProgress.h"
#include "Models/Storage.h"

namespace zeva::ProgressStore {
namespace {

using Member = std::variant<std::string ProgressInfo::*, Ticks ProgressInfo::*,
                            bool ProgressInfo::*, int32_t ProgressInfo::*>;

struct Field {
  const char* name;
  Member member;
  bool wide = false;  // an int64_t that is a byte count, not a time
};

// Ticks and the byte counts share int64_t; `wide` tells them apart.
const Field kFields[] = {
    {"JobId", &ProgressInfo::JobId},
    {"UpdatedUtc", &ProgressInfo::UpdatedUtc},
    {"Phase", &ProgressInfo::Phase},
    {"Running", &ProgressInfo::Running},
    {"Scanned", &ProgressInfo::Scanned},
    {"Total", &ProgressInfo::Total},
    {"Processed", &ProgressInfo::Processed},
    {"Copied", &ProgressInfo::Copied},
    {"Skipped", &ProgressInfo::Skipped},
    {"Errors", &ProgressInfo::Errors},
    {"CurrentBytes", &ProgressInfo::CurrentBytes, true},
    {"CurrentTotal", &ProgressInfo::CurrentTotal, true},
};

int64_t ParseInteger64(const std::string& text) {
  std::string s = Trim(text);
  if (!s.empty() && s.front() == '+') s.erase(0, 1);
  int64_t value = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, value);
  if (s.empty() || ec != std::errc() || ptr != end)
    throw ZevaError("'" + text + "' geçerli bir 64 bit tam sayı değil.");
  return value;
}

std::string FormatValue(const ProgressInfo& info, const Field& field) {
  struct Visitor {
    const ProgressInfo& info;
    bool wide;
    std::string operator()(std::string ProgressInfo::*m) const { return info.*m; }
    std::string operator()(Ticks ProgressInfo::*m) const {
      return wide ? std::to_string(info.*m) : FormatIsoUtc(info.*m);
    }
    std::string operator()(bool ProgressInfo::*m) const { return Storage::FormatFlag(info.*m); }
    std::string operator()(int32_t ProgressInfo::*m) const { return std::to_string(info.*m); }
  };
  return std::visit(Visitor{info, field.wide}, field.member);
}

void ReadValue(ProgressInfo& info, const Field& field, const std::string& text) {
  struct Visitor {
    ProgressInfo& info;
    bool wide;
    const std::string& text;
    void operator()(std::string ProgressInfo::*m) const { info.*m = text; }
    void operator()(Ticks ProgressInfo::*m) const {
      info.*m = wide ? ParseInteger64(text) : Storage::ParseTime(text);
    }
    void operator()(bool ProgressInfo::*m) const { info.*m = Storage::ParseFlag(text); }
    void operator()(int32_t ProgressInfo::*m) const { info.*m = Storage::ParseInteger(text); }
  };
  std::visit(Visitor{info, field.wide, text}, field.member);
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

}  // namespace

std::string Format(const ProgressInfo& info) {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "utf-8";
  pugi::xml_node root = doc.append_child("ProgressInfo");
  for (const Field& field : kFields) {
    pugi::xml_node element = root.append_child(field.name);
    const std::string value = FormatValue(info, field);
    if (!value.empty()) element.append_child(pugi::node_pcdata).set_value(value.c_str());
  }
  StringWriter writer;
  doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  // A raw CR would come back as LF (XML line-end normalisation); as a
  // character reference it survives. The indentation uses LF only.
  return ReplaceAll(std::move(writer.out), "\r", "&#13;");
}

ProgressInfo Parse(const std::string& xml) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) throw ZevaError(std::string("İlerleme kaydı okunamadı: ") + parsed.description());
  const pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) != "ProgressInfo")
    throw ZevaError("İlerleme kaydı okunamadı: kök öğe ProgressInfo değil.");
  ProgressInfo info;
  for (const Field& field : kFields) {
    const pugi::xml_node element = root.child(field.name);
    if (element) ReadValue(info, field, element.text().get());
  }
  return info;
}

}  // namespace zeva::ProgressStore
