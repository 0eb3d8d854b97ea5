/*
 * Turns collected overview logs into one HTML page. CollectRows walks the input folder for files
 * named overview.log and reads each one through DecodeUtf8 and ReadOverviewLog. ReadOverviewLog
 * splits lines and fields and keeps the latest run per job, using ParseStamp and a LocalZone for
 * stamps without an offset. CollectRows then labels the rows by folder and sorts them. RenderPage
 * escapes every cell and marks runs healthy or stale against a given current time, and Main parses
 * the arguments, runs both steps, writes the file and reports through the out and err strings with
 * exit code 0, 1 or 2.
 */
#include "CentralReport.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace central_report {
namespace fs = std::filesystem;
namespace {

constexpr Micros kMicrosPerSecond = 1'000'000;
// A run becomes stale once it is more than this many microseconds old, which is one day.
constexpr Micros kStaleAfter = 86'400 * kMicrosPerSecond;
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years start in March here: January and February count as the end of the previous year, so the
  // leap day is the year's last day. Worked example for 1970-01-01: y becomes 1969, era 4, yoe
  // 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  // Inverse of DaysFromCivil: 0 gives back 1970, 1, 1. Negative day counts floor to the previous
  // era, so dates before 1970 come out right.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // month must be 1 to 12; ParseStamp checks it before calling.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads exactly `count` digits at `at`.
bool Digits(std::string_view s, size_t& at, size_t count, int& value) {
  // On failure `at` is left unchanged, but `value` may hold a partial number.
  if (at + count > s.size()) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = s[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += count;
  return true;
}

// "+hh", "+hhmm", "+hh:mm" (and "-"), at the end of the text.
std::optional<int> OffsetSeconds(std::string_view s) {
  if (s.empty() || (s[0] != '+' && s[0] != '-')) return std::nullopt;
  const int sign = s[0] == '-' ? -1 : 1;
  size_t at = 1;
  int hours = 0, minutes = 0;
  if (!Digits(s, at, 2, hours)) return std::nullopt;
  // Minutes are optional. After the hours only an optional colon and exactly two digits may
  // follow, so "+3" and "+03:0" both fail.
  if (at < s.size()) {
    if (s[at] == ':') ++at;
    if (!Digits(s, at, 2, minutes)) return std::nullopt;
  }
  // Example: "-0530" gives -(5 * 3600 + 30 * 60) = -19800.
  if (at != s.size() || hours > 23 || minutes > 59) return std::nullopt;
  return sign * (hours * 3600 + minutes * 60);
}

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// "2025-03-04 01:02" in UTC.
std::string MinuteText(Micros utc) {
  // Floors toward minus infinity. For utc = -1, seconds becomes -1, then days -1 and rest 86399,
  // printed as 1969-12-31 23:59.
  Micros seconds = utc / kMicrosPerSecond;
  if (utc % kMicrosPerSecond < 0) --seconds;
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int y = 0, m = 0, d = 0;
  CivilFromDays(days, y, m, d);
  std::string year = std::to_string(y);
  // Years below 1000 are zero-padded to four digits.
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return year + "-" + Two(m) + "-" + Two(d) + " " + Two(static_cast<int>(rest / 3600)) + ":" +
         Two(static_cast<int>(rest % 3600 / 60));
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    // CR, LF and CRLF each end a line. An empty line yields an empty view, and a final line break
    // adds no trailing empty line.
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  // Empty fields are kept: "a||b" gives three fields, and a line without a bar gives one.
  for (size_t bar = line.find('|'); bar != std::string_view::npos; bar = line.find('|', start)) {
    fields.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

std::string ReadWholeFile(const fs::path& path) {
  std::error_code ec;
  // Anything but a regular file throws, such as a folder named overview.log or a link to a missing
  // target; is_regular_file follows links.
  if (!fs::is_regular_file(path, ec))
    throw std::runtime_error(path.string() + " okunamadı: normal bir dosya değil.");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  // A stream that failed to open or read throws instead of yielding a partial log.
  if (!in || in.bad()) throw std::runtime_error(path.string() + " okunamadı.");
  return text.str();
}

std::string MachineLabel(const fs::path& incoming, const fs::path& log) {
  // The label is the log's folder relative to the input folder. An empty result becomes ".", and
  // DecodeUtf8 turns invalid name bytes into replacement characters.
  const fs::path folder = log.parent_path().lexically_relative(incoming);
  const std::string label = folder.empty() ? std::string(".") : folder.string();
  return DecodeUtf8(label);
}

std::string Cell(std::string_view text, const char* cls = "") {
  return std::string("<td class=\"") + cls + "\">" + EscapeHtml(text) + "</td>";
}

constexpr const char* kPageHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"tr\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<title>Zeva Bilgisayar | Yedekleme İzleme</title>\n"
    "<style>\n"
    "body { font-family: \"Segoe UI\", Arial; margin: 40px; background: #f7f6fa; color: #181323; }\n"
    "table { width: 100%; border-collapse: collapse; background: #fff; }\n"
    "th, td { padding: 12px; border-bottom: 1px solid #ddd; text-align: left; }\n"
    "h1 { color: #5736a5; }\n"
    ".bad { color: #b32827; font-weight: bold; }\n"
    ".ok { color: #21784f; font-weight: bold; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<h1>Zeva Bilgisayar Yedekleme — Merkezi Özet (Çevrimdışı)</h1>\n";

constexpr const char* kTableHead =
    "<table>\n"
    "<thead><tr><th>Müşteri/Makine</th><th>Görev Kimliği</th><th>Son deneme (UTC)</th>"
    "<th>Durum</th><th>Kopya</th><th>Atlandı</th><th>Hata</th></tr></thead>\n"
    "<tbody>\n";

constexpr const char* kPageFoot =
    "</tbody>\n"
    "</table>\n"
    "<p>Bu rapor canlı izleme yapmaz; sunuculardaki overview.log dosyalarını düzenli ve güvenli "
    "biçimde toplamanız gerekir.</p>\n"
    "</body>\n"
    "</html>\n";

constexpr const char* kUsage = "kullanım: central_report [-h] incoming output\n";
constexpr const char* kHelp =
    "\n"
    "Toplanan overview.log dosyalarından çevrimdışı bir HTML özeti oluşturur.\n"
    "\n"
    "konumsal argümanlar:\n"
    "  incoming    müşteri makine klasörlerinin bulunduğu dizin\n"
    "  output      oluşturulacak HTML raporu\n"
    "\n"
    "seçenekler:\n"
    "  -h, --help  bu yardım iletisini gösterir ve çıkar\n";

}  // namespace

LocalZone MachineZone() {
  return [](const WallTime& w) -> std::optional<int64_t> {
    std::tm tm{};
    tm.tm_year = w.year - 1900;
    tm.tm_mon = w.month - 1;
    tm.tm_mday = w.day;
    tm.tm_hour = w.hour;
    tm.tm_min = w.minute;
    tm.tm_sec = w.second;
    tm.tm_isdst = -1;  // the zone's own rule for that date
    const std::time_t t = std::mktime(&tm);
    // -1 is mktime's error value, but it is also a real time one second before the epoch, so it is
    // accepted when the year is 1969.
    if (t == static_cast<std::time_t>(-1) && tm.tm_year != 69) return std::nullopt;
    return static_cast<int64_t>(t);
  };
}

std::string DecodeUtf8(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF keep length 0; each becomes one replacement
    // character and advances one byte.
    if (b >= 0xC2 && b <= 0xDF) length = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    }
    // The longest valid start of a sequence becomes one replacement character.
    size_t good = length == 0 ? 0 : 1;
    // Counts how many bytes after the lead fit their allowed range; only the second byte has the
    // narrowed bounds. Example: E2 82 41 gives good = 2, so E2 82 becomes one replacement and 0x41
    // is decoded on the next pass. A sequence cut off by the end of input stops here too.
    while (good > 0 && good < length && i + good < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[i + good]);
      const unsigned char lo = good == 1 ? low : 0x80, hi = good == 1 ? high : 0xBF;
      if (c < lo || c > hi) break;
      ++good;
    }
    if (length != 0 && good == length) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out += kReplacement;
      // Skips the whole valid prefix, or one byte when the lead itself is invalid, so the loop
      // always advances.
      i += std::max<size_t>(good, 1);
    }
  }
  return out;
}

