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

// A real FTP server on 127.0.0.1 (ephemeral port) serving `root` to one
// account, for the lifetime of the object. Stops when the object goes or
// when the test process dies (its standard input closes).
class FtpTestServer {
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
  };

  explicit FtpTestServer(const Options& options) {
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
    if (spawned != 0) throw std::runtime_error("cannot start the FTP server");
    FILE* out = ::fdopen(from_child[0], "r");
    char line[128] = {};
    if (std::fgets(line, sizeof line, out) == nullptr ||
        std::sscanf(line, "PORT %d", &port_) != 1) {
      std::fclose(out);
      Stop();
      throw std::runtime_error("the FTP server did not start");
    }
    std::fclose(out);
  }
  ~FtpTestServer() { Stop(); }
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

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

}  // namespace kv

#endif  // KV_TESTS_SUPPORT_FTP_TEST_SERVER_H_
