#ifndef KV_TESTS_SUPPORT_HTTPS_TEST_SERVERS_H_
#define KV_TESTS_SUPPORT_HTTPS_TEST_SERVERS_H_

// An nginx answering over HTTPS with a certificate of an authority the test
// makes itself (and over plain HTTP on a second port), and a forward proxy
// (tinyproxy), all on loopback and all gone with their objects.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/http_test_server.h"
#include "support/whole_file.h"

namespace kv::testing {

// A certificate authority of the test's own, and a server certificate it
// signed for 127.0.0.1 and localhost. `ca` is the bundle a client trusts.
class PrivateAuthority {
 public:
  explicit PrivateAuthority(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::create_directories(dir_);
    const std::string d = dir_.string();
    WriteWholeFile(dir_ / "server.ext",
                   "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                   "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                   "extendedKeyUsage=serverAuth\n");
    Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=kv-test-authority"
        " -keyout " + d + "/ca.key -out " + d + "/ca.pem");
    Run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + d +
        "/server.key -out " + d + "/server.csr");
    Run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
        "/ca.key -CAcreateserial -days 2 -extfile " + d + "/server.ext -out " + d +
        "/server.pem");
  }
  std::string Ca() const { return (dir_ / "ca.pem").string(); }
  std::string Certificate() const { return (dir_ / "server.pem").string(); }
  std::string Key() const { return (dir_ / "server.key").string(); }

 private:
  static void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
      throw std::runtime_error("failed: " + command);
    }
  }
  std::filesystem::path dir_;
};

// nginx serving Root() over HTTPS on TlsPort() and over HTTP on
// PlainPort(). `locations` is added to both servers; "{tls}" and
// "{plain}" in it stand for the two ports, "{root}" for Root(), "{dir}"
// for a folder beside it (for password files). Every request is logged as
// "port status range if-range sent-bytes uri user" lines (AccessLog()).
class HttpsNginx {
 public:
  explicit HttpsNginx(const std::string& locations = "")
      : dir_(MakeTempDir("kv-https-nginx")), authority_(dir_ / "authority") {
    std::filesystem::create_directories(dir_ / "www");
    std::filesystem::create_directories(dir_ / "tmp");
    tls_port_ = FreeLoopbackPort();
    plain_port_ = FreeLoopbackPort();
    std::string extra = locations;
    Replace(extra, "{tls}", std::to_string(tls_port_));
    Replace(extra, "{plain}", std::to_string(plain_port_));
    Replace(extra, "{root}", (dir_ / "www").string());
    Replace(extra, "{dir}", dir_.string());
    const std::string d = dir_.string();
    std::ostringstream conf;
    if (geteuid() == 0) conf << "user root;\n";
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << d << "/nginx.pid;\nerror_log " << d << "/error.log;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n  sendfile on;\n"
         << "  log_format kv '$server_port $status \"$http_range\" \"$http_if_range\" "
            "$body_bytes_sent $uri $remote_user';\n"
         << "  access_log " << d << "/access.log kv;\n"
         << "  client_body_temp_path " << d << "/tmp/body;\n"
         << "  proxy_temp_path " << d << "/tmp/proxy;\n"
         << "  fastcgi_temp_path " << d << "/tmp/fastcgi;\n"
         << "  uwsgi_temp_path " << d << "/tmp/uwsgi;\n"
         << "  scgi_temp_path " << d << "/tmp/scgi;\n"
         << "  server {\n    listen 127.0.0.1:" << tls_port_ << " ssl;\n"
         << "    ssl_certificate " << authority_.Certificate() << ";\n"
         << "    ssl_certificate_key " << authority_.Key() << ";\n"
         << "    root " << d << "/www;\n" << extra << "  }\n"
         << "  server {\n    listen 127.0.0.1:" << plain_port_ << ";\n"
         << "    root " << d << "/www;\n" << extra << "  }\n}\n";
    WriteWholeFile(dir_ / "nginx.conf", conf.str());
    pid_ = Spawn({NginxServer::kBinary, "-e", d + "/error.log", "-p", d, "-c", d + "/nginx.conf"},
                 nullptr);
    if (!WaitForPort(tls_port_, std::chrono::seconds(60)) ||
        !WaitForPort(plain_port_, std::chrono::seconds(60))) {
      StopProcess(pid_);
      throw std::runtime_error("nginx did not start: " + ReadWholeFile(dir_ / "error.log"));
    }
  }
  ~HttpsNginx() {
    StopProcess(pid_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  HttpsNginx(const HttpsNginx&) = delete;
  HttpsNginx& operator=(const HttpsNginx&) = delete;

  std::filesystem::path Root() const { return dir_ / "www"; }
  std::filesystem::path Dir() const { return dir_; }
  std::string Ca() const { return authority_.Ca(); }
  int TlsPort() const { return tls_port_; }
  pid_t Pid() const { return pid_; }
  int PlainPort() const { return plain_port_; }
  std::string HttpsUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(tls_port_) + path;
  }
  std::string HttpUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(plain_port_) + path;
  }
  // nginx writes a request's line once the answer is sent.
  std::string AccessLog() const { return ReadWholeFile(dir_ / "access.log"); }
  // The client may hold the last byte before nginx has written that
  // request's line: wait for the line expected, and return the log as it
  // is then (or at the deadline, for the failure message).
  std::string AccessLogOnceItShows(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string log = AccessLog();
    while (log.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      log = AccessLog();
    }
    return log;
  }
  void ClearAccessLog() const { WriteWholeFile(dir_ / "access.log", ""); }

 private:
  static void Replace(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  }
  std::filesystem::path dir_;
  PrivateAuthority authority_;
  pid_t pid_ = -1;
  int tls_port_ = 0;
  int plain_port_ = 0;
};

// Debian's tinyproxy on a loopback port; Log() holds the requests it
// carried ("CONNECT ..." for https).
class ForwardProxy {
 public:
  static constexpr const char* kBinary = "/usr/bin/tinyproxy";
  static bool Available() { return access(kBinary, X_OK) == 0; }

  ForwardProxy() : dir_(MakeTempDir("kv-proxy")) {
    port_ = FreeLoopbackPort();
    const std::string d = dir_.string();
    WriteWholeFile(dir_ / "tinyproxy.conf",
                   "Port " + std::to_string(port_) +
                       "\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\n"
                       "LogLevel Connect\nMaxClients 100\nLogFile \"" + d + "/proxy.log\"\n");
    pid_ = Spawn({kBinary, "-d", "-c", d + "/tinyproxy.conf"}, nullptr);
    if (!WaitForPort(port_, std::chrono::seconds(60))) {
      StopProcess(pid_);
      throw std::runtime_error("tinyproxy did not start");
    }
  }
  ~ForwardProxy() {
    StopProcess(pid_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ForwardProxy(const ForwardProxy&) = delete;
  ForwardProxy& operator=(const ForwardProxy&) = delete;

  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Log() const { return ReadWholeFile(dir_ / "proxy.log"); }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace kv::testing

#endif  // KV_TESTS_SUPPORT_HTTPS_TEST_SERVERS_H_
