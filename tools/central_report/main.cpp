/*
 * Runs the report from the real command line, passing the current UTC time in microseconds and the
 * machine's zone. It then prints the collected out and err texts and exits with Main's code.
 */
#include <chrono>
#include <iostream>

#include "CentralReport.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now());
  std::string out, err;
  const int code = central_report::Main(args, out, err, now.time_since_epoch().count(),
                                        central_report::MachineZone());
  std::cout << out << std::flush;
  std::cerr << err << std::flush;
  return code;
}
