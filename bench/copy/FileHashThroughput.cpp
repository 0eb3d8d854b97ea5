// FileHashThroughput: digests files with the product's own file digest
// (zeva::FileOps::Sha256File, the function every copy run verifies with) and
// reports how fast it went, so run-copy-bench.sh can set it beside
// `openssl dgst -sha256` on the same files.
//
//   ZevaFileHashThroughput [--repeat N] FILE...
//
// Prints "<digest>  <file>" for each file (uppercase hexadecimal, as the run
// report writes it), then one summary line:
//   bytes=<total bytes digested> seconds=<wall time> MBps=<10^6 bytes per second>
// With --repeat N every file is digested N times in a row and the fastest
// pass counts; the page cache is left alone, warming it is the caller's job.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "Common/Error.h"
#include "Common/FileOps.h"
#include "Platform/linux/HostPaths.h"

namespace {

int Usage() {
  std::cerr << "Kullanım: ZevaFileHashThroughput [--repeat N] DOSYA...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::atoi(argv[++i]);
      if (repeat < 1) return Usage();
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) return Usage();

  try {
    double best = 0;
    long long bytes = 0;
    std::vector<std::string> digests(files.size());
    for (int pass = 0; pass < repeat; ++pass) {
      bytes = 0;
      auto start = std::chrono::steady_clock::now();
      for (size_t f = 0; f < files.size(); ++f) {
        const std::string host = std::filesystem::absolute(files[f]).lexically_normal().string();
        // The product works on Windows-form paths; the platform maps them back.
        digests[f] = zeva::FileOps::Sha256File(zeva::platform::linux_impl::ToWindowsPath(host));
        bytes += static_cast<long long>(std::filesystem::file_size(host));
      }
      double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (pass == 0 || seconds < best) best = seconds;
    }
    for (size_t f = 0; f < files.size(); ++f) std::cout << digests[f] << "  " << files[f] << "\n";
    char line[160];
    std::snprintf(line, sizeof line, "bytes=%lld seconds=%.4f MBps=%.1f\n", bytes, best,
                  best > 0 ? bytes / best / 1e6 : 0.0);
    std::cout << line;
    return 0;
  } catch (const zeva::ZevaError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
