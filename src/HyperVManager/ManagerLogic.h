#pragma once

// What the Hyper-V manager window decides, without widgets: the fields'
// defaults, the checks before an operation, the worker's arguments and the
// lines the window writes. The Qt shell (qt/) only shows and asks.

#include <optional>
#include <string>
#include <vector>

namespace zeva::hyperv::manager {

enum class Action { kList, kBackup, kVerify, kRestore };

struct Fields {
  std::string vm;
  std::string target;
  std::string stage = "D:\\ZevaHyperV_Gecici";
  std::string backup;
  std::string restore = "D:\\ZevaHyperV_Kurtarma";
};

inline constexpr const char* kTitle = "Zeva Bilgisayar Yedekleme - Hyper-V Sürümü";
inline constexpr const char* kHeading = "Hyper-V | Canlı dışa aktarma ve kurtarma kopyası";
inline constexpr const char* kOpeningLine =
    "Yedekler doğrudan VHDX kopyalamaz; Hyper-V Export-VM ile alınır. İlk kurtarma testi izole ortamda yapılmalıdır.";
inline constexpr const char* kRestoreQuestion =
    "Yedek doğrulandıktan sonra YENİ KİMLİKLİ, KAPALI ve AĞI KESİK VM oluşturulacak. Var olan VM silinmez. Devam "
    "edilsin mi?";
inline constexpr const char* kRestoreTitle = "Hyper-V kurtarma";
inline constexpr const char* kBusyForSchedule = "Devam eden Hyper-V işlemi var.";
inline constexpr const char* kCloseRefused = "Hyper-V işlemi sürüyor. İşlem tamamlanmadan pencere kapatılamaz.";

// "List", "Backup", "Verify", "Restore".
const char* ActionName(Action action);
const char* ButtonCaption(Action action);
// The message that stops the operation before anything starts, if any.
std::optional<std::string> MissingField(Action action, const Fields& fields);
bool NeedsConfirmation(Action action);
bool NeedsPassword(Action action);
// The worker beside the program: "<program folder>\ZevaHyperV".
std::string WorkerPath(const std::string& programFolder);
std::string WorkerMissing(const std::string& workerPath);
// Every value as typed, Base64 of its UTF-8 bytes; a blank field travels as
// the encoding of one space, so no argument is ever empty.
std::vector<std::string> WorkerArguments(Action action, const Fields& fields);
std::string StartedLine(Action action);
std::string ErrorLine(const std::string& line);
std::string ResultLine(int exitCode);
std::vector<std::string> StartFailedLines(const std::string& message);

}  // namespace zeva::hyperv::manager
