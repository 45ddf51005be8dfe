#ifndef KV_TESTS_SUPPORT_FTP_TEST_SERVER_H_
#define KV_TESTS_SUPPORT_FTP_TEST_SERVER_H_

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kv {

// The folder holding the sources (tests/support/ftp_server.py).
inline std::string SourceDir() {
  if (const char* dir = std::getenv("KV_SOURCE_DIR")) return dir;
#ifdef KV_SOURCE_DIR
  return KV_SOURCE_DIR;
#else
  throw std::runtime_error("KV_SOURCE_DIR not set");
#endif
}

// A server script of tests/support/ run for the lifetime of the object: it
// prints "PORT <n>" once it listens on 127.0.0.1, and stops when the object
// goes or when the test process dies (its standard input closes).
class LoopbackServerProcess {
 public:
  explicit LoopbackServerProcess(std::vector<std::string> args) {
    int to_child[2];
    int from_child[2];
    // Close-on-exec, so that no other child holds the server's input open
    // and keeps it running after this process is gone.
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    stdin_fd_ = to_child[1];
    if (spawned != 0) throw std::runtime_error("cannot start " + args.at(1));
    FILE* out = ::fdopen(from_child[0], "r");
    char line[512] = {};
    if (std::fgets(line, sizeof line, out) == nullptr ||
        std::sscanf(line, "PORT %d", &port_) != 1) {
      std::fclose(out);
      Stop();
      throw std::runtime_error(args.at(1) + " did not start: " + line);
    }
    std::fclose(out);
  }
  ~LoopbackServerProcess() { Stop(); }
  LoopbackServerProcess(const LoopbackServerProcess&) = delete;
  LoopbackServerProcess& operator=(const LoopbackServerProcess&) = delete;

  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }

 private:
  void Stop() {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    stdin_fd_ = -1;
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

// A real FTP server on 127.0.0.1 (ephemeral port) serving `root` to one
// account (tests/support/ftp_server.py).
class FtpTestServer : public LoopbackServerProcess {
 public:
  struct Options {
    Options(std::string folder) : root(std::move(folder)) {}  // NOLINT: implicit on purpose
    static Options WithTls(std::string folder, std::string cert, bool required) {
      Options options(std::move(folder));
      options.tls_cert = std::move(cert);
      options.tls_required = required;
      return options;
    }
    std::string root;
    std::string user = "kvupdate";
    std::string password = "letmein";
    std::string tls_cert;  // PEM with certificate and key: offer TLS
    bool tls_required = false;
    bool refuse_rest = false;  // answer REST as not implemented
    long long cut_after = -1;  // files end after this many bytes, with a "226"
    std::string log;  // file noting "RETR <path> <offset>" and "SENT <bytes>"
    int rate = 0;     // bytes a second to send data at; 0: full speed
  };

  explicit FtpTestServer(const Options& options) : LoopbackServerProcess(Arguments(options)) {}

 protected:
  // Another server script of the same kind.
  explicit FtpTestServer(std::vector<std::string> args) : LoopbackServerProcess(std::move(args)) {}

 private:
  static std::vector<std::string> Arguments(const Options& options) {
    std::vector<std::string> args = {
        "/usr/bin/python3", SourceDir() + "/tests/support/ftp_server.py",
        "--root",           options.root,
        "--user",           options.user,
        "--password",       options.password};
    if (!options.tls_cert.empty()) {
      args.push_back("--tls-cert");
      args.push_back(options.tls_cert);
      if (options.tls_required) args.push_back("--tls-required");
    }
    if (options.refuse_rest) args.push_back("--no-rest");
    if (options.cut_after >= 0) {
      args.push_back("--cut-after");
      args.push_back(std::to_string(options.cut_after));
    }
    if (!options.log.empty()) {
      args.push_back("--log");
      args.push_back(options.log);
    }
    if (options.rate > 0) {
      args.push_back("--rate");
      args.push_back(std::to_string(options.rate));
    }
    return args;
  }
};

// A loopback FTP server that misbehaves (tests/support/misbehaving_ftp_server.py):
// endless data without SIZE, a trickle, or a stall after the first bytes.
// Any account logs in; files come from `root`.
class HostileFtpServer : public FtpTestServer {
 public:
  struct Options {
    std::string root;
    std::string mode;      // "endless", "trickle" or "stall"
    double rate = 2;       // trickle: bytes a second
    long long head = 1000; // stall, trickle: bytes sent at once first
    std::string log;       // notes "RETR <path> <offset>" and "CLOSED <bytes>"
  };
  explicit HostileFtpServer(const Options& options) : FtpTestServer(Arguments(options)) {}

 private:
  static std::vector<std::string> Arguments(const Options& options) {
    std::vector<std::string> args = {"/usr/bin/python3",
                                     SourceDir() + "/tests/support/misbehaving_ftp_server.py",
                                     "--root", options.root, "--data", options.mode,
                                     "--rate", std::to_string(options.rate),
                                     "--head", std::to_string(options.head)};
    // A stream without end comes without its size, as such a server sends it.
    if (options.mode == "endless") args.push_back("--no-size");
    if (!options.log.empty()) {
      args.push_back("--log");
      args.push_back(options.log);
    }
    return args;
  }
};

// vsftpd on 127.0.0.1 serving `root` to anonymous logins
// (tests/support/vsftpd_server.py). `tls`: "off", "reuse" (TLS required,
// with vsftpd's default that a data connection resumes the control
// connection's session) or "no-reuse"; `cert` holds the certificate and
// its key.
class VsftpdTestServer : public LoopbackServerProcess {
 public:
  VsftpdTestServer(const std::string& root, const std::string& tls, const std::string& cert = "")
      : LoopbackServerProcess({"/usr/bin/python3", SourceDir() + "/tests/support/vsftpd_server.py",
                               "--root", root, "--tls", tls, "--cert", cert}) {}
};

}  // namespace kv

#endif  // KV_TESTS_SUPPORT_FTP_TEST_SERVER_H_
