/*
 * Converts job and status lists to and from their XML files, and reads and replaces those files.
 * Each record type has a table that pairs element names with member pointers. Format and Parse
 * walk that table, and std::visit picks the FormatValue or ReadValue overload for each member's
 * type. Reading first checks the text as raw XML, then parses it again with references decoded and
 * fills default-constructed records from elements matched by name. Loads and saves hold one mutex
 * and call Paths::Ensure first, and a save writes a temporary file that then takes the store's
 * place.
 */
#include "Models/Storage.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <mutex>
#include <string_view>
#include <variant>
#include <vector>

#include "Common/Error.h"
#include "Models/Paths.h"
#include "Platform/Platform.h"

namespace zeva::Storage {
namespace {

// One static mutex serves every load and save in this process, so they run one at a time across
// threads; it has no effect on other processes.
std::mutex& StoreMutex() {
  static std::mutex mutex;
  return mutex;
}

// --- One table per record: element names in stored order -------------------------

template <typename Record>
using Member = std::variant<std::string Record::*, OptText Record::*, int32_t Record::*,
                            bool Record::*, Ticks Record::*, zeva::ConflictMode Record::*,
                            zeva::ScheduleMode Record::*, DayOfWeek Record::*>;

// Pairs an element name with a member pointer held in the Member variant. A new member type needs
// a new variant alternative plus a FormatValue and a ReadValue overload, otherwise the std::visit
// calls below stop compiling.
template <typename Record>
struct Field {
  const char* name;
  Member<Record> member;
};

// Writing follows this order. Reading matches elements by name, so reordering entries is harmless.
// Renaming an entry, however, leaves elements in existing files unread, and the member keeps its
// default.
const Field<BackupJob> kJobFields[] = {
    {"Id", &BackupJob::Id},
    {"Name", &BackupJob::Name},
    {"SourcePath", &BackupJob::SourcePath},
    {"TargetPath", &BackupJob::TargetPath},
    {"ConflictMode", &BackupJob::ConflictMode},
    {"CompareHash", &BackupJob::CompareHash},
    {"ScheduleMode", &BackupJob::ScheduleMode},
    {"IntervalMinutes", &BackupJob::IntervalMinutes},
    {"TimeOfDay", &BackupJob::TimeOfDay},
    {"WeekDay", &BackupJob::WeekDay},
    {"Enabled", &BackupJob::Enabled},
    {"UseNetworkCredentials", &BackupJob::UseNetworkCredentials},
    {"VerifyAfterCopy", &BackupJob::VerifyAfterCopy},
    {"KeepVersions", &BackupJob::KeepVersions},
    {"MaxVersionsPerFile", &BackupJob::MaxVersionsPerFile},
    {"RetentionDays", &BackupJob::RetentionDays},
    {"ResumeInterruptedTransfers", &BackupJob::ResumeInterruptedTransfers},
    {"RetryCount", &BackupJob::RetryCount},
    {"BandwidthLimitKBs", &BackupJob::BandwidthLimitKBs},
    {"ProtectMassChanges", &BackupJob::ProtectMassChanges},
    {"MaxChangePercent", &BackupJob::MaxChangePercent},
    {"PreserveNtfsAcl", &BackupJob::PreserveNtfsAcl},
    {"RestoreSampleTest", &BackupJob::RestoreSampleTest},
    {"RequireDestinationIdentity", &BackupJob::RequireDestinationIdentity},
    {"UseLocalVss", &BackupJob::UseLocalVss},
};

// Same rules as the job table. The two Ticks members go through the Ticks overloads as ISO UTC
// text.
const Field<JobStatus> kStatusFields[] = {
    {"JobId", &JobStatus::JobId},
    {"LastAttemptUtc", &JobStatus::LastAttemptUtc},
    {"LastSuccessUtc", &JobStatus::LastSuccessUtc},
    {"Result", &JobStatus::Result},
    {"Copied", &JobStatus::Copied},
    {"Skipped", &JobStatus::Skipped},
    {"Errors", &JobStatus::Errors},
};

// Describes one file: the name used in error messages, the root element, and the element repeated
// once per record.
template <typename Record>
struct Document {
  const char* file;  // named in every read error
  const char* root;
  const char* item;
  const Field<Record>* fields;
  size_t fieldCount;
};

// std::size keeps fieldCount in step with each table when entries are added or removed.
const Document<BackupJob> kJobsDocument{"jobs.xml", "BackupJobs", "Job", kJobFields,
                                        std::size(kJobFields)};
const Document<JobStatus> kStatusDocument{"status.xml", "BackupStatuses", "Status",
                                          kStatusFields, std::size(kStatusFields)};

// --- Value forms -------------------------------------------------------------------

// A bad value as shown in a message: at most 80 bytes, not cut inside a character.
std::string Quote(const std::string& text) {
  // Example: in a 100-byte text where bytes 79 and 80 form one two-byte character, byte 80 is a
  // continuation byte. end drops to 79, so the quote shows the first 79 bytes and an ellipsis.
  if (text.size() <= 80) return "'" + text + "'";
  size_t end = 80;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return "'" + text.substr(0, end) + "…'";
}

// ToString gives an empty name for a number outside its table. An enum holding such a number
// therefore stops the whole save, instead of writing an empty element that ParseEnum would reject
// on reading.
template <typename Enum>
std::string FormatEnum(Enum v, const char* typeName) {
  std::string name = ToString(v);
  if (name.empty())
    throw ZevaError(std::string("Geçersiz ") + typeName + " değeri: " +
                    std::to_string(static_cast<int>(v)) + ".");
  return name;
}

// Only the OptText overload can return nothing, namely when the member is nullopt, and nothing
// means no element at all. The enum overloads throw rather than return nothing.
std::optional<std::string> FormatValue(const std::string& v) { return v; }
std::optional<std::string> FormatValue(const OptText& v) { return v; }
std::optional<std::string> FormatValue(int32_t v) { return std::to_string(v); }
std::optional<std::string> FormatValue(bool v) { return FormatFlag(v); }
std::optional<std::string> FormatValue(Ticks v) { return FormatIsoUtc(v); }
std::optional<std::string> FormatValue(ConflictMode v) { return FormatEnum(v, "ConflictMode"); }
std::optional<std::string> FormatValue(ScheduleMode v) { return FormatEnum(v, "ScheduleMode"); }
std::optional<std::string> FormatValue(DayOfWeek v) { return FormatEnum(v, "WeekDay"); }

// The caller passes in the lookup result, so one function serves all three enums. The quoted bad
// text leads the message.
template <typename Enum>
Enum ParseEnum(const std::string& text, std::optional<Enum> parsed, const char* typeName) {
  if (!parsed) throw ZevaError(Quote(text) + " geçerli bir " + typeName + " değeri değil.");
  return *parsed;
}

// Each overload stores into the member or throws ZevaError. An empty element gives an empty string
// for both text types, never nullopt.
void ReadValue(const std::string& text, std::string& out) { out = text; }
void ReadValue(const std::string& text, OptText& out) { out = text; }
void ReadValue(const std::string& text, int32_t& out) { out = ParseInteger(text); }
void ReadValue(const std::string& text, bool& out) { out = ParseFlag(text); }
void ReadValue(const std::string& text, Ticks& out) { out = ParseTime(text); }
void ReadValue(const std::string& text, ConflictMode& out) {
  out = ParseEnum(text, ParseConflictMode(text), "ConflictMode");
}
void ReadValue(const std::string& text, ScheduleMode& out) {
  out = ParseEnum(text, ParseScheduleMode(text), "ScheduleMode");
}
void ReadValue(const std::string& text, DayOfWeek& out) {
  out = ParseEnum(text, ParseDayOfWeek(text), "WeekDay");
}

// --- Writing -------------------------------------------------------------------------

struct StringWriter : pugi::xml_writer {
  // Collects pugixml's output in memory, so the CR replacement below runs before anything reaches
  // a file.
  std::string out;
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

// Example: a job whose Name is nullopt gets no Name element, and one whose Name is empty gets an
// empty Name element. Both read back unchanged through Parse, because Name's default is nullopt.
template <typename Record>
std::string Format(const Document<Record>& form, const std::vector<Record>& items) {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "utf-8";
  pugi::xml_node root = doc.append_child(form.root);
  for (const Record& record : items) {
    pugi::xml_node item = root.append_child(form.item);
    for (size_t i = 0; i < form.fieldCount; ++i) {
      const Field<Record>& field = form.fields[i];
      std::optional<std::string> value =
          std::visit([&](auto member) { return FormatValue(record.*member); }, field.member);
      if (!value) continue;  // an absent text has no element
      pugi::xml_node element = item.append_child(field.name);
      // An empty value gets no text child, so the element is saved as an empty tag.
      if (!value->empty()) element.append_child(pugi::node_pcdata).set_value(value->c_str());
    }
  }
  StringWriter writer;
  doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  // A raw CR in text would come back as LF (XML line-end normalisation); as a
  // reference it survives. Indentation uses LF only, so every CR is text.
  return ReplaceAll(std::move(writer.out), "\r", "&#13;");
}

// --- Reading -------------------------------------------------------------------------

const char* ParseStatusText(pugi::xml_parse_status status) {
  // Statuses not listed here, such as out-of-memory or I/O failures, share the generic text.
  switch (status) {
    case pugi::status_unrecognized_tag: return "tanınmayan bir etiket var";
    case pugi::status_bad_pi: return "işlem yönergesi bozuk";
    case pugi::status_bad_comment: return "açıklama bozuk";
    case pugi::status_bad_cdata: return "CDATA bölümü bozuk";
    case pugi::status_bad_doctype: return "belge türü bildirimi bozuk";
    case pugi::status_bad_pcdata: return "metin bozuk";
    case pugi::status_bad_start_element: return "başlangıç etiketi bozuk";
    case pugi::status_bad_attribute: return "öznitelik bozuk";
    case pugi::status_bad_end_element: return "bitiş etiketi bozuk";
    case pugi::status_end_element_mismatch: return "başlangıç ve bitiş etiketleri uyuşmuyor";
    case pugi::status_no_document_element: return "kök öğe yok";
    default: return "belge çözümlenemedi";
  }
}

std::string Where(const std::string& xml, ptrdiff_t offset) {
  if (offset < 0) return std::string();
  size_t end = std::min(static_cast<size_t>(offset), xml.size());
  int line = 1, column = 1;
  for (size_t i = 0; i < end; ++i) {
    if (xml[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(xml[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return "satır " + std::to_string(line) + ", sütun " + std::to_string(column);
}

// Always throws, adding the position in parentheses only when Where returns one.
[[noreturn]] void Malformed(const char* file, const std::string& xml, ptrdiff_t offset,
                            const std::string& what) {
  std::string where = Where(xml, offset);
  throw ZevaError(std::string(file) + " okunamadı: XML belgesi bozuk" +
                  (where.empty() ? std::string() : " (" + where + ")") + ": " + what + ".");
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Every "&" of raw character data must begin a predefined or numeric reference.
bool ReferencesAreValid(const char* raw) {
  // Only these five names count as predefined. A match moves p onto the name's ';', so the loop's
  // ++p continues after it. Example: "a &amp; b" passes, while "a & b" fails because a space
  // follows the '&'.
  static const char* const kNamed[] = {"amp;", "lt;", "gt;", "quot;", "apos;"};
  for (const char* p = raw; *p; ++p) {
    if (*p != '&') continue;
    ++p;
    bool known = false;
    for (const char* name : kNamed) {
      size_t n = std::char_traits<char>::length(name);
      if (std::char_traits<char>::compare(p, name, n) == 0) {
        p += n - 1;
        known = true;
        break;
      }
    }
    if (known) continue;
    if (*p != '#') return false;
    ++p;
    bool hex = *p == 'x';
    if (hex) ++p;
    const char* digits = p;
    while (hex ? std::isxdigit(static_cast<unsigned char>(*p))
               : std::isdigit(static_cast<unsigned char>(*p)))
      ++p;
    // A numeric reference needs at least one digit and a closing ';'. Example: "&#65;" and
    // "&#x41;" pass, while "&#;" and "&#65 " fail.
    if (p == digits || *p != ';') return false;
  }
  return true;
}

// pugixml tolerates some input that is not well-formed XML; these checks run on
// the document parsed without decoding references.
void CheckWellFormed(const char* file, const std::string& xml) {
  // Reference decoding is off so that raw '&' sequences stay visible to ReferencesAreValid. This
  // document is discarded afterwards, and Parse reads the text again.
  pugi::xml_document raw;
  // As a fragment, text and elements beside the root element stay visible.
  pugi::xml_parse_result result = raw.load_buffer(
      xml.data(), xml.size(), (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_fragment);
  // Errors that pugixml itself reports end here, with its offset turned into a line and column.
  if (!result) Malformed(file, xml, result.offset, ParseStatusText(result.status));
  int elements = 0;
  // Only top-level element, text and CDATA nodes are inspected here. Text or CDATA beside the root
  // passes only if every character is XML whitespace.
  for (pugi::xml_node top : raw.children()) {
    if (top.type() == pugi::node_element) {
      ++elements;
    } else if (top.type() == pugi::node_pcdata || top.type() == pugi::node_cdata) {
      for (const char* p = top.value(); *p; ++p)
        if (!IsXmlSpace(*p)) Malformed(file, xml, top.offset_debug(), "kök öğenin dışında metin var");
    }
  }
  // Offset -1 leaves the position out, since a missing or extra root has no single place.
  if (elements == 0) Malformed(file, xml, -1, "kök öğe yok");
  if (elements > 1) Malformed(file, xml, -1, "birden çok kök öğe var");
  // Visits every node of the raw document and always returns true, so a fault ends the walk only
  // by throwing through Malformed.
  struct Walker : pugi::xml_tree_walker {
    const char* file;
    const std::string* xml;
    bool for_each(pugi::xml_node& node) override {
      if (node.type() == pugi::node_pcdata && !ReferencesAreValid(node.value()))
        Malformed(file, *xml, node.offset_debug(), "tanımsız bir karakter başvurusu var");
      if (node.type() != pugi::node_element) return true;
      // Sorted, so that an element with thousands of attributes costs no more
      // than reading them.
      std::vector<std::string_view> names;
      // An attribute value containing '<' or an invalid '&' is rejected. The names are gathered
      // for the duplicate check that follows.
      for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        names.emplace_back(a.name());
        const std::string value = a.value();
        if (value.find('<') != std::string::npos || !ReferencesAreValid(a.value()))
          Malformed(file, *xml, node.offset_debug(), "öznitelik değeri bozuk");
      }
      // Example: attributes b, a, b sort to a, b, b, and adjacent_find reports the pair of b's.
      std::sort(names.begin(), names.end());
      if (std::adjacent_find(names.begin(), names.end()) != names.end())
        Malformed(file, *xml, node.offset_debug(), "bir öznitelik iki kez yazılmış");
      return true;
    }
  } walker;
  walker.file = file;
  walker.xml = &xml;
  raw.traverse(walker);
}

// The text of an element: its character data and CDATA children joined.
std::string TextOf(pugi::xml_node element) {
  // Example: an element holding "a", then a CDATA section with "&", then "b", reads as "a&b".
  // Child elements inside the element contribute nothing.
  std::string text;
  for (pugi::xml_node child : element.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
      text += child.value();
  return text;
}

// Checks the text, parses it, checks the root name, then builds one record per item element in
// document order. Children of the root with any other name are skipped.
template <typename Record>
std::vector<Record> Parse(const Document<Record>& form, const std::string& xml) {
  CheckWellFormed(form.file, xml);
  pugi::xml_document doc;
  // parse_ws_pcdata_single keeps whitespace-only text when it is an element's only child. A Name
  // of one space therefore reads back as one space, not as an empty string.
  pugi::xml_parse_result result =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!result) Malformed(form.file, xml, result.offset, ParseStatusText(result.status));
  pugi::xml_node root = doc.document_element();
  // A wrong root is an error naming both the expected and the found root, rather than an empty
  // list.
  if (std::string(root.name()) != form.root)
    throw ZevaError(std::string(form.file) + " okunamadı: kök öğe " + form.root +
                    " olmalı, bulunan: " + root.name() + ".");

  std::vector<Record> items;
  for (pugi::xml_node element : root.children(form.item)) {
    // Starts from the record's defaults, and a missing element keeps them. Example: a job without
    // Id gets a fresh value from NewGuid, and one without TimeOfDay gets 02:00.
    Record record;
    for (pugi::xml_node child : element.children()) {
      if (child.type() != pugi::node_element) continue;
      for (size_t i = 0; i < form.fieldCount; ++i) {
        const Field<Record>& field = form.fields[i];
        // Child elements whose names match no field are ignored. When a name appears twice, the
        // later element overwrites the earlier value.
        if (std::string_view(child.name()) != field.name) continue;
        const std::string text = TextOf(child);
        try {
          std::visit([&](auto member) { ReadValue(text, record.*member); }, field.member);
        } catch (const ZevaError& e) {
          // Example: a bad RetryCount in the third Job element is reported with its line and
          // column, item number 3, the field name RetryCount, and the inner message.
          std::string where = Where(xml, child.offset_debug());
          throw ZevaError(std::string(form.file) + " okunamadı: " +
                          (where.empty() ? std::string() : where + ", ") +
                          std::to_string(items.size() + 1) + ". " + form.item + " öğesi, " +
                          field.name + ": " + e.what());
        }
        // Field names are unique within each table, so the first match is the only one.
        break;
      }
    }
    items.push_back(std::move(record));
  }
  return items;
}

// --- Store files -----------------------------------------------------------------------

template <typename Record>
std::vector<Record> LoadStore(const Document<Record>& form, const std::string& path) {
  // Held across Ensure and the read, so a save from another thread of this process cannot replace
  // the file partway through a load.
  std::lock_guard lock(StoreMutex());
  Paths::Ensure();
  auto& files = platform::Env::Current().Files();
  // A store that does not exist yet is an empty list. A file that exists but is empty goes on to
  // Parse and fails there with no root element.
  if (!files.Exists(path)) return {};
  std::string xml;
  try {
    xml = files.ReadAll(path);
  } catch (const ZevaError& e) {
    if (e.code() == winerr::kFileNotFound) return {};  // deleted since the test above
    throw;
  }
  return Parse(form, xml);
}

// The content is formatted by the caller before this lock is taken. A value that cannot be
// formatted therefore throws before any file is touched.
void SaveStore(const std::string& path, const std::string& content) {
  std::lock_guard lock(StoreMutex());
  Paths::Ensure();
  // When the file already exists, its old content is kept as jobs.xml.previous or
  // status.xml.previous.
  ReplaceContent(path, content, path + ".previous");
}

}  // namespace

// --- Public operations -------------------------------------------------------------------

std::string FormatFlag(bool v) { return v ? "true" : "false"; }

// Only the four exact forms are accepted after Trim; any other text throws with the original text
// quoted.
bool ParseFlag(const std::string& text) {
  const std::string s = Trim(text);
  if (s == "true" || s == "1") return true;
  if (s == "false" || s == "0") return false;
  throw ZevaError(Quote(text) +
                  " geçerli bir mantıksal değer değil (true, false, 1 ya da 0 olmalı).");
}

// The message quotes the original text, shortened by Quote when it is long.
int32_t ParseInteger(const std::string& text) {
  std::optional<int32_t> v = ParseInt32(text);
  if (!v) throw ZevaError(Quote(text) + " geçerli bir 32 bit tam sayı değil.");
  return *v;
}

Ticks ParseTime(const std::string& text) {
  std::optional<Ticks> v = ParseIsoUtc(text);
  if (!v) throw ZevaError(Quote(text) + " geçerli bir tarih ve saat değil.");
  return *v;
}

// The same conversions without any file access: text in, records out, and the reverse.
std::string FormatJobs(const JobList& jobs) { return Format(kJobsDocument, jobs.Items); }
JobList ParseJobs(const std::string& xml) { return JobList{Parse(kJobsDocument, xml)}; }
std::string FormatStatuses(const StatusList& statuses) {
  return Format(kStatusDocument, statuses.Items);
}
StatusList ParseStatuses(const std::string& xml) {
  return StatusList{Parse(kStatusDocument, xml)};
}

// Each load reads and parses the whole file again, and nothing is cached between calls.
JobList LoadJobs() { return JobList{LoadStore(kJobsDocument, Paths::Jobs())}; }
StatusList LoadStatuses() { return StatusList{LoadStore(kStatusDocument, Paths::Statuses())}; }
void SaveJobs(const JobList& jobs) { SaveStore(Paths::Jobs(), FormatJobs(jobs)); }
void SaveStatuses(const StatusList& statuses) {
  SaveStore(Paths::Statuses(), FormatStatuses(statuses));
}

// Lets other readers apply the same raw-XML checks and the same position format to their own
// files.
void RequireWellFormed(const char* file, const std::string& xml) { CheckWellFormed(file, xml); }
std::string XmlPosition(const std::string& xml, ptrdiff_t offset) { return Where(xml, offset); }

// Writes content to a new temporary file beside path, then either replaces path with it, keeping
// the old file as backup, or renames it into place. The temporary file is removed on failure when
// this call created it.
void ReplaceContent(const std::string& path, const std::string& content,
                    const std::string& backup) {
  auto& files = platform::Env::Current().Files();
  // A new GUID per call keeps concurrent writers of one path from sharing a temporary name; for
  // example, status.xml gets status.xml.<guid>.tmp.
  const std::string temp = path + "." + NewGuid() + ".tmp";
  // Cleared only when CreateNew reports that the name already exists, so the cleanup below never
  // deletes a file this call did not create.
  bool tempIsOurs = true;
  try {
    std::unique_ptr<platform::WritableFile> file;
    try {
      file = files.CreateNew(temp);
    } catch (const ZevaError& e) {
      // Somebody else's file under that name: not ours to delete.
      if (e.code() == winerr::kFileExists) tempIsOurs = false;
      throw;
    }
    // Content is written, flushed and closed before the file takes path's place.
    file->Write(content);
    file->Flush();
    file->Close();
    file.reset();
    // Replace is used only when path exists. The first save of a store has no file yet, so it
    // renames instead and leaves no backup.
    if (files.Exists(path))
      files.Replace(path, temp, backup);
    else
      files.Rename(temp, path);
  } catch (...) {
    // The writer lives inside the try block, so unwinding has already destroyed it when this runs.
    // A failing delete is swallowed so that the original error is the one rethrown.
    if (tempIsOurs) {
      try {
        if (files.Exists(temp)) files.Delete(temp);
      } catch (...) {
      }
    }
    throw;
  }
}

}  // namespace zeva::Storage