std::optional<Micros> ParseStamp(std::string_view s, const LocalZone& zone) {
  size_t at = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The date part has a fixed width: a four-digit year and two-digit month and day, joined by
  // hyphens.
  if (!Digits(s, at, 4, year) || at >= s.size() || s[at++] != '-' || !Digits(s, at, 2, month) ||
      at >= s.size() || s[at++] != '-' || !Digits(s, at, 2, day))
    return std::nullopt;
  // The calendar check includes leap years: 2023-02-29 is rejected and 2024-02-29 accepted.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || year < 1)
    return std::nullopt;
  Micros fraction = 0;
  std::optional<int> offset;
  // A date alone leaves the time at 00:00:00 with no offset, so it is read as local midnight.
  if (at < s.size()) {
    if (s[at] != 'T' && s[at] != 't' && s[at] != ' ') return std::nullopt;
    ++at;
    // Hours may stand alone, and seconds come only after minutes: "T01", "T01:02" and "T01:02:03"
    // all read.
    if (!Digits(s, at, 2, hour)) return std::nullopt;
    if (at < s.size() && s[at] == ':') {
      ++at;
      if (!Digits(s, at, 2, minute)) return std::nullopt;
      if (at < s.size() && s[at] == ':') {
        ++at;
        if (!Digits(s, at, 2, second)) return std::nullopt;
        if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
          ++at;
          const size_t first = at;
          // Each digit is worth a tenth of the one before: ".25" gives 200000 + 50000 = 250000
          // microseconds, and from the seventh digit on the scale is 0.
          Micros scale = 100'000;
          while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
            fraction += (s[at] - '0') * scale;  // digits past the sixth add nothing
            scale /= 10;
            ++at;
          }
          if (at == first) return std::nullopt;
        }
      }
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    if (at < s.size()) {
      // Z counts only as the very last character. Any other rest must be a whole offset, or the
      // stamp fails.
      if ((s[at] == 'Z' || s[at] == 'z') && at + 1 == s.size()) {
        offset = 0;
      } else {
        offset = OffsetSeconds(s.substr(at));
        if (!offset) return std::nullopt;
      }
    }
  }
  int64_t seconds = 0;
  if (offset) {
    // With an offset the local fields are shifted back to UTC: "2025-03-04T03:00+03:00" comes to
    // midnight UTC of that day.
    seconds = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
              hour * 3600 + minute * 60 + second - *offset;
  } else {
    // Without an offset the zone decides, and a time it cannot place fails the whole stamp.
    std::optional<int64_t> local = zone({year, month, day, hour, minute, second});
    if (!local) return std::nullopt;
    seconds = *local;
  }
  return seconds * kMicrosPerSecond + fraction;
}

