/*
 * Builds the tray's texts from the public snapshot and opens the management window. Failures
 * become text for the caller instead of escaping: a read error fills both texts, and a failed
 * start returns its message.
 */
#include "TrayAgent/TrayTexts.h"

#include "Common/Error.h"
#include "TrayPublicStatus/TrayPublicStatus.h"
#include "TrayWindowSignal/TrayWindowSignal.h"

namespace zeva::TrayAgent {

StatusTexts ReadStatusTexts() {
  StatusTexts texts;
  try {
    std::optional<TrayPublicSnapshot> snapshot = TrayPublicStatus::Read();
    texts.details = TrayPublicStatus::Details(snapshot);
    texts.history = TrayPublicStatus::HistoryDetails(snapshot);
    // Without a snapshot, the details also name the file where it is expected.
    if (!snapshot) texts.details += "\r\n\r\nÖzet dosyası: " + TrayPublicStatus::FilePath();
  } catch (const std::exception& error) {
    texts.details = std::string("Durum kaydı okunamadı: ") + error.what() +
                    "\r\nDosya: " + TrayPublicStatus::FilePath();
    texts.history = texts.details;
  }
  return texts;
}

std::optional<std::string> OpenProgram(platform::Desktop& desktop) {
  const std::string failure = "Yönetim ekranı açılamadı: ";
  try {
    // A running window that took the show signal needs no new process.
    if (TrayWindowSignal::Signal()) return std::nullopt;
    const std::string program = desktop.SiblingProgram(kWindowProgram);
    if (program.empty()) return failure + "Yönetim uygulaması bulunamadı.";
    desktop.RunElevated(program, {"--from-tray"});
    return std::nullopt;
  } catch (const ZevaError& error) {
    // A cancelled elevation prompt is the user's choice, not a failure, so no box follows.
    if (error.code() == winerr::kCancelled) return std::nullopt;
    return failure + error.what();
  } catch (const std::exception& error) {
    return failure + error.what();
  }
}

}  // namespace zeva::TrayAgent
