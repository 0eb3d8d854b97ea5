#include <algorithm>
#include <optional>
#include <string>

#include "Common/Text.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "EnterpriseBackup/TransferSteps.h"
#include "Platform/Platform.h"

namespace zeva::EnterpriseBackup {
namespace {

constexpr Ticks kTicksPerMs = kTicksPerSecond / 1000;

}  // namespace

// The check and the claim happen under one lock, so two transfers starting
// together never both count the same free bytes.
FreeSpaceShare::Claim::Claim(FreeSpaceShare& share, const std::string& folder, int64_t size,
                             ByteProgress& forward)
    : share_(share), forward_(forward), size_(size), remaining_(size) {
  std::lock_guard lock(share_.mutex_);
  const int64_t needed = size + kFreeSpaceMargin;
  if (!share_.GrantedByLastReading(needed)) {
    auto& env = platform::Env::Current();
    const std::optional<int64_t> free = env.Files().FreeSpace(folder);
    if (free && *free - share_.StillNeeded() < needed) throw ZevaError(kNoFreeSpaceMessage);
    share_.lastFree_.reset();
    if (free && env.Files().IsNetworkVolume(folder)) {
      share_.lastFree_ = *free - share_.StillNeeded();
      share_.lastReadUtc_ = env.Time().UtcNow();
    }
  }
  if (share_.lastFree_) *share_.lastFree_ -= size;
  share_.claims_.push_back(this);
}

bool FreeSpaceShare::GrantedByLastReading(int64_t needed) {
  if (!lastFree_ || *lastFree_ < needed) return false;
  const Ticks age = platform::Env::Current().Time().UtcNow() - lastReadUtc_;
  return age >= 0 && age < kFreeSpaceReuseMs * kTicksPerMs;
}

FreeSpaceShare::Claim::~Claim() {
  std::lock_guard lock(share_.mutex_);
  std::erase(share_.claims_, this);
}

// What is already written takes its room on the volume, and the free space
// the platform reports has gone down by it; only the rest is still claimed.
// A transfer that starts over claims its whole file again.
void FreeSpaceShare::Claim::Bytes(int64_t done, int64_t total) {
  remaining_.store(std::max<int64_t>(0, size_ - done), std::memory_order_relaxed);
  forward_.Bytes(done, total);
}

bool WorkAtStart::KnownAbsent(const std::string& folder, const std::string& workBase) {
  std::lock_guard lock(mutex_);
  if (!listed_) {
    listed_ = true;
    auto& files = platform::Env::Current().Files();
    if (files.IsNetworkVolume(folder)) {
      try {
        std::unordered_set<std::string> present;
        for (const platform::DirEntry& entry : files.List(folder)) {
          const std::string name = UpperInvariant(entry.name);
          present.insert(name.substr(0, name.find('.')));
        }
        present_ = std::move(present);
      } catch (const std::exception&) {
        // Unknown: every work name is looked at.
      }
    }
  }
  const std::string name = UpperInvariant(workBase.substr(workBase.find_last_of('\\') + 1));
  if (!asked_.insert(name).second || !present_) return false;
  return !present_->contains(name);
}

void WorkAtStart::LookAgain(const std::string& workBase) {
  std::lock_guard lock(mutex_);
  asked_.insert(UpperInvariant(workBase.substr(workBase.find_last_of('\\') + 1)));
}

int64_t FreeSpaceShare::StillNeeded() {
  int64_t needed = 0;
  for (const Claim* claim : claims_) needed += claim->remaining_.load(std::memory_order_relaxed);
  return needed;
}

// The chunk's bytes are allowed limit-many per second from when it began
// reading, or from when the run's earlier bytes were allowed, whichever is
// later; so idle time between files earns no burst. The pause ends there,
// but no later than a second after the latest pause handed out (or now).
void BandwidthPacer::Pace(int64_t bytes, Ticks chunkStartedUtc, const StopTest& stop) {
  if (limitKBs_ <= 0) return;
  platform::Clock& clock = platform::Env::Current().Time();
  Ticks wake = 0;
  {
    std::lock_guard lock(mutex_);
    const Ticks now = clock.UtcNow();
    const double ticks = static_cast<double>(bytes) * static_cast<double>(kTicksPerSecond) /
                         (static_cast<double>(limitKBs_) * 1024.0);
    due_ = std::max(due_, chunkStartedUtc) + static_cast<Ticks>(ticks);
    wake = std::min(due_, std::max(pausedUntil_, now) + kMaxBandwidthPauseMs * kTicksPerMs);
    if (wake - now <= kTicksPerMs) return;
    pausedUntil_ = wake;
  }
  for (;;) {
    const Ticks left = wake - clock.UtcNow();
    if (left <= kTicksPerMs) return;
    ThrowIfStopped(stop);
    clock.SleepMs(static_cast<int>(std::min<Ticks>(left / kTicksPerMs, kMaxBandwidthPauseMs)));
  }
}

}  // namespace zeva::EnterpriseBackup
