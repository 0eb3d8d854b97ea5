// Program::Main on the fake platform: the window mode, the error path and the
// refusals that need no password typed.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "Common/Error.h"
#include "Platform/fake/FakeEnv.h"
#include "Program/ErrorText.h"
#include "Program/Program.h"
#include "TrayWindowSignal/TrayWindowSignal.h"

namespace zeva {
namespace {

using Args = std::vector<std::string>;

constexpr const char* kLogFolder = "C:\\ProgramData\\ZevaBilgisayarYedekleme\\Logs";
// The console executable has no window toolkit.
constexpr const char* kWindowMissing =
    "Yönetim penceresi bu programda yok. Pencere için ZevaBilgisayarYedekleme programını "
    "başlatın.";

// Each test runs against a fake environment made current by Env::Scope; tests that need several
// independent starts build a fresh FakeEnv with an inner Scope inside their loop.
class Entry : public ::testing::Test {
 protected:
  platform::fake::FakeEnv env;
  // Declared after env, so the scope is built after the fake it refers to and destroyed before it.
  platform::Env::Scope scope{env};

  // Joins every file below the fake log folder, so a check can find a line without knowing the log
  // file's name.
  std::string LogText() {
    std::string text;
    for (const std::string& file : env.files.FilesBelow(kLogFolder))
      text += env.files.Content(file);
    return text;
  }
};

TEST_F(Entry, ASecondWindowStartOnlySignalsTheFirstAndAsksNothing) {
  for (const Args& args : {Args{}, Args{"--from-tray"}, Args{"--FROM-TRAY"}}) {
    platform::fake::FakeEnv fresh;
    platform::Env::Scope inner(fresh);
    // With the window mutex held by another process this start is the second one: it must signal
    // the first through the event, succeed, open no key reader and show no error.
    fresh.objects.HoldElsewhere(TrayWindowSignal::GuiMutex);
    auto listener = fresh.objects.CreateEvent(TrayWindowSignal::Name);

    EXPECT_EQ(Program::Main(args, true), Program::kSuccess);
    EXPECT_TRUE(listener->TryTake());
    EXPECT_EQ(fresh.console.ErrText(), "");
    EXPECT_EQ(fresh.console.KeyReadersOpened(), 0);
    EXPECT_TRUE(fresh.console.ShownErrors().empty());
  }
}

TEST_F(Entry, ASecondWindowStartSucceedsEvenWhenTheSignalIsRefused) {
  env.objects.HoldElsewhere(TrayWindowSignal::GuiMutex);
  // Even when the event cannot be opened, the second start still returns kSuccess.
  env.objects.DenyEvent(TrayWindowSignal::Name);
  EXPECT_EQ(Program::Main({}, true), Program::kSuccess);
}

TEST_F(Entry, WindowErrorsGoToAMessageBoxWithoutArgumentsAndToStandardErrorWithThem) {
  struct Case {
    Args args;
    bool messageBox;
  };
  // Without arguments the error goes to a message box that shows only the message; with
  // --from-tray it goes to standard error with the type name in front. The log gets the full text
  // in both cases.
  for (const Case& c : {Case{{}, true}, Case{{"--from-tray"}, false}}) {
    platform::fake::FakeEnv fresh;
    platform::Env::Scope inner(fresh);
    EXPECT_EQ(Program::Main(c.args, true), Program::kFailure);

    const std::string full = std::string("zeva::ZevaError: ") + kWindowMissing;
    if (c.messageBox) {
      ASSERT_EQ(fresh.console.ShownErrors().size(), 1u);
      EXPECT_EQ(fresh.console.ShownErrors()[0].first, "Zeva Bilgisayar Yedekleme - Hata");
      EXPECT_EQ(fresh.console.ShownErrors()[0].second, kWindowMissing);
      EXPECT_EQ(fresh.console.ErrText(), "");
    } else {
      EXPECT_TRUE(fresh.console.ShownErrors().empty());
      EXPECT_EQ(fresh.console.ErrText(), full + "\n");
    }
    std::string log;
    for (const std::string& file : fresh.files.FilesBelow(kLogFolder))
      log += fresh.files.Content(file);
    EXPECT_NE(log.find("[system] Başlatma hatası: " + full), std::string::npos) << log;
    // The window's mutex does not outlive the failed start.
    EXPECT_FALSE(fresh.objects.MutexExists(TrayWindowSignal::GuiMutex));
  }
}

TEST_F(Entry, ServiceModeAsksNoPasswordAndIgnoresFurtherArguments) {
  // "--SERVICE" matches in any letter case and "--list" after it is ignored; no key reader is
  // opened, and the failure comes from the fake service manager.
  EXPECT_EQ(Program::Main({"--SERVICE", "--list"}, true), Program::kFailure);
  // The fake service manager hosts no service: the error path reports it.
  EXPECT_EQ(env.console.ErrText(),
            "zeva::ZevaError: Hizmet işlemi hizmet denetleyicisine bağlanamadı.\n");
  EXPECT_EQ(env.console.KeyReadersOpened(), 0);
  EXPECT_NE(LogText().find("Başlatma hatası: zeva::ZevaError: Hizmet işlemi"), std::string::npos);
}

TEST_F(Entry, ConsoleCommandsWithoutReadableKeysEndWithFiveBeforeTheCommandIsKnown) {
  struct Case {
    Args args;
    bool windowed;
  };
  // In windowed cases the password is typed but never read; in the others no keys can be read at
  // all. Every case ends with kAccessRefused before the command is parsed, so even an unknown
  // option or "--run" without an id prints no usage line.
  const Case cases[] = {
      {{"--list"}, true},  {{"--bilinmeyen"}, true},  {{"--from-tray", "x"}, true},
      {{"--list"}, false}, {{"--bilinmeyen"}, false}, {{"--run"}, false},
  };
  for (const Case& c : cases) {
    platform::fake::FakeEnv fresh;
    platform::Env::Scope inner(fresh);
    if (c.windowed) {
      fresh.console.SetTypedText("Test-Şifre-çğıİöşü 2.1.5\n");  // there, but never read
    } else {
      fresh.console.SetKeysUnavailable();
    }
    EXPECT_EQ(Program::Main(c.args, c.windowed), Program::kAccessRefused) << c.args[0];
    EXPECT_EQ(fresh.console.ErrText(), "Yönetici şifresi: Etkileşimli konsol gerekli.\n");
    EXPECT_EQ(fresh.console.OutText(), "") << "no usage line before the password";
    if (c.windowed) {
      EXPECT_EQ(fresh.console.KeyReadersOpened(), 0);
    }
  }
}

TEST(ErrorText, NamesTheDynamicTypeAndKeepsTheMessage) {
  struct Case {
    std::function<void()> raise;
    std::string full;
    std::string message;
  };
  const Case cases[] = {
      {[] { throw ZevaError("Görev bulunamadı.", 2); }, "zeva::ZevaError: Görev bulunamadı.",
       "Görev bulunamadı."},
      {[] { throw std::out_of_range("dizin"); }, "std::out_of_range: dizin", "dizin"},
      {[] { throw 42; }, "int: ", ""},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
    } catch (...) {
      // Called inside catch(...): full is the dynamic type name, ": " and the message, so a thrown
      // int, which has no message, gives "int: ".
      Program::ErrorText text = Program::DescribeCurrentException();
      EXPECT_EQ(text.full, c.full);
      EXPECT_EQ(text.message, c.message);
    }
  }
}

}  // namespace
}  // namespace zeva
