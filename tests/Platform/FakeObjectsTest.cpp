/*
 * Tests the fake named mutexes and events, clock, time zone and console. Waits and sleeps advance
 * the FakeEnv clock instead of blocking, so timeouts are checked exactly. Mutexes are owned per
 * handle and can be held or abandoned by another process. Events need a listener, and typed text
 * is played back key by key.
 */
#include <gtest/gtest.h>

#include "Platform/fake/FakeEnv.h"

namespace zeva::platform::fake {
namespace {

using WaitResult = NamedMutex::WaitResult;

TEST(FakeNamedObjectsTest, MutexIsOwnedPerHandleAndReleasedOnDestruction) {
  FakeEnv env;
  auto& objects = env.objects;
  const std::string name = "Global\\ZevaBilgisayarYedekleme_Status";
  auto first = objects.OpenMutex(name);
  auto second = objects.OpenMutex(name);
  // Opening handles owns nothing: MutexExists turns true only when a Wait acquires, and false
  // after the last release or an abandonment.
  EXPECT_FALSE(objects.MutexExists(name));
  EXPECT_EQ(first->Wait(30000), WaitResult::kAcquired);
  EXPECT_TRUE(objects.MutexExists(name));

  const Ticks before = env.clock.UtcNow();
  EXPECT_EQ(second->Wait(30000), WaitResult::kTimeout);
  // The timed-out wait moves the fake clock by its full 30000 ms.
  EXPECT_EQ(env.clock.UtcNow() - before, 30 * kTicksPerSecond);
  EXPECT_THROW(second->Release(), ZevaError);

  first.reset();
  // Destroying the owning handle releases the mutex.
  EXPECT_EQ(second->Wait(0), WaitResult::kAcquired);
  second->Release();
  EXPECT_FALSE(objects.MutexExists(name));
}

TEST(FakeNamedObjectsTest, OtherProcessesHoldAndAbandonMutexes) {
  FakeEnv env;
  auto& objects = env.objects;
  const std::string name = "Global\\ZevaEnterprise_0123456789abcdef01234567";
  objects.HoldElsewhere(name);
  bool existed = false;
  // Null with existed set whenever the name is held, by another process or by a handle here, as
  // the last check shows.
  EXPECT_EQ(objects.CreateOwnedMutex(name, existed), nullptr);
  EXPECT_TRUE(existed);
  auto handle = objects.OpenMutex(name);
  EXPECT_EQ(handle->Wait(0), WaitResult::kTimeout);

  objects.AbandonElsewhere(name);
  EXPECT_FALSE(objects.MutexExists(name));
  // The abandoned wait leaves this handle owning the mutex, so it must Release before the next
  // acquisition.
  EXPECT_EQ(handle->Wait(0), WaitResult::kAbandoned);
  handle->Release();
  EXPECT_EQ(handle->Wait(0), WaitResult::kAcquired);
  handle.reset();

  auto owned = objects.CreateOwnedMutex("Local\\Tek", existed);
  ASSERT_NE(owned, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_EQ(objects.CreateOwnedMutex("Local\\Tek", existed), nullptr);
  EXPECT_TRUE(existed);
}

TEST(FakeNamedObjectsTest, EventSignalsCoalesceAndNeedAListener) {
  FakeEnv env;
  auto& objects = env.objects;
  const std::string name = "Local\\ZevaBilgisayarYedeklemeGuiGoster";
  // With no event created under the name, SetEvent fails.
  EXPECT_FALSE(objects.SetEvent(name));
  auto listener = objects.CreateEvent(name);
  EXPECT_FALSE(listener->TryTake());
  EXPECT_TRUE(objects.SetEvent(name));
  EXPECT_TRUE(objects.SetEvent(name));
  // Two signals before a take merge into one.
  EXPECT_TRUE(listener->TryTake());
  EXPECT_FALSE(listener->TryTake());
  objects.DenyEvent(name);
  EXPECT_FALSE(objects.SetEvent(name));
  // The four calls above include the failed ones.
  EXPECT_EQ(objects.SetEventCalls(name), 4);
  listener.reset();
  objects.DenyEvent(name, false);
  EXPECT_FALSE(objects.SetEvent(name));
}

TEST(FakeClockTest, SleepsAdvanceTheClockAndAreRecorded) {
  FakeEnv env;
  env.clock.Set(FromCivil(2026, 5, 1));
  int hooked = 0;
  env.clock.SetSleepHook([&](int ms) { hooked += ms; });
  env.clock.SleepMs(8000);
  env.clock.SleepMs(500);
  // 8000 + 500 ms is 8 s plus 5000000 ticks of 100 ns.
  EXPECT_EQ(env.clock.UtcNow(), FromCivil(2026, 5, 1, 0, 0, 8, 5000000));
  EXPECT_EQ(env.clock.Sleeps(), (std::vector<int>{8000, 500}));
  EXPECT_EQ(hooked, 8500);
  env.clock.SetAutoAdvance(kTicksPerSecond);
  const Ticks a = env.clock.UtcNow();
  EXPECT_EQ(env.clock.UtcNow() - a, kTicksPerSecond);
  // The fake zone is three hours ahead of UTC.
  EXPECT_EQ(env.zone.ToLocal(0), 3 * kTicksPerHour);
}

TEST(FakeConsoleTest, CapturesOutputAndPlaysTypedKeys) {
  FakeEnv env;
  auto& console = env.console;
  console.Out("çıktı ");
  console.Err("hata");
  console.ShowError("Başlık", "İleti");
  EXPECT_EQ(console.OutText(), "çıktı ");
  EXPECT_EQ(console.ErrText(), "hata");
  ASSERT_EQ(console.ShownErrors().size(), 1u);

  // Each UTF-8 letter comes back as one key; "\b" and "\n" come back as Backspace and Enter.
  console.SetTypedText("şİ\bx\n");
  {
    auto keys = console.OpenKeys();
    ASSERT_NE(keys, nullptr);
    Key k = keys->ReadKey();
    EXPECT_EQ(k.kind, Key::Kind::kCharacter);
    EXPECT_EQ(k.text, "ş");
    EXPECT_EQ(keys->ReadKey().text, "İ");
    EXPECT_EQ(keys->ReadKey().kind, Key::Kind::kBackspace);
    EXPECT_EQ(keys->ReadKey().text, "x");
    EXPECT_EQ(keys->ReadKey().kind, Key::Kind::kEnter);
    EXPECT_EQ(keys->ReadKey().kind, Key::Kind::kEnter);  // end of input
  }
  // Leaving the block destroyed the reader, counted as one close.
  EXPECT_EQ(console.KeyReadersClosed(), 1);
  console.SetKeysUnavailable();
  EXPECT_EQ(console.OpenKeys(), nullptr);
}

}  // namespace
}  // namespace zeva::platform::fake
