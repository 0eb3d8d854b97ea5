#pragma once

// A private Samba server for one test program: smbd from the machine, with
// its configuration and all of its state in a temp folder, listening on
// 127.0.0.1:445 only. Shares:
//   yedek    writable, for the test account only
//   misafir  writable, guests allowed
//   kapali   for root only (the test account is refused)
//   tek      as misafir, but one session at a time (max connections = 1)
// The test account is a local user made when missing; its SMB password goes
// into the private password database through standard input.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace zeva::smbtest {

constexpr const char* kUser = "zevasmb";
constexpr const char* kPassword = "Yedek-Şifre 9!";

class SmbServer {
 public:
  SmbServer() {
    std::string pattern = "/tmp/zeva-smbd-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    namespace fs = std::filesystem;
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const char* sub : {"private", "lock", "state", "cache", "pid", "ncalrpc", "yedek",
                            "misafir", "kapali", "tek"})
      fs::create_directories(root_ + "/" + sub);
    fs::permissions(root_ + "/misafir", fs::perms::all);
    fs::permissions(root_ + "/tek", fs::perms::all);
    Run("id -u " + std::string(kUser) + " >/dev/null 2>&1 || useradd -M -N -s /usr/sbin/nologin " +
        kUser);
    Run("chown " + std::string(kUser) + " " + root_ + "/yedek");
    WriteConfig();
    AddPassword();
    Start();
  }

  ~SmbServer() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  SmbServer(const SmbServer&) = delete;
  SmbServer& operator=(const SmbServer&) = delete;

  // Host folder of a share.
  std::string Folder(const std::string& share) const { return root_ + "/" + share; }

  void Start() {
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::setpgid(0, 0);  // smbd and its children are ended together
      std::string config = "--configfile=" + root_ + "/smb.conf";
      ::execlp("smbd", "smbd", "--foreground", "--no-process-group", config.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::setpgid(pid_, pid_);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Accepts()) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("smbd ended at start; see " + root_ + "/smbd.log");
      }
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("smbd not ready");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  void Stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::kill(-pid_, SIGKILL);  // per-connection children that outlived the parent
    pid_ = -1;
    EndRpcHelpers();
  }

 private:
  static void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }

  // smbd starts its RPC helpers on demand in a session of their own; they
  // are found by this server's configuration file on their command line.
  void EndRpcHelpers() const {
    const std::string config = "--configfile=" + root_ + "/smb.conf";
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(entry.path() / "cmdline", std::ios::binary);
      std::string arg;
      while (std::getline(in, arg, '\0')) {
        if (arg == config) {
          ::kill(static_cast<pid_t>(std::stoi(name)), SIGKILL);
          break;
        }
      }
    }
  }

  static bool Accepts() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(445);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
  }

  void WriteConfig() {
    std::ofstream out(root_ + "/smb.conf");
    out << "[global]\n"
           "  server role = standalone server\n"
           "  interfaces = 127.0.0.1\n"
           "  bind interfaces only = yes\n"
           "  smb ports = 445\n"
           "  disable netbios = yes\n"
           "  server min protocol = SMB2\n"
           "  private dir = " << root_ << "/private\n"
           "  lock directory = " << root_ << "/lock\n"
           "  state directory = " << root_ << "/state\n"
           "  cache directory = " << root_ << "/cache\n"
           "  pid directory = " << root_ << "/pid\n"
           "  ncalrpc dir = " << root_ << "/ncalrpc\n"
           "  log file = " << root_ << "/smbd.log\n"
           "  passdb backend = tdbsam:" << root_ << "/private/passdb.tdb\n"
           "  map to guest = bad user\n"
           "  guest account = nobody\n"
           "  load printers = no\n"
           "  printing = bsd\n"
           "  printcap name = /dev/null\n"
           "  disable spoolss = yes\n"
           "[yedek]\n  path = " << root_ << "/yedek\n  read only = no\n  valid users = " << kUser
        // A public share as it is usually set up: what one visitor makes,
        // the next may change. A session without an account is not the owner
        // of the folders it made, so the default 0755 would lock it out.
        << "\n[misafir]\n  path = " << root_ << "/misafir\n  read only = no\n  guest ok = yes\n"
           "  directory mask = 0777\n  create mask = 0666\n"
        << "[kapali]\n  path = " << root_ << "/kapali\n  read only = no\n  valid users = root\n"
        << "[tek]\n  path = " << root_ << "/tek\n  read only = no\n  guest ok = yes\n"
           "  directory mask = 0777\n  create mask = 0666\n  max connections = 1\n";
  }

  void AddPassword() {
    std::string command =
        "smbpasswd -c " + root_ + "/smb.conf -a -s " + kUser + " >/dev/null";
    FILE* pipe = ::popen(command.c_str(), "w");
    if (pipe == nullptr) throw std::runtime_error("smbpasswd");
    std::fprintf(pipe, "%s\n%s\n", kPassword, kPassword);
    if (::pclose(pipe) != 0) throw std::runtime_error("smbpasswd failed");
  }

  std::string root_;
  pid_t pid_ = -1;
};

// A test suite that shares one server: started before its first test and
// stopped after its last.
class ServerSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new SmbServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static inline SmbServer* server_ = nullptr;
};

}  // namespace zeva::smbtest
