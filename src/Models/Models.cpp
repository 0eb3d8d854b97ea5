/*
 * Maps the three enumerations to and from their stored names, using name tables indexed by each
 * enumerator's number.
 */
#include "Models/Models.h"

namespace zeva {
namespace {

// Member names as stored, indexed by the enumeration's number.
constexpr const char* kConflictModeNames[] = {"ChangedOnly", "SkipExisting", "OverwriteAlways"};
constexpr const char* kScheduleModeNames[] = {"Interval", "Daily", "Weekly"};
constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

// A number outside the table, which a cast can produce, gives an empty name instead of reading
// past the array.
template <typename Enum, size_t N>
const char* NameOf(Enum v, const char* const (&names)[N]) {
  auto i = static_cast<size_t>(v);
  return i < N ? names[i] : "";
}

// The search is linear, exact and case-sensitive, so "monday" finds nothing. The matching index
// becomes the enumerator, which means each table's order must follow the enum's numbers.
template <typename Enum, size_t N>
std::optional<Enum> Lookup(const std::string& s, const char* const (&names)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (s == names[i]) return static_cast<Enum>(i);
  return std::nullopt;
}

}  // namespace

const char* ToString(ConflictMode v) { return NameOf(v, kConflictModeNames); }
const char* ToString(ScheduleMode v) { return NameOf(v, kScheduleModeNames); }
const char* ToString(DayOfWeek v) { return NameOf(v, kDayNames); }

std::optional<ConflictMode> ParseConflictMode(const std::string& s) {
  return Lookup<ConflictMode>(s, kConflictModeNames);
}
std::optional<ScheduleMode> ParseScheduleMode(const std::string& s) {
  return Lookup<ScheduleMode>(s, kScheduleModeNames);
}
std::optional<DayOfWeek> ParseDayOfWeek(const std::string& s) {
  return Lookup<DayOfWeek>(s, kDayNames);
}

}  // namespace zeva
