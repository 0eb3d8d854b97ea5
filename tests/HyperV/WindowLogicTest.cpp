// What the two Hyper-V windows decide, without a display.

#include <gtest/gtest.h>

#include "HyperV/HyperVFixture.h"
#include "HyperVManager/ManagerLogic.h"
#include "HyperVScheduleForm/ScheduleFormLogic.h"

namespace zeva::hypervtest {
namespace {

namespace m = hyperv::manager;
namespace s = hyperv::scheduleform;

std::string Value(const std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == name) return args[i + 1];
  return "<none>";
}

// The VM name keeps its spaces and quotes. An empty stage and an all-space backup both go out as a
// single space encoded.
TEST(ManagerLogicTest, ValuesTravelEncodedAsTypedAndBlankAsOneSpace) {
  m::Fields f;
  f.vm = " Web \"01\" $x ";
  f.target = "\\\\nas\\yedek";
  f.stage = "";
  f.backup = "   ";
  auto args = m::WorkerArguments(m::Action::kBackup, f);
  // Six option/value pairs; unset restore takes its default.
  EXPECT_EQ(args.size(), 12u);
  EXPECT_EQ(Value(args, "-Action"), "Backup");
  EXPECT_EQ(Value(args, "-VmB64"), B64(" Web \"01\" $x "));
  EXPECT_EQ(Value(args, "-StageB64"), B64(" "));
  EXPECT_EQ(Value(args, "-BackupB64"), B64(" "));
  EXPECT_EQ(Value(args, "-RestoreB64"), B64("D:\\ZevaHyperV_Kurtarma"));
  EXPECT_EQ(m::Fields().stage, "D:\\ZevaHyperV_Gecici");
}

TEST(ManagerLogicTest, ChecksGateAndLines) {
  m::Fields f;
  // MissingField returns the message for the first blocking gap, and nothing when the action needs
  // no fields, as for List.
  EXPECT_EQ(m::MissingField(m::Action::kBackup, f), "VM adı ve QNAP hedef klasörü gerekli.");
  EXPECT_EQ(m::MissingField(m::Action::kVerify, f), "Yedek klasörünü belirtin.");
  EXPECT_EQ(m::MissingField(m::Action::kRestore, f), "Yedek klasörünü belirtin.");
  EXPECT_FALSE(m::MissingField(m::Action::kList, f));
  EXPECT_FALSE(m::NeedsPassword(m::Action::kList));
  EXPECT_TRUE(m::NeedsPassword(m::Action::kVerify));
  EXPECT_TRUE(m::NeedsConfirmation(m::Action::kRestore));
  EXPECT_FALSE(m::NeedsConfirmation(m::Action::kBackup));
  EXPECT_EQ(m::ResultLine(0), "İşlem başarıyla tamamlandı.");
  EXPECT_EQ(m::ResultLine(1), "İşlem BAŞARISIZ (kod=1).");
  // A worker that could not be started is reported with code -1.
  EXPECT_EQ(m::StartFailedLines("x"), (std::vector<std::string>{"Başlatılamadı: x", "İşlem BAŞARISIZ (kod=-1)."}));
  EXPECT_EQ(m::ErrorLine("HYPER-V HATA: y"), "HATA: HYPER-V HATA: y");
  EXPECT_EQ(m::StartedLine(m::Action::kRestore), "Başlatıldı: Restore");
  // WorkerPath joins the folder and ZevaHyperV with a backslash.
  EXPECT_EQ(m::WorkerMissing(m::WorkerPath("C:\\opt\\zeva")), "Hyper-V modülü bulunamadı: C:\\opt\\zeva\\ZevaHyperV");
}

TEST(ScheduleFormLogicTest, ArgumentsFollowTheFields) {
  // InitialFields trims the VM and target, and a blank stage falls back to the default folder.
  s::Fields f = s::InitialFields("Web01 ", " \\\\nas\\yedek ", "  ");
  EXPECT_EQ(f.stage, "D:\\ZevaHyperV_Gecici");
  // Index 1 of the frequency list is Weekly and weekday index 6 is Sunday.
  f.frequencyIndex = 1;
  f.weekdayIndex = 6;  // Pazar
  f.hour = 7;
  f.minute = 5;
  auto args = s::Arguments(s::Action::kCreate, f, false);
  EXPECT_EQ(Value(args, "-Frequency"), "Weekly");
  EXPECT_EQ(Value(args, "-Weekday"), "Sunday");
  // Hour and minute are zero-padded to HH:mm: 7 and 5 give 07:05.
  EXPECT_EQ(Value(args, "-Time"), "07:05");
  EXPECT_EQ(Value(args, "-KeepCount"), "7");
  EXPECT_EQ(Value(args, "-VmB64"), B64("Web01"));  // trimmed
  EXPECT_EQ(Value(args, "-TargetB64"), B64("\\\\nas\\yedek"));
  // KeepCount is always sent last, defaulting to 7, unless the account flag follows it.
  EXPECT_EQ(args.back(), "7");
  // Daily still sends the weekday shown.
  f.frequencyIndex = 0;
  args = s::Arguments(s::Action::kStatus, f, false);
  EXPECT_EQ(Value(args, "-Frequency"), "Daily");
  EXPECT_EQ(Value(args, "-Weekday"), "Sunday");
  // With true, -CredentialInput is appended after the other arguments.
  EXPECT_EQ(s::Arguments(s::Action::kCreate, f, true).back(), "-CredentialInput");
}

TEST(ScheduleFormLogicTest, AccountRules) {
  s::Fields f = s::InitialFields("Web01", "\\\\nas\\yedek", "");
  // HalfAccount only applies to Create. A user without a password blocks Create, but not Status.
  EXPECT_FALSE(s::HalfAccount(s::Action::kCreate, f));
  EXPECT_FALSE(s::SendsAccount(s::Action::kCreate, f));
  f.user = "yedekçi ";
  EXPECT_EQ(s::HalfAccount(s::Action::kCreate, f), "QNAP kullanıcı adı ve şifresini birlikte girin.");
  EXPECT_FALSE(s::HalfAccount(s::Action::kStatus, f));
  f.password = "p ";
  EXPECT_TRUE(s::SendsAccount(s::Action::kCreate, f));
  EXPECT_FALSE(s::SendsAccount(s::Action::kStatus, f));
  // The user name is trimmed; the password is sent exactly as typed, trailing space included.
  EXPECT_EQ(s::AccountInput(f), B64("yedekçi") + "\n" + B64("p ") + "\n");
  f.vm = " ";
  EXPECT_EQ(s::MissingTarget(f), "VM adı ve QNAP hedefi boş bırakılamaz.");
  EXPECT_EQ(s::ConfirmationOf(s::Action::kRemove)->title, "Zamanlamayı kaldır");
  EXPECT_EQ(s::ConfirmationOf(s::Action::kStartTest)->title, "Hyper-V test");
  // Create asks no confirmation; Remove and the test start do.
  EXPECT_FALSE(s::ConfirmationOf(s::Action::kCreate));
  EXPECT_EQ(s::ResultLine(0), "İşlem tamamlandı.");
  EXPECT_EQ(s::ResultLine(2), "BAŞARISIZ, hata kodu 2");
}

}  // namespace
}  // namespace zeva::hypervtest
