#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "Platform/DisplayProbe.h"

namespace zeva::platform {
namespace {

// Sets the display variables for one case and puts the old values back.
class DisplayVariables {
 public:
  DisplayVariables() {
    for (const char* name : kNames) {
      const char* value = ::getenv(name);
      saved_[Index(name)] = value ? std::optional<std::string>(value) : std::nullopt;
      ::unsetenv(name);
    }
  }
  ~DisplayVariables() {
    for (const char* name : kNames) {
      const auto& value = saved_[Index(name)];
      if (value) ::setenv(name, value->c_str(), 1); else ::unsetenv(name);
    }
  }

 private:
  static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                                           "QT_QPA_PLATFORM"};
  static size_t Index(const char* name) {
    for (size_t i = 0; i < std::size(kNames); ++i) if (std::string(kNames[i]) == name) return i;
    return 0;
  }
  std::optional<std::string> saved_[std::size(kNames)];
};

// A display named but not there must be found out before the tool kit is
// started on it, which would end the process.
TEST(DisplayProbe, NamedButUnreachableDisplaysAreNoDisplay) {
  DisplayVariables guard;
  EXPECT_FALSE(DisplayReachable()) << "nothing set";
  ::setenv("DISPLAY", ":917", 1);  // no X server listens there
  EXPECT_FALSE(DisplayReachable());
  ::unsetenv("DISPLAY");
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime", 1);
  ::setenv("WAYLAND_DISPLAY", "wayland-9", 1);
  EXPECT_FALSE(DisplayReachable());
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EXPECT_TRUE(DisplayReachable()) << "the offscreen platform of tests";
}

}  // namespace
}  // namespace zeva::platform
