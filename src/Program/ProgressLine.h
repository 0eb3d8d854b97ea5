#pragma once

// The live progress of a console run: one line on the terminal's standard
// error, rewritten in place, gone before the counts line is printed.
// Standard output never carries it, so it holds only the command's result.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Common/Time.h"
#include "LiveProgress/LiveProgress.h"
#include "Platform/Platform.h"

namespace zeva::Program {

// "Kaynak taranıyor | Taranan: 120 | Hata: 0" while the scan runs, then
// "Kopyalanıyor | Dosya 3/10 | K:2 A:1 H:0 | 1,5 MB / 4,0 MB", the last part
// only while a file is being transferred.
std::string ProgressText(const ProgressInfo& info);
// Bytes in B, KB, MB, GB or TB (1024 steps), one decimal with a comma above B.
std::string SizeText(int64_t bytes);

class ProgressLine {
 public:
  // Runs publish on every file and every MiB: a few redraws a second are
  // readable, more only load the terminal.
  static constexpr Ticks kMinRedrawInterval = kTicksPerSecond / 4;
  // Kept below the narrowest usual terminal, since a wrapped line can no
  // longer be rewritten with a carriage return.
  static constexpr size_t kMaxWidth = 79;

  explicit ProgressLine(platform::Console& console) : console_(console) {}

  // Redraws the line at once for the first record and a new phase, else at
  // most once per kMinRedrawInterval of the platform clock.
  void Show(const ProgressInfo& info);
  // Blanks the line and puts the cursor back at its start; nothing when no
  // line is shown.
  void Clear();

 private:
  platform::Console& console_;
  size_t shownWidth_ = 0;
  bool shown_ = false;
  Ticks lastDrawnUtc_ = kMinTime;
  std::string lastPhase_;
};

// Shows the progress of the runs of its lifetime when standard error is a
// terminal, through the process-wide progress observer; removes the observer
// and clears the line when it ends (also on the error path).
class ProgressLineScope {
 public:
  ProgressLineScope();
  ~ProgressLineScope();
  ProgressLineScope(const ProgressLineScope&) = delete;
  ProgressLineScope& operator=(const ProgressLineScope&) = delete;

 private:
  std::unique_ptr<ProgressLine> line_;  // null when standard error is redirected
};

}  // namespace zeva::Program
