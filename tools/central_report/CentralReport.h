#pragma once

// The offline central report: overview logs collected from many machines
// ("overview.log" files at any depth below one folder) turned into one static
// HTML page with the latest run of every job of every machine.
//
// Times are microseconds since 1970-01-01 00:00:00 UTC.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace central_report {

using Micros = int64_t;

// A wall-clock time without zone, read as the local time of this machine.
struct WallTime {
  int year, month, day, hour, minute, second;
};
// Answers the UTC seconds of a local wall-clock time (nothing when the
// machine cannot tell).
using LocalZone = std::function<std::optional<int64_t>(const WallTime&)>;
// The zone of the machine that runs the tool.
LocalZone MachineZone();

struct Run {
  Micros time = 0;
  std::string job, status, copied, skipped, errors;
};

struct Row {
  std::string machine;  // folder relative to the input folder; "." for the folder itself
  Run run;
};

// Bytes as UTF-8 text: a leading byte-order mark dropped, every invalid
// sequence replaced by U+FFFD.
std::string DecodeUtf8(std::string_view bytes);

// ISO 8601 date and time: "Z" or an offset (+03:00, +0300, +03), any number
// of fraction digits (kept to the microsecond), a date alone is midnight, a
// stamp without zone is local time. Nothing when it does not read.
std::optional<Micros> ParseStamp(std::string_view text, const LocalZone& zone);

// The latest run of each job in one overview log (ties: the earlier line),
// in the order the jobs first appear. Lines with another number of
// "|"-separated fields than six, or with an unreadable time, are skipped.
std::vector<Run> ReadOverviewLog(std::string_view bytes, const LocalZone& zone);

// Every "overview.log" below `incoming` (itself included), sorted by machine
// and job id. A missing folder gives no rows; a log or folder that cannot be
// read throws std::runtime_error.
std::vector<Row> CollectRows(const std::filesystem::path& incoming, const LocalZone& zone);

// &, <, >, " and ' as character references.
std::string EscapeHtml(std::string_view text);

// Stale: more than 24 hours between the run and `nowUtc`. Healthy: status
// exactly "BAŞARILI" and not stale.
bool IsStale(const Run& run, Micros nowUtc);
bool IsHealthy(const Run& run, Micros nowUtc);

// The whole page, UTF-8.
std::string RenderPage(const std::vector<Row>& rows, Micros nowUtc);

// The command line: `args` without the program name. Returns the exit code.
int Main(const std::vector<std::string>& args, std::string& out, std::string& err,
         Micros nowUtc, const LocalZone& zone);

}  // namespace central_report
