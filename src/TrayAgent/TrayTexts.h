#pragma once

// The tray agent apart from its widgets: the texts made from the public
// snapshot (never from the private stores) and the opening of the
// management window.

#include <optional>
#include <string>

#include "Platform/Desktop.h"

namespace zeva::TrayAgent {

inline constexpr const char* kTooltipAtStart = "Zeva Bilgisayar Yedekleme";
inline constexpr const char* kTooltipLocked = "Zeva Bilgisayar Yedekleme | Yönetim kilitli";
inline constexpr const char* kStatusAtStart = "Son yedekleme: Kontrol ediliyor...";
inline constexpr const char* kStatusLocked = "Son yedekleme: Kilitli";
inline constexpr const char* kDetailsTitle = "Zeva Bilgisayar Yedekleme - Son Yedekleme";
inline constexpr const char* kHistoryTitle = "Zeva Bilgisayar Yedekleme - Son 10 İşlem";
inline constexpr const char* kAppTitle = "Zeva Bilgisayar Yedekleme";
// The window program beside the tray executable.
inline constexpr const char* kWindowProgram = "ZevaBilgisayarYedekleme";

struct StatusTexts {
  std::string details;
  std::string history;
};

// UpdateStatus: the snapshot's details and history texts; a missing
// snapshot adds the file's path to the details, a snapshot that cannot be
// read makes both texts the failure with the path.
StatusTexts ReadStatusTexts();

// "Programı Aç": the show signal to a running window, else the window
// program started with "--from-tray" through elevation, waiting for it to
// end. Returns the text of the failure box, or nothing (also when the user
// declined the elevation prompt).
std::optional<std::string> OpenProgram(platform::Desktop& desktop);

}  // namespace zeva::TrayAgent