std::vector<Run> ReadOverviewLog(std::string_view bytes, const LocalZone& zone) {
  // The text is decoded first, so every later step and every stored field is valid UTF-8.
  const std::string text = DecodeUtf8(bytes);
  std::vector<Run> runs;
  // Maps each job to its index in runs. This keeps the order in which jobs first appear while
  // later lines overwrite the run.
  std::map<std::string, size_t, std::less<>> byJob;
  for (std::string_view line : SplitLines(text)) {
    const std::vector<std::string_view> f = SplitFields(line);
    // The fields are time, job, status, copied, skipped and errors, in that order.
    if (f.size() != 6) continue;
    const std::optional<Micros> time = ParseStamp(f[0], zone);
    if (!time) continue;
    Run run{*time, std::string(f[1]), std::string(f[2]), std::string(f[3]), std::string(f[4]),
            std::string(f[5])};
    auto found = byJob.find(run.job);
    if (found == byJob.end()) {
      byJob.emplace(run.job, runs.size());
      runs.push_back(std::move(run));
    } else if (run.time > runs[found->second].time) {
      runs[found->second] = std::move(run);
    }
  }
  return runs;
}

std::vector<Row> CollectRows(const fs::path& incoming, const LocalZone& zone) {
  std::vector<Row> rows;
  std::error_code ec;
  // A missing or unreadable input folder gives no rows rather than an error.
  if (!fs::is_directory(incoming, ec)) return rows;
  std::vector<fs::path> logs;
  // Linked folders are not followed: a link back up would never end.
  fs::recursive_directory_iterator it(incoming, ec), end;
  // Errors when starting the walk, during it, or at its end each throw with the system's message.
  if (ec) throw std::runtime_error(incoming.string() + " okunamadı: " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) throw std::runtime_error(incoming.string() + " okunamadı: " + ec.message());
    // Only the file name is matched, so an overview.log at any depth, the input folder itself
    // included, is collected.
    if (it->path().filename() == "overview.log") logs.push_back(it->path());
  }
  if (ec) throw std::runtime_error(incoming.string() + " okunamadı: " + ec.message());
  for (const fs::path& log : logs) {
    const std::string machine = MachineLabel(incoming, log);
    // Every run from one log shares that log's machine label.
    for (Run& run : ReadOverviewLog(ReadWholeFile(log), zone)) rows.push_back({machine, std::move(run)});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    // UTF-8 byte order is code point order.
    if (a.machine != b.machine) return a.machine < b.machine;
    return a.run.job < b.run.job;
  });
  return rows;
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Bytes other than these five are copied unchanged, so multi-byte UTF-8 passes through.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#x27;"; break;
      default: out += c;
    }
  }
  return out;
}

