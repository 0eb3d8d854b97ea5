/*
 * Checks that LinuxFolders builds each well-known folder from an environment variable and returns
 * it in Windows form on drive C:. A trailing separator is dropped, and a value already in drive
 * form is kept. A value that is unset, or like "göreli", falls back to a fixed default.
 * EnvironmentValue saves a variable when built and puts it back, or unsets it, when destroyed, so
 * each case leaves the environment as it found it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "Platform/linux/LinuxFolders.h"

namespace zeva::platform::linux_impl {
namespace {

class EnvironmentValue {
 public:
  explicit EnvironmentValue(const char* name) : name_(name) {
    // previous_ stays empty when the variable was unset. The destructor then unsets it rather than
    // setting it to an empty value.
    if (const char* value = ::getenv(name)) previous_ = value;
  }
  ~EnvironmentValue() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A null value unsets the variable, which is how the table marks "unset".
  void Set(const char* value) {
    if (value) {
      ::setenv(name_, value, 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object. Here it points at string
  // literals.
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(LinuxFolders, WellKnownFoldersComeFromTheEnvironmentInWindowsForm) {
  struct Case {
    const char* variable;
    const char* value;  // null: unset
    // A pointer to a member function lets one table cover every folder accessor.
    std::string (LinuxFolders::*folder)();
    const char* expected;
  } cases[] = {
      {"ProgramData", nullptr, &LinuxFolders::CommonAppData, "C:\\var\\lib"},
      {"ProgramData", "/tmp/zeva-test/ProgramData/", &LinuxFolders::CommonAppData,
       "C:\\tmp\\zeva-test\\ProgramData"},
      {"ProgramData", "C:\\ProgramData", &LinuxFolders::CommonAppData, "C:\\ProgramData"},
      {"ProgramData", "göreli", &LinuxFolders::CommonAppData, "C:\\var\\lib"},
      {"ProgramFiles", nullptr, &LinuxFolders::ProgramFiles, "C:\\opt"},
      {"ProgramFiles", "/usr/local", &LinuxFolders::ProgramFiles, "C:\\usr\\local"},
      {"TMPDIR", nullptr, &LinuxFolders::Temp, "C:\\tmp"},
      {"TMPDIR", "/var/tmp", &LinuxFolders::Temp, "C:\\var\\tmp"},
  };
  LinuxFolders folders;
  for (const auto& c : cases) {
    // Built inside the loop, so each case's variable is restored before the next case runs.
    EnvironmentValue value(c.variable);
    value.Set(c.value);
    EXPECT_EQ((folders.*c.folder)(), c.expected)
        << c.variable << "=" << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
}  // namespace zeva::platform::linux_impl
