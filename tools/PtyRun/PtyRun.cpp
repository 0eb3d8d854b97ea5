// PtyRun: runs a console command on a pseudo-terminal, waits for a prompt,
// types a line, relays all terminal output to standard output and exits with
// the command's exit code.
//
//   PtyRun --expect "Yönetici şifresi: " --type "<text>" -- <command> [args...]
//   PtyRun --expect "Yönetici şifresi: " --stdin-password -- <command> [args...]
//
// --stdin-password reads the text to type as one line of standard input, so
// that a password never appears on a command line.

#include <openssl/crypto.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "PtyDriver.h"

namespace {

int Usage() {
  std::cerr << "Kullanım: PtyRun [--expect METİN] [--type METİN | --stdin-password] "
               "[--timeout SANİYE] -- KOMUT [ARGÜMANLAR...]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  zeva::tools::PtyRequest request;
  bool fromStdin = false;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--stdin-password") {
      fromStdin = true;
    } else if (i + 1 < argc && arg == "--expect") {
      request.expect = argv[++i];
    } else if (i + 1 < argc && arg == "--type") {
      request.type = std::string(argv[++i]);
    } else if (i + 1 < argc && arg == "--timeout") {
      request.timeoutSeconds = std::atoi(argv[++i]);
      if (request.timeoutSeconds <= 0) return Usage();
    } else {
      return Usage();
    }
  }
  for (; i < argc; ++i) request.command.emplace_back(argv[i]);
  if (request.command.empty() || (fromStdin && request.type)) return Usage();

  if (fromStdin) {
    std::string line;
    line.reserve(4096);
    std::getline(std::cin, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    request.type = std::move(line);
  }

  zeva::tools::PtyResult result = zeva::tools::RunInPty(request, [](std::string_view chunk) {
    std::cout.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    std::cout.flush();
  });
  if (request.type) OPENSSL_cleanse(request.type->data(), request.type->size());
  if (result.exitCode == 124) std::cerr << "PtyRun: süre doldu, komut durduruldu.\n";
  return result.exitCode;
}
