// ZevaHyperVSchedule end to end: settings, sealed accounts, units in a temp
// unit folder, and the scheduled run against a folder-backed hypervisor.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "HyperV/HyperVFixture.h"

namespace zeva::hypervtest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::ordered_json;

// GUID of the only VM the fixture adds for these tests; the manifest test swaps it out to fake a
// backup of another VM.
constexpr const char* kVmId = "11111111-2222-3333-4444-555555555555";

class ScheduleTest : public ::testing::Test, public HyperVFixture {
 protected:
  // Each test starts with one VM, Web01, known to the folder-backed hypervisor.
  ScheduleTest() { AddVm("Web01", kVmId); }

  // Action and target always come first, and extra arguments are appended after them. The VM name
  // and target are passed through B64, the form the program reads for its -VmB64 and -TargetB64
  // options.
  Result Action(const std::string& action, const std::string& target, std::vector<std::string> extra = {},
                const std::string& input = std::string()) {
    std::vector<std::string> args = {"-Action", action, "-VmB64", B64("Web01"), "-TargetB64", B64(target)};
    args.insert(args.end(), extra.begin(), extra.end());
    return Schedule(args, input);
  }
  // A default staging folder is always inserted ahead of the caller's arguments. Tests that pass
  // their own -StageB64 therefore put it second, and they expect that later value to be the one
  // saved.
  Result Create(const std::string& target, std::vector<std::string> extra = {}, const std::string& input = "") {
    std::vector<std::string> args = {"-StageB64", B64(Win("stage"))};
    args.insert(args.end(), extra.begin(), extra.end());
    return Action("Create", target, args, input);
  }
  fs::path Settings() const { return DataFolder() / "HyperVSchedules"; }
  // The ids of the saved schedules.
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    if (!fs::exists(Settings())) return ids;
    for (const auto& e : fs::directory_iterator(Settings())) {
      std::string n = e.path().filename().string();
      if (n.size() == 28 && n.rfind("HV-", 0) == 0 && n.substr(23) == ".json") ids.push_back(n.substr(3, 20));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Each schedule has its own log under Settings()/Logs, named after its id.
  std::string Log(const std::string& id) const { return ReadFile(Settings() / "Logs" / ("HV-" + id + ".log")); }
};

// The expected id is a fixed 20-character value, so it must come out the same on every run for
// this VM and target.
TEST_F(ScheduleTest, TheIdFollowsTheVmAndTheNormalisedTarget) {
  ASSERT_EQ(Create("\\\\nas\\yedek\\hv").exitCode, 0);
  EXPECT_THAT(Ids(), ::testing::ElementsAre("c483ae823ddcb6ef02d4"));
  // Another letter case addresses the same schedule; a trailing backslash another one.
  Result run = Create("\\\\NAS\\Yedek\\HV");
  // The second Create reports the task name of the existing schedule rather than a new one, which
  // shows the case-folded target gave the same id.
  EXPECT_THAT(run.out, HasSubstr("\\ZevaBilgisayar\\HV-c483ae823ddcb6ef02d4 ;"));
  EXPECT_EQ(Ids().size(), 1u);
  // The trailing backslash is not normalised away, so this target gets a second settings file.
  ASSERT_EQ(Create("\\\\nas\\yedek\\hv\\").exitCode, 0);
  EXPECT_EQ(Ids().size(), 2u);
}

TEST_F(ScheduleTest, CreateWritesSettingsAndUnitsAndStatusShowsThem) {
  Result run = Create(Win("target"), {"-Frequency", "Weekly", "-Weekday", "Sunday", "-Time", "03:30", "-KeepCount", "9"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(Ids().size(), 1u);
  std::string id = Ids()[0];
  // Standard output is compared whole: the task path with the id, the schedule summary, and the
  // reminder that scheduling is not an access test.
  EXPECT_EQ(run.out, "ZAMANLAMA KAYDEDİLDİ: \\ZevaBilgisayar\\HV-" + id +
                         " ; Weekly Sunday 03:30\n"
                         "Zamanlama olusturuldu. Sistem hesabi QNAP paylasimina erisemeyebilir; bu bir izin testi "
                         "degildir. TEST ET ile yetkiyi ve yedegi dogrulayin.\n");
  std::string text = ReadFile(Settings() / ("HV-" + id + ".json"));
  // The settings file must not begin with a UTF-8 byte-order mark.
  EXPECT_NE(text.rfind("\xEF\xBB\xBF", 0), 0u);
  // ordered_json keeps keys in file order, so the loop below checks the order in which the fields
  // were written, not just that they exist.
  Json s = Json::parse(text);
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
  EXPECT_THAT(keys, ::testing::ElementsAre("Format", "Id", "VMName", "VMId", "TargetRoot", "StageRoot", "Frequency",
                                           "Weekday", "Time", "KeepCount", "SavedUtc"));
  EXPECT_EQ(s["TargetRoot"], Win("target"));
  EXPECT_EQ(s["KeepCount"], 9);

  // Create writes a service and a timer into the unit folder, named after the schedule id.
  std::string service = ReadFile(Units() / ("ZevaBilgisayar-HV-" + id + ".service"));
  std::string timer = ReadFile(Units() / ("ZevaBilgisayar-HV-" + id + ".timer"));
  EXPECT_THAT(service, HasSubstr("Description=Zeva Bilgisayar Hyper-V otomatik yedekleme - Web01\n"));
  EXPECT_THAT(service, HasSubstr("User=root\n"));
  // The scheduled service only calls the schedule program back with Run and the id. VM and target
  // are read again from the settings file at run time.
  EXPECT_THAT(service, HasSubstr("/ZevaHyperVSchedule\" \"-Action\" \"Run\" \"-Id\" \"" + id + "\"\n"));
  EXPECT_THAT(service, HasSubstr("RuntimeMaxSec=infinity\n"));
  // Weekly on Sunday at 03:30 becomes a calendar line with the weekday prefix; the daily form
  // below has none.
  EXPECT_THAT(timer, HasSubstr("OnCalendar=Sun *-*-* 03:30:00\n"));
  EXPECT_THAT(timer, HasSubstr("Persistent=true\n"));

  // Saved again as a daily schedule: the weekday stays stored and shown.
  ASSERT_EQ(Create(Win("target"), {"-Frequency", "Daily", "-Time", "02:00"}).exitCode, 0);
  timer = ReadFile(Units() / ("ZevaBilgisayar-HV-" + id + ".timer"));
  EXPECT_THAT(timer, HasSubstr("OnCalendar=*-*-* 02:00:00\n"));
  run = Action("Status", Win("target"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The second Create passed no -Weekday, yet Status shows Saturday next to Daily.
  EXPECT_THAT(run.out, HasSubstr("VM: Web01 | Saat: 02:00 | Daily Saturday\n"));
  EXPECT_THAT(run.out, HasSubstr("QNAP kimlik bilgileri: Kayıt yok (SYSTEM hesabı kullanılır)\n"));
  // The second save passed no -KeepCount, so the earlier 9 is replaced by 7.
  EXPECT_THAT(run.out, HasSubstr("Yedek sınırı (uyarı): 7 | Otomatik yedek silme: KAPALI\n"));
  EXPECT_THAT(run.out, HasSubstr(" ZAMANLAMA KAYDEDİLDİ: Daily Saturday 02:00 VM=Web01\n"));
}

TEST_F(ScheduleTest, CreateRefusals) {
  // binding marks refusals raised while arguments are parsed. Their message lacks the program's
  // own "HYPER-V ZAMANLAMA HATASI" prefix, so only a substring is checked.
  struct Case {
    std::vector<std::string> args;
    std::string input, message;
    bool binding = false;
  };
  // Each case is one invalid Create. Hours must be two digits and below 24. KeepCount 1 and 31
  // fall outside the accepted range, while 7 and 9 pass elsewhere. Staging must be a local
  // absolute path, not nested with the target. An account is refused for a local target, for a
  // single input line and for a blank user. A blank target is refused.
  std::vector<Case> cases = {
      {{"-TargetB64", B64(Win("t")), "-Time", "24:00"}, "", "Saat HH:mm biçiminde olmalı."},
      {{"-TargetB64", B64(Win("t")), "-Time", "7:30"}, "", "Saat HH:mm biçiminde olmalı."},
      {{"-TargetB64", B64(Win("t")), "-KeepCount", "1"}, "", "KeepCount", true},
      {{"-TargetB64", B64(Win("t")), "-KeepCount", "31"}, "", "KeepCount", true},
      {{"-TargetB64", B64(Win("t")), "-Frequency", "Hourly"}, "", "Frequency", true},
      {{"-TargetB64", B64(Win("t")), "-StageB64", B64("\\\\nas\\s")}, "", "Yerel geçici alan mutlak yerel disk yolu olmalı."},
      {{"-TargetB64", B64(Win("Yedek")), "-StageB64", B64(Win("Yedek") + "\\tmp")}, "", "Hedef ve geçici klasör iç içe olamaz."},
      {{"-TargetB64", B64(Win("t")), "-CredentialInput"}, B64("u") + "\n" + B64("p") + "\n",
       "QNAP kimlik bilgisi yalnızca UNC paylaşımıyla kullanılabilir: \\\\sunucu\\paylasim"},
      {{"-TargetB64", B64("\\\\nas\\yedek"), "-CredentialInput"}, B64("u") + "\n", "NAS kullanıcı bilgileri alınamadı."},
      {{"-TargetB64", B64("\\\\nas\\yedek"), "-CredentialInput"}, B64(" ") + "\n" + B64("p") + "\n",
       "QNAP kullanıcı adı ve şifresi gerekli."},
      {{"-TargetB64", B64(" ")}, "", "Geçerli bir hedef klasörü gerekli."},
  };
  for (const auto& c : cases) {
    // Labels any failure in the loop with the case's expected message.
    SCOPED_TRACE(c.message);
    // Arguments are built by hand here so each case can follow the default staging folder with its
    // own.
    std::vector<std::string> args = {"-Action", "Create", "-VmB64", B64("Web01"), "-StageB64", B64(Win("stage"))};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result run = Schedule(args, c.input);
    EXPECT_EQ(run.exitCode, 1);
    if (c.binding) {
      EXPECT_THAT(run.err, HasSubstr(c.message));
      EXPECT_THAT(run.err, Not(HasSubstr("HYPER-V ZAMANLAMA HATASI")));
    } else {
      // Program-level refusals print exactly one prefixed line on standard error.
      EXPECT_EQ(run.err, "HYPER-V ZAMANLAMA HATASI: " + c.message + "\n");
    }
    // A refused Create must leave no settings file and must not even create the unit folder.
    EXPECT_TRUE(Ids().empty());
    EXPECT_FALSE(fs::exists(Units()));
  }
  // Equal staging and target are saved; the worker refuses them at the first run.
  EXPECT_EQ(Create(Win("same"), {"-StageB64", B64(Win("same"))}).exitCode, 0);
}

TEST_F(ScheduleTest, TheSealedAccountIsBoundToItsSchedule) {
  const std::string target = "\\\\127.0.0.1\\yedek\\hv";
  // The password contains a double quote and a dollar sign, so it must survive being passed on as
  // input without quoting trouble.
  Result run = Create(target, {"-CredentialInput"}, B64("yedekçi") + "\n" + B64("Gizli\"Parola$1") + "\n");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string id = Ids()[0];
  fs::path cred = Settings() / ("HV-" + id + ".nascred");
  // The sealed account is stored as a single line that does not contain the password text.
  std::string blob = ReadFile(cred);
  EXPECT_EQ(blob.find('\n'), std::string::npos);
  EXPECT_EQ(blob.find("Gizli"), std::string::npos);
  // No .nascred.new file may remain after the save.
  EXPECT_FALSE(fs::exists(Settings() / ("HV-" + id + ".nascred.new")));
  EXPECT_THAT(Log(id), HasSubstr("QNAP hesabı bu makinede DPAPI ile korumalı kaydedildi; parolalar günlüğe yazılmaz."));
  EXPECT_THAT(Log(id), Not(HasSubstr("Gizli")));
  EXPECT_THAT(Action("Status", target).out, HasSubstr("QNAP kimlik bilgileri: Bu makinede şifreli kayıtlı\n"));
  // Saving again without an account keeps it.
  ASSERT_EQ(Create(target).exitCode, 0);
  // Create without -CredentialInput leaves the stored account byte for byte as it was.
  EXPECT_EQ(ReadFile(cred), blob);

  // Copied under another schedule's name, it does not open.
  const std::string other = "\\\\127.0.0.1\\yedek\\diger";
  ASSERT_EQ(Create(other).exitCode, 0);
  std::string otherId;
  for (const auto& i : Ids())
    if (i != id) otherId = i;
  fs::copy_file(cred, Settings() / ("HV-" + otherId + ".nascred"));
  // The copied blob does not open under the other id. Run fails and logs an error before any
  // backup starts.
  run = Schedule({"-Action", "Run", "-Id", otherId});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr("HYPER-V ZAMANLAMA HATASI: "));
  EXPECT_THAT(Log(otherId), HasSubstr(" HATA: "));
  EXPECT_THAT(Log(otherId), Not(HasSubstr("YEDEKLEME BAŞLADI")));
}

TEST_F(ScheduleTest, RunBacksUpAndWarnsAboveTheKeepCountWithoutDeleting) {
  ASSERT_EQ(Create(Win("target"), {"-KeepCount", "7"}).exitCode, 0);
  std::string id = Ids()[0];
  // Run needs the target folder to exist; RunFailuresAreLogged shows the error given when it is
  // missing.
  fs::create_directories(root() / "target");
  Result run = Schedule({"-Action", "Run", "-Id", id});
  ASSERT_EQ(run.exitCode, 0) << run.err << Log(id);
  std::string log = Log(id);
  EXPECT_THAT(log, HasSubstr(" YEDEKLEME BAŞLADI: VM=Web01\r\n"));
  EXPECT_THAT(log, HasSubstr(" YEDEK BAŞARILI VE SHA256 DOĞRULANDI: "));
  EXPECT_THAT(log, HasSubstr(" YEDEKLEME BAŞARILI: VM=Web01\r\n"));
  EXPECT_THAT(log, Not(HasSubstr("KAPASİTE")));
  // After the first run the target holds exactly one published folder with the ZevaHyperV_ prefix.
  fs::path first = OnlyFolder(root() / "target", "ZevaHyperV_");

  // Six more copies make seven: no warning; two more make nine.
  auto copyAs = [&](const std::string& name) { fs::copy(first, root() / "target" / name, fs::copy_options::recursive); };
  // Five copies plus the first backup make six; the next Run publishes the seventh.
  for (int i = 0; i < 5; ++i) copyAs("ZevaHyperV_20260101T00000" + std::to_string(i) + "Z_x");
  // Not counted: another VM's, an incomplete one, one without a manifest, a
  // link, an unreadable manifest.
  copyAs(".zeva_incomplete_20260101T000000Z_x");
  copyAs("ZevaHyperV_20260102T000000Z_other");
  {
    // Rewrites the VM GUID in the copied manifest so the folder belongs to a different VM.
    std::string m = ReadFile(root() / "target/ZevaHyperV_20260102T000000Z_other/zeva-manifest.json");
    m.replace(m.find(kVmId), 36, "99999999-2222-3333-4444-555555555555");
    WriteFile(root() / "target/ZevaHyperV_20260102T000000Z_other/zeva-manifest.json", m);
  }
  fs::create_directories(root() / "target/ZevaHyperV_20260103T000000Z_empty");
  fs::create_directory_symlink(first, root() / "target/ZevaHyperV_20260104T000000Z_link");
  // A manifest that is not valid JSON is reported by folder name, and the run still exits 0.
  WriteFile(root() / "target/ZevaHyperV_20260105T000000Z_bad/zeva-manifest.json", "{not json");
  ASSERT_EQ(Schedule({"-Action", "Run", "-Id", id}).exitCode, 0);
  log = Log(id);
  // Six existing backups plus this run's one make exactly the limit of 7, so no warning is
  // expected.
  EXPECT_THAT(log, Not(HasSubstr("KAPASİTE")));  // exactly seven
  EXPECT_THAT(log, HasSubstr("MANİFEST UYARISI: ZevaHyperV_20260105T000000Z_bad"));

  // After the second run there are seven. With this copy there are eight, and the next run makes
  // nine, which is the number the warning must report.
  copyAs("ZevaHyperV_20260101T000009Z_x");
  run = Schedule({"-Action", "Run", "-Id", id});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_THAT(Log(id), HasSubstr("KAPASİTE UYARISI: 9 yedek bulundu, hedef sınır 7. Pilot sürüm eski yedekleri otomatik silmez."));
  int published = 0;
  for (const auto& e : fs::directory_iterator(root() / "target"))
    if (e.path().filename().string().rfind("ZevaHyperV_", 0) == 0) ++published;
  // Nine counted backups plus the other VM's, the empty, the link and the bad folders make 13
  // prefixed folders. Nothing was deleted.
  EXPECT_EQ(published, 13);  // nothing deleted
}

TEST_F(ScheduleTest, RunFailuresAreLogged) {
  // An id that is not 20 hexadecimal digits writes no log.
  Result run = Schedule({"-Action", "Run", "-Id", "../../etc/passwd"});
  // The id is rejected before any path is built from it, so no log is written and the Logs folder
  // is never created.
  EXPECT_EQ(run.err, "HYPER-V ZAMANLAMA HATASI: Geçersiz plan ID.\n");
  EXPECT_FALSE(fs::exists(Settings() / "Logs"));

  // Staging equal to the target passes Create. The refusal comes from the worker at run time.
  ASSERT_EQ(Create(Win("target"), {"-StageB64", B64(Win("target"))}).exitCode, 0);
  std::string id = Ids()[0];
  fs::create_directories(root() / "target");
  run = Schedule({"-Action", "Run", "-Id", id});
  EXPECT_EQ(run.exitCode, 1);
  // The worker's own exit code is passed on in the schedule program's error. The log keeps both
  // the worker's line and the schedule's line, each ending in CRLF.
  EXPECT_EQ(run.err, "HYPER-V ZAMANLAMA HATASI: VM yedeklemesi başarısız; kod=1\n");
  EXPECT_THAT(Log(id), HasSubstr(" HYPER-V HATA: Yedek hedefi, geçici alan ve geri yükleme alanı birbiriyle iç içe olamaz.\r\n"));
  EXPECT_THAT(Log(id), HasSubstr(" HATA: VM yedeklemesi başarısız; kod=1\r\n"));

  // A settings file whose Id differs from its name is refused.
  std::string other = "0123456789abcdef0123";
  // The copied settings still carry the old Id inside, so the name and the content disagree.
  fs::copy_file(Settings() / ("HV-" + id + ".json"), Settings() / ("HV-" + other + ".json"));
  run = Schedule({"-Action", "Run", "-Id", other});
  EXPECT_EQ(run.err, "HYPER-V ZAMANLAMA HATASI: Zamanlama ayarı doğrulanamadı.\n");

  // A target the task cannot reach.
  fs::remove_all(root() / "target");
  // Once the target folder is gone, Run stops with the access error instead of starting the
  // worker.
  run = Schedule({"-Action", "Run", "-Id", id});
  EXPECT_THAT(run.err, HasSubstr("Hedef paylaşım SYSTEM hesabından erişilemiyor."));
}

TEST_F(ScheduleTest, ProbeWritesReadsAndDeletesItsFile) {
  ASSERT_EQ(Create(Win("target")).exitCode, 0);
  std::string id = Ids()[0];
  // Without the target folder, Probe fails with the access message.
  Result run = Schedule({"-Action", "Probe", "-Id", id});
  EXPECT_EQ(run.err, "HYPER-V ZAMANLAMA HATASI: NAS hedef klasörüne erişilemedi; paylaşım/alt klasör ve izinleri kontrol edin.\n");
  fs::create_directories(root() / "target");
  run = Schedule({"-Action", "Probe", "-Id", id});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(Log(id), HasSubstr("NAS ERİŞİM TESTİ BAŞARILI: okuma/yazma/silme izinleri doğrulandı."));
  // The probe file is written, read and deleted, leaving the target empty.
  EXPECT_TRUE(fs::is_empty(root() / "target"));

  // TestNas registers the probe unit with its five-minute limit.
  run = Action("TestNas", Win("target"));
  // TestNas writes a separate PROBE service for the same id, with no timer, so it runs only when
  // started.
  std::string probe = ReadFile(Units() / ("ZevaBilgisayar-HV-PROBE-" + id + ".service"));
  EXPECT_THAT(probe, HasSubstr("\"-Action\" \"Probe\" \"-Id\" \"" + id + "\""));
  EXPECT_THAT(probe, HasSubstr("RuntimeMaxSec=5min\n"));
  EXPECT_THAT(probe, HasSubstr("Description=Zeva Hyper-V QNAP okuma/yazma testi\n"));
  EXPECT_FALSE(fs::exists(Units() / ("ZevaBilgisayar-HV-PROBE-" + id + ".timer")));
}

TEST_F(ScheduleTest, RemoveTakesTasksAccountAndSettingsAndKeepsTheLog) {
  const std::string target = "\\\\127.0.0.1\\yedek\\hv";
  ASSERT_EQ(Create(target, {"-CredentialInput"}, B64("u") + "\n" + B64("p") + "\n").exitCode, 0);
  std::string id = Ids()[0];
  // This also creates the probe unit, which Remove must delete as well: the unit folder is empty
  // afterwards.
  Action("TestNas", target);
  Result run = Action("Remove", target);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "Zamanlama kaldırıldı. QNAP üzerindeki yedek dosyaları silinmedi.\n");
  EXPECT_TRUE(Ids().empty());
  EXPECT_FALSE(fs::exists(Settings() / ("HV-" + id + ".nascred")));
  EXPECT_TRUE(fs::is_empty(Units()));
  // The schedule's log survives Remove.
  EXPECT_TRUE(fs::exists(Settings() / "Logs" / ("HV-" + id + ".log")));
  // With no settings left, a second Remove is refused.
  run = Action("Remove", target);
  EXPECT_EQ(run.err, "HYPER-V ZAMANLAMA HATASI: Bu VM ve hedef için kayıtlı zamanlama yok.\n");

  // A task deleted by hand makes Remove fail and leaves the settings.
  ASSERT_EQ(Create(target).exitCode, 0);
  // With its service unit missing, Remove exits 1 and keeps the settings file.
  fs::remove(Units() / ("ZevaBilgisayar-HV-" + id + ".service"));
  run = Action("Remove", target);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Ids().size(), 1u);
  // A VM that no longer exists fails at the lookup.
  fs::remove_all(Host() / "Web01");
  run = Action("Status", target);
  EXPECT_EQ(run.err, "HYPER-V ZAMANLAMA HATASI: Hyper-V \"Web01\" adlı bir sanal makine bulamadı.\n");
}

TEST_F(ScheduleTest, HostileNamesStayOneWordOfTheUnit) {
  // The name carries quotes, $, %, a backslash, a semicolon and a newline followed by a unit
  // directive. The unit must keep all of this inside one value.
  const std::string name = "Web \"x\" $HOME %n\\ ;\nExecStartPre=/bin/false";
  AddVm("odd", "44444444-2222-3333-4444-555555555555", "Off", 1, 1000, name);
  Result run = Schedule({"-Action", "Create", "-VmB64", B64(name), "-TargetB64", B64(Win("t")), "-StageB64",
                         B64(Win("s"))});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string id = Ids()[0];
  std::string service = ReadFile(Units() / ("ZevaBilgisayar-HV-" + id + ".service"));
  // The newline in the name must not start a new line in the unit file.
  EXPECT_EQ(service.find("\nExecStartPre"), std::string::npos);
  int execLines = 0;
  // Counts lines that begin with "Exec": only the single ExecStart may be present.
  for (size_t p = service.find("\nExec"); p != std::string::npos; p = service.find("\nExec", p + 1)) ++execLines;
  EXPECT_EQ(execLines, 1);
  // The settings keep the name exactly; the run hands it to the worker
  // encoded, so the backup finds the VM.
  EXPECT_EQ(Json::parse(ReadFile(Settings() / ("HV-" + id + ".json")))["VMName"], name);
  fs::create_directories(root() / "t");
  run = Schedule({"-Action", "Run", "-Id", id});
  // The exact name from the settings still finds the VM, so the backup succeeds.
  EXPECT_EQ(run.exitCode, 0) << run.err << Log(id);
}

}  // namespace
}  // namespace zeva::hypervtest
