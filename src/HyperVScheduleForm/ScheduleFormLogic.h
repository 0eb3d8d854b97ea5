#pragma once

// What the Hyper-V schedule window decides, without widgets: defaults,
// checks, the schedule program's arguments, the account hand-over on
// standard input and the lines it writes. The Qt shell (qt/) only shows and
// asks.

#include <optional>
#include <string>
#include <vector>

namespace zeva::hyperv::scheduleform {

enum class Action { kCreate, kStatus, kTestNas, kStartTest, kRemove };

struct Fields {
  std::string vm, target, stage;
  int frequencyIndex = 0;  // "Her gün", "Haftalık"
  int weekdayIndex = 5;    // "Pazartesi" .. "Pazar"; "Cumartesi"
  int hour = 2, minute = 0;
  int keepCount = 7;
  std::string user, password;
};

inline constexpr const char* kTitle = "Zeva Bilgisayar - Hyper-V Otomatik Zamanlama";
inline constexpr const char* kHeading = "Hyper-V | Günlük / haftalık otomatik yedekleme";
inline constexpr const char* kNote =
    "Boş bırakılırsa mevcut kayıt korunur (varsa). Şifre Windows DPAPI ile korunur; zamanlanmış görev SYSTEM "
    "hesabıyla NAS'a bağlanır.";
inline constexpr const char* kOpeningLines[] = {
    "Bu zamanlama Windows Görev Zamanlayıcısı üzerinde, kullanıcı oturumu kapalıyken de çalışır.",
    "İlk yedeklemeden sonra QNAP üzerinde SHA-256 doğrulaması ve izole VM geri yüklemesi test edin."};
inline constexpr const char* kFrequencies[] = {"Her gün", "Haftalık"};
inline constexpr const char* kWeekdays[] = {"Pazartesi", "Salı", "Çarşamba", "Perşembe", "Cuma", "Cumartesi", "Pazar"};
inline constexpr const char* kCloseRefused = "Zamanlama işlemi sürüyor. Bitmesini bekleyin.";

// The manager's staging folder, or "D:\ZevaHyperV_Gecici" when it is blank.
Fields InitialFields(const std::string& vm, const std::string& target, const std::string& stage);

const char* ActionName(Action action);
const char* ButtonCaption(Action action);
struct Confirmation {
  std::string text, title;
};
std::optional<Confirmation> ConfirmationOf(Action action);
// "VM adı ve QNAP hedefi boş bırakılamaz." when either is blank.
std::optional<std::string> MissingTarget(const Fields& fields);
// Saving with exactly one of the account fields filled.
std::optional<std::string> HalfAccount(Action action, const Fields& fields);
// An account travels only with "Zamanlamayı Kaydet" and both fields filled.
bool SendsAccount(Action action, const Fields& fields);
std::string ProgramPath(const std::string& programFolder);
std::string ProgramMissing(const std::string& path);
std::vector<std::string> Arguments(Action action, const Fields& fields, bool sendsAccount);
// The two Base64 lines of the account (user trimmed), or nothing.
std::string AccountInput(const Fields& fields);
std::string StartedLine(Action action);
std::string ErrorLine(const std::string& line);
std::string ResultLine(int exitCode);
std::vector<std::string> StartFailedLines(const std::string& message);

}  // namespace zeva::hyperv::scheduleform
