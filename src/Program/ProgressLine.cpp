/*
 * Turns each progress record into one status line and redraws it in place on standard error.
 * ProgressText builds the text and SizeText formats its byte counts. ProgressLine::Show throttles
 * redraws, cuts the text to kMaxWidth characters and pads it with blanks over a longer previous
 * line. ProgressLineScope creates the line only when standard error is a terminal and installs a
 * process-wide observer that forwards each record to Show. On destruction it removes that observer
 * before blanking the line.
 */
#include "Program/ProgressLine.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace zeva::Program {
namespace {

// Characters as the terminal counts them: UTF-8 lead bytes.
size_t Width(const std::string& text) {
  size_t width = 0;
  for (unsigned char c : text) {
    // Continuation bytes have the form 10xxxxxx and only the other bytes start a character, so a
    // two-byte letter such as 'ğ' counts once.
    if ((c & 0xC0) != 0x80) ++width;
  }
  return width;
}

std::string CutToWidth(const std::string& text, size_t width) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // The cut falls on the lead byte of the character numbered `width` (counting from zero), so
    // exactly `width` characters stay and no multi-byte character is split; shorter text comes
    // back whole.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == width)
      return text.substr(0, i);
  }
  return text;
}

}  // namespace

std::string SizeText(int64_t bytes) {
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  // Example: 1536 bytes give 1536 * 10 / 1024 = 15 tenths of a KB, printed as "1,5 KB".
  if (bytes < 1024) return std::to_string(bytes) + " B";
  // Tenths of the unit, rounded down, in integers: no locale decides the comma.
  int64_t tenths = bytes * 10 / 1024;
  size_t unit = 0;
  // Each step divides by 1024 while the value reaches 1024 of the current unit, and TB is the last
  // unit. Example: 5368709120 bytes give 52428800 tenths of a KB, then 51200 tenths of a MB, then
  // 50 tenths of a GB, printed as "5,0 GB".
  while (tenths >= 10 * 1024 && unit + 1 < std::size(kUnits)) {
    tenths /= 1024;
    ++unit;
  }
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " " + kUnits[unit];
}

std::string ProgressText(const ProgressInfo& info) {
  // A zero total means the file count is not known yet, as during the scan, so only the scanned
  // and error counts appear.
  if (info.Total == 0) {
    return info.Phase + " | Taranan: " + std::to_string(info.Scanned) +
           " | Hata: " + std::to_string(info.Errors);
  }
  std::string text = info.Phase + " | Dosya " + std::to_string(info.Processed) + "/" +
                     std::to_string(info.Total) + " | K:" + std::to_string(info.Copied) +
                     " A:" + std::to_string(info.Skipped) + " H:" + std::to_string(info.Errors);
  if (info.CurrentTotal > 0)
    text += " | " + SizeText(info.CurrentBytes) + " / " + SizeText(info.CurrentTotal);
  return text;
}

void ProgressLine::Show(const ProgressInfo& info) {
  const Ticks now = platform::Env::Current().Time().UtcNow();
  // The first record and a phase change draw at once. Other records within a quarter second of the
  // last drawing are dropped, not queued.
  if (shown_ && info.Phase == lastPhase_ && now - lastDrawnUtc_ < kMinRedrawInterval) return;
  const std::string text = CutToWidth(ProgressText(info), kMaxWidth);
  const size_t width = Width(text);
  // Blanks cover what is left of a longer previous line.
  console_.Err("\r" + text + std::string(shownWidth_ > width ? shownWidth_ - width : 0, ' '));
  // The kept width is the widest line drawn since the last Clear, so Clear blanks everything any
  // earlier line covered.
  shownWidth_ = std::max(shownWidth_, width);
  shown_ = true;
  lastDrawnUtc_ = now;
  lastPhase_ = info.Phase;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  console_.Err("\r" + std::string(shownWidth_, ' ') + "\r");
  shown_ = false;
  shownWidth_ = 0;
}

ProgressLineScope::ProgressLineScope() {
  platform::Console& console = platform::Env::Current().Terminal();
  if (!console.ErrIsTerminal()) return;
  line_ = std::make_unique<ProgressLine>(console);
  ProgressLine* line = line_.get();
  // The lambda holds a raw pointer, which stays valid because the destructor removes the observer
  // before line_ is destroyed.
  LiveProgress::SetObserver([line](const ProgressInfo& info) {
    try {
      line->Show(info);
    } catch (...) {
      // What the terminal shows must never end a run.
    }
  });
}

ProgressLineScope::~ProgressLineScope() {
  if (!line_) return;
  LiveProgress::SetObserver(nullptr);
  try {
    line_->Clear();
  } catch (...) {
  }
}

}  // namespace zeva::Program