// A run exactly 24 hours old is not yet stale, and a run stamped in the future never is.
bool IsStale(const Run& run, Micros nowUtc) { return nowUtc - run.time > kStaleAfter; }

bool IsHealthy(const Run& run, Micros nowUtc) {
  return run.status == "BAŞARILI" && !IsStale(run, nowUtc);
}

std::string RenderPage(const std::vector<Row>& rows, Micros nowUtc) {
  std::string page = kPageHead;
  // The creation time is shown to the minute in UTC, like every run time.
  page += "<p>Son raporlar | Oluşturma: " + MinuteText(nowUtc) + " UTC</p>\n";
  page += kTableHead;
  for (const Row& row : rows) {
    const std::string status =
        row.run.status + (IsStale(row.run, nowUtc) ? " / 24 saattir güncel değil" : "");
    page += "<tr>" + Cell(row.machine) + Cell(row.run.job) + Cell(MinuteText(row.run.time)) +
            Cell(status, IsHealthy(row.run, nowUtc) ? "ok" : "bad") + Cell(row.run.copied) +
            Cell(row.run.skipped) + Cell(row.run.errors) + "</tr>\n";
  }
  page += kPageFoot;
  return page;
}

int Main(const std::vector<std::string>& args, std::string& out, std::string& err,
         Micros nowUtc, const LocalZone& zone) {
  std::vector<std::string> positional, unknown;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    // Help wins wherever it appears before "--", even after unknown options.
    if (!optionsEnded && (arg == "-h" || arg == "--help")) {
      out += std::string(kUsage) + kHelp;
      return 0;
    }
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      unknown.push_back(arg);
    } else {
      positional.push_back(arg);
    }
  }
  std::string problem;
  if (positional.size() < 2) {
    problem = positional.empty() ? "şu argümanlar gerekli: incoming, output"
                                 : "şu argüman gerekli: output";
  } else {
    // Positionals after the second are reported together with the unknown options.
    for (size_t i = 2; i < positional.size(); ++i) unknown.push_back(positional[i]);
    if (!unknown.empty()) {
      problem = "tanınmayan argümanlar:";
      for (const std::string& u : unknown) problem += " " + u;
    }
  }
  if (!problem.empty()) {
    // Usage errors exit with 2 and touch no file.
    err += std::string(kUsage) + "central_report: hata: " + problem + "\n";
    return 2;
  }

  try {
    // The page is built before the output file is opened, so a failing read leaves any existing
    // report untouched.
    const std::vector<Row> rows = CollectRows(positional[0], zone);
    const std::string page = RenderPage(rows, nowUtc);
    std::ofstream file(positional[1], std::ios::binary | std::ios::trunc);
    file << page;
    file.close();
    // Closing first lets a failed write or flush show up in the stream state.
    if (!file) throw std::runtime_error(positional[1] + " yazılamadı.");
    out += std::to_string(rows.size()) + " görev için HTML raporu oluşturuldu: " + positional[1] +
           "\n";
    return 0;
  } catch (const std::exception& e) {
    err += std::string("central_report: hata: ") + e.what() + "\n";
    // Any exception from reading or writing ends with exit code 1 and its message in err.
    return 1;
  }
}

}  // namespace central_report
