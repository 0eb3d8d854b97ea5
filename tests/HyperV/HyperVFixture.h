/*
 * Sets up a private temp tree and runs the two programs as child processes against it. The
 * constructor creates the tree with mkdtemp and the destructor removes it. AddVm writes VM folders
 * below Host for the folder-backed hypervisor to find. Worker, Schedule and Backup all go through
 * Start, which forks, points the child's environment at the fixture's folders plus
 * extraEnvironment, runs the program, drains its output and returns a Result. Paths handed to the
 * programs use the Win form, and Backup base64-encodes them with B64.
 */
#pragma once

// A folder-backed hypervisor, a data folder and a unit folder under one temp
// folder, and the two Hyper-V programs run against them as separate
// processes, with their standard streams captured.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

namespace zeva::hypervtest {

namespace fs = std::filesystem;

struct Result {
  // Stays -1 when the child did not exit normally, for example when a signal killed it.
  int exitCode = -1;
  std::string out, err;
  bool OutHas(const std::string& s) const { return out.find(s) != std::string::npos; }
  bool ErrHas(const std::string& s) const { return err.find(s) != std::string::npos; }
};

inline std::string B64(const std::string& text) {
  // EVP_EncodeBlock writes 4 padded characters per 3 input bytes plus a terminating NUL. For 5
  // bytes the buffer is 4*((5+2)/3)+1 = 9 and the call returns 8, so the resize keeps the text and
  // drops the NUL.
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const fs::path& p, const std::string& content) {
  // The parent folders are created first, so nested paths can be written in one call; trunc
  // replaces any earlier content.
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

class HyperVFixture {
 public:
  HyperVFixture() {
    // mkdtemp overwrites the XXXXXX in place, so after the call pattern holds the name of the
    // folder it created.
    std::string pattern = "/tmp/zeva-hyperv-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    fs::create_directories(Host());
    // The child's ProgramData points at this "pd" folder, which places DataFolder below it.
    fs::create_directories(root_ / "pd");
  }
  ~HyperVFixture() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const fs::path& root() const { return root_; }
  fs::path Host() const { return root_ / "host"; }
  fs::path DataFolder() const { return root_ / "pd" / "ZevaBilgisayarYedekleme"; }
  fs::path Units() const { return root_ / "units"; }
  // The product's form of a path below the temp folder.
  std::string Win(const std::string& relative = std::string()) const {
    // For a root of /tmp/zeva-hyperv-abc123 and relative "nas" this yields
    // C:\tmp\zeva-hyperv-abc123\nas, because every '/' becomes '\'.
    std::string host = relative.empty() ? root_.string() : (root_ / relative).string();
    std::string out = "C:";
    for (char c : host) out += c == '/' ? '\\' : c;
    return out;
  }

  // A VM folder with a configuration file, `disks` disks of `diskBytes`
  // bytes and one adapter on the switch "LAN".
  fs::path AddVm(const std::string& folder, const std::string& id, const std::string& state = "Running",
                 int disks = 1, size_t diskBytes = 200000, const std::string& name = std::string()) {
    fs::path vm = Host() / folder;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    // Without a name the configuration has no "Name" key at all.
    if (!name.empty()) json["Name"] = name;
    json["Id"] = id;
    json["State"] = state;
    json["Version"] = "9.0";
    json["Adapters"] = nlohmann::ordered_json::array({{{"Name", "Ağ Bağdaştırıcısı"}, {"Switch", "LAN"}}});
    WriteFile(vm / "vm.json", json.dump());
    WriteFile(vm / "Virtual Machines" / (id + ".vmcx"), "vmcx " + id);
    for (int i = 0; i < disks; ++i) {
      std::string bytes(diskBytes, '\0');
      // Byte k of disk i is (k*31 + i*7) mod 256, so disks differ from one another and are not
      // blank; byte 2 of disk 1 is 62+7 = 69.
      for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>((k * 31 + i * 7) & 0xff);
      WriteFile(vm / "Virtual Hard Disks" / ("disk" + std::to_string(i) + ".vhdx"), bytes);
    }
    return vm;
  }

  Result Worker(const std::vector<std::string>& args, const std::string& input = std::string()) {
    return Start(std::string(ZEVA_BIN_DIR) + "/ZevaHyperV", args, input);
  }
  Result Schedule(const std::vector<std::string>& args, const std::string& input = std::string()) {
    return Start(std::string(ZEVA_BIN_DIR) + "/ZevaHyperVSchedule", args, input);
  }
  Result Backup(const std::string& vm, const std::string& target, const std::string& stage) {
    return Worker({"-Action", "Backup", "-VmB64", B64(vm), "-TargetB64", B64(target), "-StageB64", B64(stage)});
  }

  // These are set after the defaults in the child, so an entry can override one of them, such as
  // ZEVA_HYPERVISOR.
  std::map<std::string, std::string> extraEnvironment;

 private:
  Result Start(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
    int out[2], err[2], in[2];
    // The parent reads out and err and writes in; the child gets the other ends as its standard
    // streams.
    if (::pipe(out) || ::pipe(err) || ::pipe(in)) throw std::runtime_error("pipe");
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      // Every original pipe descriptor is closed after dup2, so the parent sees end-of-file once
      // the child's standard streams close.
      for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1]}) ::close(fd);
      ::setenv("ZEVA_HYPERVISOR", ("folder:" + Host().string()).c_str(), 1);
      ::setenv("ProgramData", (root_ / "pd").c_str(), 1);
      ::setenv("ZEVA_UNIT_FOLDER", Units().c_str(), 1);
      for (const auto& [k, v] : extraEnvironment) ::setenv(k.c_str(), v.c_str(), 1);
      // Exit codes 97 (chdir failed) and 98 (execv failed) reach the caller as Result.exitCode.
      if (::chdir(root_.c_str()) != 0) ::_exit(97);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(98);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[0]);
    // The whole input is written before any output is read; closing in[1] next gives the child
    // end-of-file on stdin.
    if (!input.empty()) [[maybe_unused]] auto n = ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    Result run;
    // Both streams are polled together so the child cannot block on a full pipe while the other
    // one is being read.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buffer[8192];
    while (open > 0) {
      ::poll(fds, 2, -1);
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        // A read of zero or an error ends that stream; a negative fd makes poll skip the entry,
        // and the loop ends when both are closed.
        if (n <= 0) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        } else {
          (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
        }
      }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  fs::path root_;
};

// The one folder below `folder` whose name begins with `prefix`.
inline fs::path OnlyFolder(const fs::path& folder, const std::string& prefix) {
  fs::path found;
  int count = 0;
  // rfind(prefix, 0) == 0 tests whether the name starts with prefix; zero matches or more than one
  // both throw.
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind(prefix, 0) == 0) {
      found = e.path();
      ++count;
    }
  if (count != 1) throw std::runtime_error("expected one " + prefix + " in " + folder.string());
  return found;
}

}  // namespace zeva::hypervtest
