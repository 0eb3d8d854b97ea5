// The verifier tool and the gate must agree: a verifier made by MakeVerifier
// from a password accepts exactly that password in AdminAccess.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "AdminAccess/AdminAccess.h"

namespace zeva {
namespace {

// Exit code, standard output and standard error of one run of the tool; the exit code stays -1 if
// never set.
struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs MakeVerifier --stdin with `input` as its standard input.
ToolRun MakeVerifierFrom(const std::string& input) {
  // The input goes through a file so the shell can redirect it to standard input. Standard error
  // goes to a second file, and standard output comes back through the pipe.
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // Test cases run as parallel processes: the names carry the process id.
  const std::string stem = "zeva-verifier-" + std::to_string(getpid());
  const std::string in = (dir / (stem + "-in.txt")).string();
  const std::string err = (dir / (stem + "-err.txt")).string();
  std::ofstream(in, std::ios::binary) << input;
  const std::string command =
      std::string(ZEVA_BIN_DIR) + "/MakeVerifier --stdin < '" + in + "' 2> '" + err + "'";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  // pclose returns the wait status, and WEXITSTATUS takes the exit code from it.
  run.exitCode = WEXITSTATUS(pclose(pipe));
  std::ifstream errStream(err, std::ios::binary);
  run.err.assign(std::istreambuf_iterator<char>(errStream), {});
  std::filesystem::remove(in);
  std::filesystem::remove(err);
  return run;
}

TEST(MakeVerifier, ItsVerifierAcceptsThePasswordItWasMadeFromAndNoOther) {
  const std::string password = "Yeni-Şifre-çğıİöşü";
  // Input ending with "\n" and input ending with "\r\n" must give verifiers of the same password,
  // so the tool strips either line end.
  ToolRun first = MakeVerifierFrom(password + "\n");
  ToolRun second = MakeVerifierFrom(password + "\r\n");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.err;
  // The tool prints the salt and the key as two 64-digit hex strings joined by a colon, then one
  // line-end byte.
  ASSERT_EQ(first.out.size(), 130u);  // 64 + ":" + 64 + line end
  EXPECT_NE(first.out.substr(0, 64), second.out.substr(0, 64)) << "the salt must be random";

  for (const ToolRun& run : {first, second}) {
    AdminAccess::Verifier verifier;
    // Taking the first 129 bytes leaves out the line end.
    ASSERT_TRUE(AdminAccess::ParseVerifier(run.out.substr(0, 129), verifier));
    AdminAccess access(verifier, [] { return Ticks{0}; });
    EXPECT_TRUE(access.Check(password));
    EXPECT_FALSE(access.Check("Yeni-Sifre-cgiIosu"));
  }
}

TEST(MakeVerifier, RefusesPasswordsThatNoPromptCouldAccept) {
  struct Case {
    std::string input;
    std::string message;
  };
  // Each refusal exits with 1, prints nothing to standard output and exactly one message to
  // standard error. The cases are an empty line, no input at all, a control character, 257
  // characters and a lone lead byte.
  const Case cases[] = {
      {"\n", "Boş şifre kabul edilmez.\n"},
      {"", "Standart girişten şifre okunamadı.\n"},
      {"a\tb\n", "Şifre denetim karakteri içeremez (giriş ekranları bunları almaz).\n"},
      {std::string(257, 'x') + "\n", "Şifre en fazla 256 karakter olabilir.\n"},
      {"\xc4\n", "Şifre geçerli UTF-8 metin değil.\n"},
  };
  for (const Case& c : cases) {
    ToolRun run = MakeVerifierFrom(c.input);
    EXPECT_EQ(run.exitCode, 1) << c.message;
    EXPECT_EQ(run.out, "") << c.message;
    EXPECT_EQ(run.err, c.message);
  }
}

}  // namespace
}  // namespace zeva
