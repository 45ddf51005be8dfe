/*
 * Runs helper HTTP servers as child processes on loopback for tests. Spawn forks and execs a
 * server binary, and StopProcess sends SIGTERM and reaps it. ScriptedHttpServer runs a Python
 * script over a temp folder: the test writes route files into that folder, and the script's log of
 * request heads is read back from it. NginxServer writes an nginx configuration into its own temp
 * folder on a port picked by FreeLoopbackPort, then waits with WaitForPort until nginx accepts
 * connections. Each server's destructor stops its process and then deletes its folder.
 */
#ifndef KV_TESTS_SUPPORT_HTTP_TEST_SERVER_H_
#define KV_TESTS_SUPPORT_HTTP_TEST_SERVER_H_

// Loopback HTTP servers for tests and benchmarks: the scripted server of
// http_script_server.py and an nginx started on a temp configuration.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/http_route_text.h"
#include "support/whole_file.h"

namespace kv::testing {

// mkdtemp fills in the six X's inside the string's own buffer, so that same string is the created
// folder's path.
inline std::filesystem::path MakeTempDir(const std::string& stem) {
  std::string name = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return name;
}

// Waits until something accepts connections on 127.0.0.1:port.
inline bool WaitForPort(int port, std::chrono::milliseconds limit) {
  // Each attempt uses a fresh socket. Failed attempts are 10 ms apart, and the result is false
  // once the limit passes with no connection.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A loopback port nothing listens on right now.
inline int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding to port 0 lets the kernel choose a free port, which getsockname reads back. The socket
  // is closed before returning, so the port stays free for the server to bind.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Starts `argv` with its standard output on a pipe; returns the pid.
inline pid_t Spawn(const std::vector<std::string>& argv, int* stdout_fd) {
  int fds[2] = {-1, -1};
  if (stdout_fd != nullptr && pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    if (stdout_fd != nullptr) {
      // In the child, stdout becomes the pipe's write end. Both original ends are closed so that
      // the parent's read sees end of file once the child's stdout closes.
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // execv does no PATH search, so argv[0] must be a full path. If exec fails, _exit(127) leaves
    // the child without running the parent's exit handlers.
    execv(args[0], args.data());
    _exit(127);
  }
  if (stdout_fd != nullptr) {
    // The parent closes its copy of the write end; otherwise a read on the pipe would never see
    // end of file.
    close(fds[1]);
    *stdout_fd = fds[0];
  }
  return pid;
}

inline void StopProcess(pid_t pid) {
  // kill with a pid of 0 or below would signal a whole process group, so an unset pid is skipped.
  // waitpid then reaps the child.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

inline std::string SourceDir() {
  const char* dir = std::getenv("KV_SOURCE_DIR");
  // The KV_SOURCE_DIR environment variable overrides the built-in default.
  return dir != nullptr ? dir : KV_SOURCE_DIR_DEFAULT;
}

// The scripted server: routes are JSON files written by the test.
class ScriptedHttpServer {
 public:
  ScriptedHttpServer() : dir_(MakeTempDir("kv-http-script")) {
    int out = -1;
    pid_ = Spawn(
        {"/usr/bin/python3", SourceDir() + "/tests/support/http_script_server.py", dir_.string()},
        &out);
    std::string line;
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') line += c;
    close(out);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("scripted server did not start");
  }
  ~ScriptedHttpServer() {
    StopProcess(pid_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  int Port() const { return port_; }
  // "127.0.0.1:port"
  std::string HostText() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& name) const { return "http://" + HostText() + "/" + name; }

  void Route(const std::string& name, const std::string& json) {
    // The script reads routes from name.json in dir_, so writing the same name again replaces the
    // route.
    WriteWholeFile(dir_ / (name + ".json"), json);
  }

  // Every request head received so far, oldest first.
  std::vector<std::string> Requests() const {
    std::vector<std::string> heads;
    const std::string log = ReadWholeFile(dir_ / "requests.log");
    std::size_t at = 0;
    // Heads are separated by "\n=====\n", whose length is the 7. For example,
    // "A\n=====\nB\n=====\n" gives {"A", "B"}, and text after the last separator is left out.
    for (std::size_t end; (end = log.find("\n=====\n", at)) != std::string::npos; at = end + 7) {
      heads.push_back(log.substr(at, end - at));
    }
    return heads;
  }
  void ClearRequests() const {
    std::error_code ignored;
    std::filesystem::remove(dir_ / "requests.log", ignored);
  }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// nginx serving a folder of files on a free loopback port.
class NginxServer {
 public:
  static constexpr const char* kBinary = "/usr/sbin/nginx";
  static bool Available() { return access(kBinary, X_OK) == 0; }

  NginxServer() : dir_(MakeTempDir("kv-http-nginx")) {
    std::filesystem::create_directories(dir_ / "www");
    std::filesystem::create_directories(dir_ / "tmp");
    port_ = FreeLoopbackPort();
    const std::string d = dir_.string();
    std::ostringstream conf;
    // When the test runs as root, nginx is told to keep root as its worker user.
    if (geteuid() == 0) conf << "user root;\n";
    // With daemon and master_process off, nginx stays the spawned process, so StopProcess signals
    // and reaps the server itself. The pid file, logs and temp paths all point into dir_.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << d << "/nginx.pid;\nerror_log " << d << "/error.log;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n  access_log off;\n  sendfile on;\n"
         << "  client_body_temp_path " << d << "/tmp/body;\n"
         << "  proxy_temp_path " << d << "/tmp/proxy;\n"
         << "  fastcgi_temp_path " << d << "/tmp/fastcgi;\n"
         << "  uwsgi_temp_path " << d << "/tmp/uwsgi;\n"
         << "  scgi_temp_path " << d << "/tmp/scgi;\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << d << "/www;\n"
         << "  }\n}\n";
    WriteWholeFile(dir_ / "nginx.conf", conf.str());
    pid_ = Spawn({kBinary, "-e", d + "/error.log", "-p", d, "-c", d + "/nginx.conf"}, nullptr);
    // Waits up to 60 seconds, and on failure puts nginx's error log into the exception text.
    if (!WaitForPort(port_, std::chrono::seconds(60))) {
      throw std::runtime_error("nginx did not start: " + ReadWholeFile(dir_ / "error.log"));
    }
  }
  ~NginxServer() {
    StopProcess(pid_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  std::filesystem::path Root() const { return dir_ / "www"; }
  std::string HostText() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& name) const { return "http://" + HostText() + "/" + name; }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace kv::testing

#endif  // KV_TESTS_SUPPORT_HTTP_TEST_SERVER_H_
