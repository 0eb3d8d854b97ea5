/*
 * Forwards the wizard's host, dialogs and maintenance steps to scripted answers. ScriptedHost
 * passes every file, folder and process call to the default host and keeps three answers in test
 * hands: elevation, display and standard error. ScriptedUi answers dialogs from its fields and
 * records every box and progress line. ScriptedSteps logs each call, builds into root/dist and
 * installs from there into programFolder.
 */
#pragma once

// Test doubles of the wizard: a setup host that is the real one except for
// elevation and standard error, dialogs that answer from a script, and
// maintenance steps that stage and install a few files.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "installer/WizardFlow.h"

namespace zeva::setup::testing {

class ScriptedHost : public platform::SetupHost {
 public:
  bool elevated = true;
  std::string errors;  // what went to standard error

  // Bound once, at construction, to the default host. Every forwarded call goes through this
  // reference.
  platform::SetupHost& real = platform::DefaultSetupHost();
  std::string OwnExecutable() override { return real.OwnExecutable(); }
  std::unique_ptr<platform::RandomAccessFile> OpenRead(const std::string& p) override {
    return real.OpenRead(p);
  }
  std::string TempFolder() override { return real.TempFolder(); }
  std::string CreatePrivateFolder(const std::string& a, const std::string& b) override {
    return real.CreatePrivateFolder(a, b);
  }
  void CreateFolders(const std::string& a, const std::string& b) override { real.CreateFolders(a, b); }
  std::unique_ptr<platform::OutputFile> CreateNew(const std::string& p, bool x) override {
    return real.CreateNew(p, x);
  }
  std::unique_ptr<platform::OutputFile> CreateUnique(const std::string& f, const std::string& p,
                                                     const std::string& s, std::string& out) override {
    return real.CreateUnique(f, p, s, out);
  }
  void DeleteFile(const std::string& p) override { real.DeleteFile(p); }
  void RemoveTree(const std::string& p) override { real.RemoveTree(p); }
  std::unique_ptr<platform::ZipArchive> OpenZip(const std::string& p) override { return real.OpenZip(p); }
  FileKind ProgramStatus(const std::string& p) override { return real.ProgramStatus(p); }
  bool Exists(const std::string& p) override { return real.Exists(p); }
  std::string ReadHead(const std::string& p, size_t n) override { return real.ReadHead(p, n); }
  platform::CapturedRun RunCaptured(const std::string& p, const std::vector<std::string>& a) override {
    return real.RunCaptured(p, a);
  }
  std::string CommonAppData() override { return real.CommonAppData(); }
  std::string ProgramFiles() override { return real.ProgramFiles(); }
  void CreateSharedFolders(const std::string& a, const std::string& b) override {
    real.CreateSharedFolders(a, b);
  }
  void AppendText(const std::string& p, const std::string& h, const std::string& t) override {
    real.AppendText(p, h, t);
  }
  std::string LocalTimestamp() override { return real.LocalTimestamp(); }
  // Returns the field instead of asking the system, so a test picks the answer. It starts as true.
  bool IsElevated() override { return elevated; }
  // Always true, so the wizard shows its dialogs through ScriptedUi instead of writing to standard
  // error.
  bool HasDisplay() override { return true; }
  // Text is appended without separators, so consecutive writes join into one string.
  void WriteError(const std::string& text) override { errors += text; }
};

class ScriptedUi : public WizardUi {
 public:
  // Answers are used in order, one per dialog. An empty element, or an empty queue, answers as a
  // cancel.
  std::deque<std::optional<std::string>> passwords;  // nothing: "İptal"
  bool welcome = true;
  bool confirm = true;
  std::vector<std::string> shown;  // "caption|text" of every box, the question too
  std::vector<std::string> lines;
  // Counts every call, including those made after the queue ran out.
  int passwordDialogs = 0;
  bool busy = false;

  std::optional<std::string> AskPassword() override {
    ++passwordDialogs;
    if (passwords.empty()) return std::nullopt;
    std::optional<std::string> next = passwords.front();
    passwords.pop_front();
    return next;
  }
  bool Welcome(const std::string& logoPath) override {
    // The logo path is recorded as "welcome|path".
    shown.push_back("welcome|" + logoPath);
    return welcome;
  }
  bool Confirm(const std::string& caption, const std::string& text) override {
    shown.push_back(caption + "|" + text);
    return confirm;
  }
  void Box(const std::string& caption, const std::string& text) override {
    shown.push_back(caption + "|" + text);
  }
  // busy is true only while work runs, and ShowLine checks it.
  void RunBusy(const std::function<void()>& work) override {
    busy = true;
    work();
    busy = false;
  }
  void ShowLine(const std::string& line) override {
    // A line shown outside RunBusy fails the test but is still recorded.
    EXPECT_TRUE(busy) << "a line outside the busy window: " << line;
    lines.push_back(line);
  }
};

// Build stages dist/ZevaBilgisayarYedekleme (a copy of `mainProgram`);
// Install copies it and a Hyper-V program into programFolder.
class ScriptedSteps : public WizardSteps {
 public:
  std::string programFolder;
  std::string mainProgram;
  // When false, dist stays empty, so a later Install fails at its copy_file.
  bool buildMakesMain = true;
  bool installHyperV = true;
  // When set, Install throws a ZevaError with this text after recording the call and its warning,
  // before it copies any file.
  std::optional<std::string> installFails;
  std::vector<std::string> calls;
  bool handedOver = false;

  // Without an overwrite option, copy_file throws if dist already holds the main program, so each
  // root supports one Build.
  void Build(const std::string& root, maintenance::StepOutput& out) override {
    calls.push_back("Build " + root);
    // Two lines in one Progress call.
    out.Progress("Derleniyor...\nikinci satır");
    std::filesystem::create_directories(root + "/dist");
    if (buildMakesMain) std::filesystem::copy_file(mainProgram, root + "/dist/ZevaBilgisayarYedekleme");
  }
  void Install(const std::string& root, const maintenance::Authorization& auth,
               maintenance::StepOutput& out) override {
    calls.push_back("Install " + root);
    // Records whether the authorization was handed over, for tests to check.
    handedOver = auth.handedOver;
    out.Warning("Hizmet durduruldu.");
    if (installFails) throw ZevaError(*installFails);
    std::filesystem::create_directories(programFolder + "/HyperV");
    // Overwriting lets a second Install into the same programFolder replace the earlier copy.
    std::filesystem::copy_file(root + "/dist/ZevaBilgisayarYedekleme",
                               programFolder + "/ZevaBilgisayarYedekleme",
                               std::filesystem::copy_options::overwrite_existing);
    if (installHyperV) {
      // /bin/true is copied as the program under HyperV/, giving a file that exists and can run.
      std::filesystem::copy_file("/bin/true", programFolder + "/HyperV/ZevaHyperV",
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  std::string ProgramFolder() override { return programFolder; }
};

}  // namespace zeva::setup::testing
