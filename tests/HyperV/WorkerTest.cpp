// ZevaHyperV end to end against a folder-backed hypervisor.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "HyperV/HyperVFixture.h"

namespace zeva::hypervtest {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

// Tests that drive the Hyper-V worker end to end through a fixture that keeps the hypervisor in
// folders: backup, verify, restore, listing, path checks, locking and audit logging. Each test
// adds VMs to the fixture host, runs the worker as a process and checks its exit code, its stdout
// and stderr lines, and the folders it leaves under root(). The helpers below build a published
// backup once and reuse it, so most tests start with BackupWeb01. Every path given to the worker
// goes through Win, and the Verify and Restore helpers pass their paths Base-64 encoded with B64.
constexpr const char* kVmId = "11111111-2222-3333-4444-555555555555";

// Combines the gtest fixture with HyperVFixture, which supplies AddVm, Backup, Worker, OnlyFolder,
// Win, B64 and the root, host and data folders the tests inspect.
class WorkerTest : public ::testing::Test, public HyperVFixture {
 protected:
  // A published backup of Web01 to "target"; its folder.
  fs::path BackupWeb01(int disks = 1) {
    // Backs up a running VM with the given disk count; any failure is recorded with the worker's
    // stderr but does not stop the calling test.
    AddVm("Web01", kVmId, "Running", disks);
    Result run = Backup("Web01", Win("target"), Win("stage"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // OnlyFolder returns the one folder under target whose name starts with the prefix, so a
    // second published backup would not go unnoticed.
    return OnlyFolder(root() / "target", "ZevaHyperV_");
  }
  // The folder is passed Base-64 encoded, so spaces, quotes and other odd characters reach the
  // worker unchanged.
  Result Verify(const std::string& folder) { return Worker({"-Action", "Verify", "-BackupB64", B64(folder)}); }
  Result Restore(const std::string& backup) {
    // The restore and staging folders are fixed at root()/restore and root()/stage, which lets
    // tests find their results with OnlyFolder.
    return Worker({"-Action", "Restore", "-BackupB64", B64(backup), "-RestoreB64", B64(Win("restore")),
                   "-StageB64", B64(Win("stage"))});
  }
  // Concatenates every file in the HyperVLogs folder in directory-iteration order, which the
  // standard leaves unspecified, so callers only search the result for substrings.
  std::string Audit() {
    std::string all;
    // Throws if HyperVLogs does not exist, so it must only be called after the worker has written
    // at least one audit line.
    for (const auto& e : fs::directory_iterator(DataFolder() / "HyperVLogs")) all += ReadFile(e.path());
    return all;
  }
};

TEST_F(WorkerTest, BackupPublishesAVerifiedExportAndLeavesNoStaging) {
  fs::path vm = AddVm("Web01", kVmId, "Running", 2);
  Result run = Backup("Web01", Win("target"), Win("stage"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  fs::path published = OnlyFolder(root() / "target", "ZevaHyperV_");
  std::string name = published.filename().string();
  // The name is a UTC timestamp, the VM id with its dashes removed and eight hex digits; for kVmId
  // the middle part is 11111111222233334444555555555555.
  EXPECT_TRUE(std::regex_match(name, std::regex("ZevaHyperV_[0-9]{8}T[0-9]{6}Z_11111111222233334444555555555555_[0-9a-f]{8}")))
      << name;
  // The published path is the target joined with a backslash, because the worker reports
  // Windows-style paths.
  std::string finalPath = Win("target") + "\\" + name;
  EXPECT_THAT(run.out, HasSubstr("DIŞA AKTARIM BAŞLADI: Web01 (Running)\n"));
  EXPECT_THAT(run.out, HasSubstr("QNAP/HEDEFE KOPYALANIYOR: " + finalPath + "\n"));
  EXPECT_THAT(run.out, HasSubstr("DOĞRULAMA BAŞARILI: 4 dosya; tam-hash=True\n"));
  EXPECT_THAT(run.out, HasSubstr("YEDEK BAŞARILI VE SHA256 DOĞRULANDI: " + finalPath + "\n"));
  // A successful run deletes its export_ staging folder, so the stage folder is left empty.
  EXPECT_TRUE(fs::is_empty(root() / "stage"));  // export_<id> deleted
  EXPECT_TRUE(fs::exists(published / "Web01" / "Virtual Hard Disks" / "disk1.vhdx"));
  // The published disk must be byte for byte the source disk, not just a file of the same name.
  EXPECT_EQ(ReadFile(published / "Web01" / "Virtual Hard Disks" / "disk1.vhdx"),
            ReadFile(vm / "Virtual Hard Disks" / "disk1.vhdx"));
  EXPECT_TRUE(fs::exists(DataFolder() / "HyperVLocks" / "vm_11111111222233334444555555555555.lock"));
  std::string audit = Audit();
  // The audit log begins with a UTF-8 byte order mark.
  EXPECT_EQ(audit.rfind("\xEF\xBB\xBF", 0), 0u);
  // The audit text is matched after the " | " separator, so whatever precedes each line's
  // separator is not checked.
  EXPECT_THAT(audit, HasSubstr(" | YEDEKLEME BASLADI: VM=Web01 durum=Running"));
  EXPECT_THAT(audit, HasSubstr(" | YEDEK BASARILI: VM=Web01 klasor=" + finalPath));
}

TEST_F(WorkerTest, ManifestHasItsMembersInOrderWithAByteOrderMark) {
  fs::path published = BackupWeb01();
  // The manifest sits at the top of the published folder, next to the VM's export folder.
  std::string text = ReadFile(published / "zeva-manifest.json");
  ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  // Exactly one byte order mark: searching from offset 3 finds none after the first.
  EXPECT_EQ(text.find("\xEF\xBB\xBF", 3), std::string::npos);
  // The three mark bytes are stripped before parsing; ordered_json keeps the members in file order
  // for the key check below.
  Json m = Json::parse(text.substr(3));
  std::vector<std::string> keys;
  for (auto it = m.begin(); it != m.end(); ++it) keys.push_back(it.key());
  EXPECT_THAT(keys, ::testing::ElementsAre("Format", "Status", "ExportUTC", "VMName", "VMId", "SourceHost",
                                           "CaptureMode", "FileCount", "Files"));
  EXPECT_EQ(m["Format"], "ZevaHyperVExportV1");
  EXPECT_EQ(m["Status"], "Complete");
  EXPECT_TRUE(std::regex_match(m["ExportUTC"].get<std::string>(),
                               std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{7}Z")));
  EXPECT_EQ(m["VMId"], kVmId);
  EXPECT_EQ(m["CaptureMode"], "CaptureDataConsistentState");
  // FileCount must agree with the number of Files entries.
  EXPECT_EQ(m["FileCount"], m["Files"].size());
  bool sawDisk = false;
  for (const auto& f : m["Files"]) {
    std::string path = f["Path"];
    // Manifest paths use backslashes only, and the manifest never lists itself.
    EXPECT_EQ(path.find('/'), std::string::npos);
    EXPECT_NE(path, "zeva-manifest.json");
    EXPECT_TRUE(std::regex_match(f["Sha256"].get<std::string>(), std::regex("[0-9a-f]{64}")));
    // The JSON value holds single backslashes; the C++ literal doubles them.
    if (path == "Web01\\Virtual Hard Disks\\disk0.vhdx") {
      sawDisk = true;
      EXPECT_EQ(f["Bytes"], 200000);
    }
  }
  EXPECT_TRUE(sawDisk);
}

// Each case damages one thing in a fresh copy of a good backup and expects Verify to exit with 1
// and print exactly that damage's message.
TEST_F(WorkerTest, VerifyReportsTheFirstDamage) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
    std::string message;
  };
  const std::string disk = "Web01\\Virtual Hard Disks\\disk0.vhdx";
  std::vector<Case> cases = {
      {"changed byte",
       [](const fs::path& b) {
         std::fstream f(b / "Web01/Virtual Hard Disks/disk0.vhdx", std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(1000);
         f.put('\x7f');
       },
       "HYPER-V HATA: SHA256 uyuşmazlığı: " + disk},
      {"short file", [](const fs::path& b) { fs::resize_file(b / "Web01/Virtual Hard Disks/disk0.vhdx", 1000); },
       "HYPER-V HATA: Dosya boyutu eşleşmiyor: " + disk},
      {"missing file", [](const fs::path& b) { fs::remove(b / "Web01/Virtual Hard Disks/disk0.vhdx"); },
       "HYPER-V HATA: Eksik yedek dosyası: " + disk},
      {"dot-dot in the manifest",
       [](const fs::path& b) {
         std::string t = ReadFile(b / "zeva-manifest.json");
         // In the file text the backslashes are JSON-escaped, so the search string doubles them;
         // the five characters of Web01 are replaced, which turns the path into ..\..\x\Virtual
         // Machines\...
         t.replace(t.find("Web01\\\\Virtual Machines"), 5, "..\\\\..\\\\x");
         WriteFile(b / "zeva-manifest.json", t);
       },
       "HYPER-V HATA: Manifestte geçersiz dosya yolu var."},
      {"rooted path in the manifest",
       [](const fs::path& b) {
         std::string t = ReadFile(b / "zeva-manifest.json");
         // Same replacement, but the entry now starts with a drive letter, so the manifest holds a
         // rooted path.
         t.replace(t.find("Web01\\\\Virtual Machines"), 5, "C:\\\\etc");
         WriteFile(b / "zeva-manifest.json", t);
       },
       "HYPER-V HATA: Manifestte geçersiz dosya yolu var."},
      {"no manifest", [](const fs::path& b) { fs::remove(b / "zeva-manifest.json"); },
       "HYPER-V HATA: Manifest yok. Bu klasör doğrulanmış Zeva Hyper-V yedeği değil."},
      {"manifest not complete",
       [](const fs::path& b) {
         std::string t = ReadFile(b / "zeva-manifest.json");
         // Ten characters is the quoted word Complete with its two quotes, so Status becomes
         // Partial and stays valid JSON.
         t.replace(t.find("\"Complete\""), 10, "\"Partial\"");
         WriteFile(b / "zeva-manifest.json", t);
       },
       "HYPER-V HATA: Yedek manifesti tamamlandı durumunda değil."},
      {"no configuration", [](const fs::path& b) { fs::remove_all(b / "Web01/Virtual Machines"); },
       "HYPER-V HATA: Hyper-V VM yapılandırma dosyası bulunamadı."},
  };
  fs::path published = BackupWeb01();
  fs::path pristine = root() / "pristine";
  // The pristine copy lets every case start from an undamaged backup, so damage never carries over
  // to the next case.
  fs::copy(published, pristine, fs::copy_options::recursive);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(published);
    // Restore the undamaged state before applying this case's damage.
    fs::copy(pristine, published, fs::copy_options::recursive);
    c.damage(published);
    // The folder is addressed under the target through Win, the form in which the worker receives
    // every path.
    Result run = Verify(Win("target/" + published.filename().string()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.message + "\n");
  }
  // A file added to the folder changes nothing.
  fs::remove_all(published);
  fs::copy(pristine, published, fs::copy_options::recursive);
  // A file that the manifest does not list is ignored: the count stays at three, the files of a
  // one-disk backup.
  WriteFile(published / "Web01" / "extra.txt", "x");
  Result run = Verify(Win("target/" + published.filename().string()));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "DOĞRULAMA BAŞARILI: 3 dosya; tam-hash=True\n");
  // The target root itself is no backup.
  run = Verify(Win("target"));
  EXPECT_EQ(run.err, "HYPER-V HATA: Manifest yok. Bu klasör doğrulanmış Zeva Hyper-V yedeği değil.\n");
  EXPECT_THAT(Audit(), HasSubstr(" | HYPER-V HATA: Manifest yok."));
}

TEST_F(WorkerTest, RestoreMakesAnOffCloneWithANewIdAndDisconnectedAdapters) {
  fs::path published = BackupWeb01();
  // Kept to prove later that restoring never touches the source VM's configuration.
  std::string sourceJson = ReadFile(Host() / "Web01" / "vm.json");
  Result run = Restore(Win("target/" + published.filename().string()));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("Doğrulanan yedek yerel geçici diske kopyalanıyor...\n"));
  EXPECT_THAT(run.out, HasSubstr("Mevcut sanal makinelerin üzerine yazmadan YENİ VM kimliğiyle içe aktarılıyor...\n"));
  EXPECT_THAT(run.out, HasSubstr("VM KAPALI ve NIC BAĞLANTILARI KESİK. Başlatmadan önce Hyper-V Manager ile test edin.\n"));
  // Two verifications: the stored backup, then the staging copy.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), 'T') > 0, true);
  size_t first = run.out.find("DOĞRULAMA BAŞARILI");
  ASSERT_NE(first, std::string::npos);
  // Searching again from just after the first hit proves there are two verification lines: the
  // stored backup, then the staging copy.
  EXPECT_NE(run.out.find("DOĞRULAMA BAŞARILI", first + 1), std::string::npos);

  fs::path restored = OnlyFolder(root() / "restore", "ZevaRestoredVM_");
  fs::path staging = OnlyFolder(root() / "stage", "restore_");
  // Skips the 15 characters of ZevaRestoredVM_, leaving the id that the staging folder
  // restore_<id> must share.
  std::string g = restored.filename().string().substr(15);
  EXPECT_TRUE(std::regex_match(g, std::regex("[0-9a-f]{32}")));
  EXPECT_EQ(staging.filename().string(), "restore_" + g);
  EXPECT_THAT(run.out, HasSubstr("GERİ YÜKLEME KLASÖRÜ: " + Win("restore/" + restored.filename().string()) + "\n"));
  // The staging copy is deliberately kept, and the worker says it must be cleaned up by hand.
  EXPECT_THAT(run.out, HasSubstr("GEÇİCİ KOPYA: " + Win("stage/restore_" + g) + " (manuel temizlik gerekir)\n"));
  EXPECT_TRUE(fs::exists(restored / "VHD" / "disk0.vhdx"));
  EXPECT_TRUE(fs::exists(restored / "VM"));

  // The clone: same name, new id, off, every adapter present and disconnected.
  fs::path clone = OnlyFolder(Host(), "Web01_");
  Json vm = Json::parse(ReadFile(clone / "vm.json"));
  EXPECT_EQ(vm["Name"], "Web01");
  EXPECT_NE(vm["Id"], kVmId);
  EXPECT_EQ(vm["State"], "Off");
  ASSERT_EQ(vm["Adapters"].size(), 1u);
  // The one adapter is kept but has an empty switch, meaning it is disconnected.
  EXPECT_EQ(vm["Adapters"][0]["Switch"], "");
  EXPECT_THAT(run.out, HasSubstr("KURTARMA KOPYASI OLUŞTURULDU: Web01 ID=" + vm["Id"].get<std::string>() + "\n"));
  // The source VM and the stored backup are untouched.
  EXPECT_EQ(ReadFile(Host() / "Web01" / "vm.json"), sourceJson);
  // Restoring must not alter the stored backup: it still verifies.
  EXPECT_EQ(Verify(Win("target/" + published.filename().string())).exitCode, 0);
  EXPECT_THAT(Audit(), HasSubstr("GERI YUKLEME BASARILI: VM=Web01 ID=" + vm["Id"].get<std::string>()));

  // Now two VMs carry the name: a backup by that name is refused.
  run = Backup("Web01", Win("target"), Win("stage2"));
  // The clone keeps the name Web01, so a name lookup now finds two VMs and the backup refuses.
  EXPECT_EQ(run.err, "HYPER-V HATA: Tek sanal makine seçilmeli.\n");
}

TEST_F(WorkerTest, RestoreRefusals) {
  fs::path published = BackupWeb01();
  // An incomplete copy is refused by name before any file is read; Verify
  // has no such test.
  fs::path incomplete = root() / "target" / ".zeva_incomplete_x";
  fs::copy(published, incomplete, fs::copy_options::recursive);
  Result run = Restore(Win("target/.zeva_incomplete_x"));
  EXPECT_EQ(run.err, "HYPER-V HATA: Eksik yedek geri yüklenemez.\n");
  // The restore folder is never created when the refusal comes first.
  EXPECT_FALSE(fs::exists(root() / "restore"));
  // Verify checks contents only, so the same intact copy passes.
  EXPECT_EQ(Verify(Win("target/.zeva_incomplete_x")).exitCode, 0);

  // Two configuration files in the backup.
  fs::path two = root() / "target" / "two";
  fs::copy(published, two, fs::copy_options::recursive);
  // A second .vmcx under another folder makes two configuration files, and the worker refuses to
  // choose between them.
  WriteFile(two / "Other" / "Virtual Machines" / "b.vmcx", "x");
  run = Restore(Win("target/two"));
  EXPECT_EQ(run.err, "HYPER-V HATA: Beklenen tek Hyper-V VM yapılandırma dosyası bulunamadı (bulunan: 2).\n");

  // The restore folder lies inside the staging folder, so the nesting check refuses it.
  run = Worker({"-Action", "Restore", "-BackupB64", B64(Win("target/two")), "-RestoreB64", B64(Win("stage/x")),
                "-StageB64", B64(Win("stage"))});
  EXPECT_EQ(run.err, "HYPER-V HATA: Yedek hedefi, geçici alan ve geri yükleme alanı birbiriyle iç içe olamaz.\n");
  // A UNC restore folder is refused as not being on a local disk.
  run = Worker({"-Action", "Restore", "-BackupB64", B64(Win("target/two")), "-RestoreB64", B64("\\\\nas\\x"),
                "-StageB64", B64(Win("stage"))});
  EXPECT_EQ(run.err, "HYPER-V HATA: Geri yükleme yerel diskte olmalı (UNC değil).\n");
}

// Each case breaks one rule about the target or staging path; the worker must refuse with that
// message and create neither folder.
TEST_F(WorkerTest, PathChecksRefuseBeforeAnythingIsMade) {
  AddVm("Web01", kVmId);
  struct Case {
    std::string target, stage, message;
  };
  std::vector<Case> cases = {
      {Win("t"), " ", "Geçici dışa aktarma alanı boş olamaz."},
      {" ", Win("s"), "Yedekleme hedefi boş olamaz."},
      {Win("t"), "\\\\nas\\share\\s", "Geçici dışa aktarma alanı yerel diskte olmalı (UNC değil)."},
      {Win("t"), Win("s") + "\nx", "Geçici dışa aktarma alanı satır sonu içeremez."},
      {Win("t*"), Win("s"), "Yedekleme hedefi joker karakter içeremez."},
      {Win("Yedek"), Win("Yedek") + "\\tmp", "Yedek hedefi, geçici alan ve geri yükleme alanı birbiriyle iç içe olamaz."},
      {Win("Yedek"), Win("yedek") + "\\", "Yedek hedefi, geçici alan ve geri yükleme alanı birbiriyle iç içe olamaz."},
      // ".." is resolved before the comparison: it cannot hide the nesting.
      {Win("s") + "\\sub\\..", Win("s"), "Yedek hedefi, geçici alan ve geri yükleme alanı birbiriyle iç içe olamaz."},
      {Win("t"), Win("t") + "\\x\\..\\..\\t\\y", "Yedek hedefi, geçici alan ve geri yükleme alanı birbiriyle iç içe olamaz."},
      {Win("t"), Win("s"), ""},
  };
  // The last case has valid paths but an empty VM name; the name check then fails, proving that
  // valid paths alone create nothing either.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " / " + c.stage);
    // With an empty message the VM name is left empty, so the run fails with the VM-name message
    // instead.
    Result run = Backup(c.message.empty() ? "" : "Web01", c.target, c.stage);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "HYPER-V HATA: " + (c.message.empty() ? std::string("VM adı gerekli.") : c.message) + "\n");
    EXPECT_FALSE(fs::exists(root() / "t"));
    EXPECT_FALSE(fs::exists(root() / "s"));
  }
  // Siblings that only share a prefix are allowed; a relative staging path
  // counts from the current folder, and ".." inside a value only resolves.
  Result run = Backup("Web01", Win("Yedek"), "Yedek2\\sub\\..");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The staging folder is emptied after the run, and sub is never created because the .. was
  // resolved rather than followed.
  EXPECT_TRUE(fs::is_empty(root() / "Yedek2"));
  EXPECT_EQ(fs::exists(root() / "Yedek2" / "sub"), false);
}

TEST_F(WorkerTest, HostileNamesTravelUnchanged) {
  // Quotes, $(...), & and ; would be special to a shell; they must reach Hyper-V and the output
  // literally.
  const std::string name = "Web \"01\" $(rm -rf x) & ';";
  // The fixture folder is odd, while the display name is the hostile string passed last.
  AddVm("odd", kVmId, "Off", 1, 1000, name);
  std::string target = Win("hedef \"a\" $HOME");
  Result run = Backup(name, target, Win("geçici 'b'"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("DIŞA AKTARIM BAŞLADI: " + name + " (Off)\n"));
  // The target folder's quotes and $HOME are used literally, never expanded.
  fs::path published = OnlyFolder(root() / "hedef \"a\" $HOME", "ZevaHyperV_");
  EXPECT_TRUE(fs::exists(published / name / "Virtual Hard Disks" / "disk0.vhdx"));
  // A name with separators becomes one folder of the export, never a path.
  const std::string escaping = "..\\..\\evil/../x";
  fs::create_directories(Host() / "esc");
  AddVm("esc", "22222222-2222-3333-4444-555555555555", "Off", 1, 1000, escaping);
  run = Backup(escaping, Win("t2"), Win("s2"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  fs::path second = OnlyFolder(root() / "t2", "ZevaHyperV_");
  int entries = 0;
  for (const auto& e : fs::directory_iterator(second)) {
    (void)e;
    ++entries;
  }
  // Exactly two entries prove the hostile name produced one folder, not a nested path.
  EXPECT_EQ(entries, 2);  // the manifest and the one export folder
  EXPECT_FALSE(fs::exists(root() / "evil"));
  // Nothing was written outside the target by following the .. segments.
  EXPECT_FALSE(fs::exists(root() / "x"));
}

TEST_F(WorkerTest, SecondBackupOfTheSameVmIsRefusedWhileTheLockIsHeld) {
  AddVm("Web01", kVmId);
  AddVm("Db01", "33333333-2222-3333-4444-555555555555");
  fs::create_directories(DataFolder() / "HyperVLocks");
  std::string lock = (DataFolder() / "HyperVLocks" / "vm_11111111222233334444555555555555.lock").string();
  // Creates and opens the same lock file the worker uses for Web01.
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // LOCK_NB makes the call fail at once instead of waiting if the lock is already held; holding it
  // makes the worker's own attempt fail.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  Result run = Backup("Web01", Win("target"), Win("stage"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "HYPER-V HATA: Bu sanal makine için başka bir yedekleme zaten çalışıyor.\n");
  // The refusal comes before the target is created.
  EXPECT_FALSE(fs::exists(root() / "target"));
  // Another VM backs up meanwhile; after the holder ends, so does this one.
  EXPECT_EQ(Backup("Db01", Win("target"), Win("stage")).exitCode, 0);
  ::close(fd);
  // Closing the descriptor releases the flock, so the same backup now succeeds.
  EXPECT_EQ(Backup("Web01", Win("target"), Win("stage")).exitCode, 0);
}

TEST_F(WorkerTest, TwoHundredFiftyFilesGiveTwoProgressLines) {
  fs::path vm = AddVm("Web01", kVmId);
  // 247 extra files plus the three of a one-disk VM make the 250 manifest entries.
  for (int i = 0; i < 247; ++i) WriteFile(vm / "Snapshots" / ("f" + std::to_string(i) + ".bin"), std::to_string(i));
  Result run = Backup("Web01", Win("target"), Win("stage"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Progress is printed at every hundredth verified file: 100 and 200, then the final success
  // line.
  size_t a = run.out.find("DOĞRULANDI 100 / 250\n");
  size_t b = run.out.find("DOĞRULANDI 200 / 250\n");
  size_t c = run.out.find("DOĞRULAMA BAŞARILI: 250 dosya; tam-hash=True\n");
  ASSERT_NE(a, std::string::npos) << run.out;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  // No progress line at 250; the success line takes its place.
  EXPECT_EQ(run.out.find("DOĞRULANDI 250"), std::string::npos);
}

TEST_F(WorkerTest, ExportsThatCannotBeTrustedLeaveNothingOnTheTarget) {
  // Zero disks: the export completes but has no virtual disk to trust.
  AddVm("Web01", kVmId, "Running", 0);
  Result run = Backup("Web01", Win("target"), Win("stage"));
  EXPECT_EQ(run.err, "HYPER-V HATA: Export tamamlandı ama sanal disk bulunamadı.\n");
  // Nothing is published on the target when the export is rejected.
  EXPECT_TRUE(fs::is_empty(root() / "target"));
  // The export_ staging folder of the failed run is left in place.
  EXPECT_EQ(OnlyFolder(root() / "stage", "export_").filename().string().substr(0, 7), "export_");

  AddVm("Db01", "33333333-2222-3333-4444-555555555555");
  // This marker file makes the fixture host report no data-consistent capture, which must be
  // refused rather than done crash-consistent.
  WriteFile(Host() / ".no-data-consistent-capture", "");
  run = Backup("Db01", Win("target2"), Win("stage2"));
  EXPECT_EQ(run.err,
            "HYPER-V HATA: Bu Hyper-V host sürümü veri tutarlı Export-VM seçeneğini desteklemiyor; sessizce "
            "crash-consistent yedek yapılmayacak.\n");
  EXPECT_TRUE(fs::is_empty(root() / "target2"));
  // The refusal comes before exporting: the staging folder exists but stays empty.
  EXPECT_TRUE(fs::is_empty(OnlyFolder(root() / "stage2", "export_")));
}

TEST_F(WorkerTest, ListSortsByNameAndBadArgumentsFail) {
  // Added out of order so that the sorted listing is really sorted by name.
  AddVm("b", kVmId, "Off");
  AddVm("a", "33333333-2222-3333-4444-555555555555", "Running");
  Result run = Worker({"-Action", "List"});
  EXPECT_EQ(run.exitCode, 0);
  // Each line is name, state, id and the 9.0 printed last, separated by " | ".
  EXPECT_EQ(run.out,
            "a | Running | 33333333-2222-3333-4444-555555555555 | 9.0\n"
            "b | Off | 11111111-2222-3333-4444-555555555555 | 9.0\n");
  run = Worker({"-Action", "Verify", "-BackupB64", "not base64!"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr("HYPER-V HATA: Giriş geçerli bir Base-64 dizesi değil"));
  // An unknown action fails and its error names the action.
  run = Worker({"-Action", "Delete"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr("Delete"));
  run = Backup("Yok", Win("t"), Win("s"));
  EXPECT_EQ(run.err, "HYPER-V HATA: Hyper-V \"Yok\" adlı bir sanal makine bulamadı.\n");
}

TEST_F(WorkerTest, AnAuditLogThatCannotBeWrittenOnlyWarns) {
  fs::create_directories(DataFolder());
  // A plain file where the log folder belongs makes every audit write fail.
  WriteFile(DataFolder() / "HyperVLogs", "a file where the folder should be");
  fs::path published = BackupWeb01();
  Result run = Verify(Win("target/" + published.filename().string()));
  EXPECT_EQ(run.exitCode, 0);
  run = Backup("Web01", Win("target"), Win("stage"));
  EXPECT_EQ(run.exitCode, 0);
  // The failed audit write gives only a warning on stderr; the run still succeeds without the
  // error prefix.
  EXPECT_THAT(run.err, HasSubstr("Hyper-V audit kaydı yazılamadı: "));
  EXPECT_EQ(run.err.find("HYPER-V HATA"), std::string::npos);
}

}  // namespace
}  // namespace zeva::hypervtest
