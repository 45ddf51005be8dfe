#ifndef KV_TESTS_SUPPORT_BROKERED_SERVERS_H_
#define KV_TESTS_SUPPORT_BROKERED_SERVERS_H_

// Loopback servers for Windows tests under Wine. A Windows program cannot
// start the Linux servers itself, so the test runs under
// tests/support/server_broker.py, which starts them on request (its port
// is in KV_SERVER_BROKER). Folders are shared through Wine's Z: drive,
// which maps the Linux root.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/http_route_text.h"
#include "support/whole_file.h"

namespace kv::testing {

inline void StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("WSAStartup failed");
}

// False under Wine, whose TLS (its Schannel over GnuTLS) keeps no session
// cache: there a data connection always starts a TLS session of its own,
// which FTP servers may refuse.
inline bool ResumesTlsSessions() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
}

// A loopback port nothing listens on right now.
inline int FreeLoopbackPort() {
  StartWinsock();
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  closesocket(s);
  return ntohs(address.sin_port);
}

// A folder under the Linux /tmp, known by both of its names; removed
// with its content when the object goes.
class SharedTempFolder {
 public:
  explicit SharedTempFolder(const std::string& stem) {
    static std::atomic<int> counter{0};
    // Process numbers repeat across Wine prefixes, whose tests may run side
    // by side: a name is taken only when no one has the folder yet.
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const std::string name = "kv-" + stem + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(GetTickCount64()) + "-" +
                               std::to_string(counter++);
      const std::filesystem::path windows("Z:\\tmp\\" + name);
      if (CreateDirectoryW(windows.c_str(), nullptr)) {
        unix_ = "/tmp/" + name;
        windows_ = windows;
        return;
      }
    }
    throw std::runtime_error("no shared temp folder");
  }
  ~SharedTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(windows_, ignored);
  }
  SharedTempFolder(const SharedTempFolder&) = delete;
  SharedTempFolder& operator=(const SharedTempFolder&) = delete;

  const std::string& Unix() const { return unix_; }
  const std::filesystem::path& Windows() const { return windows_; }

 private:
  std::string unix_;
  std::filesystem::path windows_;
};

// One request to the broker; the line stays open while the object lives,
// and with it the server the request started.
class BrokeredServer {
 public:
  explicit BrokeredServer(const std::string& request) {
    StartWinsock();
    const char* broker = std::getenv("KV_SERVER_BROKER");
    if (broker == nullptr) throw std::runtime_error("run under tests/support/server_broker.py");
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(std::atoi(broker)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot reach the server broker");
    }
    const std::string line = request + "\n";
    send(socket_, line.data(), static_cast<int>(line.size()), 0);
    char c = 0;
    while (recv(socket_, &c, 1, 0) == 1 && c != '\n') answer_ += c;
    if (answer_.rfind("PORT ", 0) == 0) port_ = std::atoi(answer_.c_str() + 5);
    if (answer_.rfind("ERROR", 0) == 0 || answer_.empty()) {
      closesocket(socket_);
      throw std::runtime_error("broker: " + request + ": " + answer_);
    }
  }
  ~BrokeredServer() { closesocket(socket_); }
  BrokeredServer(const BrokeredServer&) = delete;
  BrokeredServer& operator=(const BrokeredServer&) = delete;

  int Port() const { return port_; }
  std::string HostText() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& name) const { return "http://" + HostText() + "/" + name; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  std::string answer_;
  int port_ = 0;
};

// The scripted HTTP server (tests/support/http_script_server.py): routes
// are JSON files written into its folder.
class ScriptedHttpServer {
 public:
  ScriptedHttpServer() : folder_("http-script"), server_("http-script " + folder_.Unix()) {}

  std::string HostText() const { return server_.HostText(); }
  std::string Url(const std::string& name) const { return server_.Url(name); }
  void Route(const std::string& name, const std::string& json) {
    WriteWholeFile(folder_.Windows() / (name + ".json"), json);
  }
  std::vector<std::string> Requests() const {
    std::vector<std::string> heads;
    const std::string log = ReadWholeFile(folder_.Windows() / "requests.log");
    std::size_t at = 0;
    for (std::size_t end; (end = log.find("\n=====\n", at)) != std::string::npos; at = end + 7) {
      heads.push_back(log.substr(at, end - at));
    }
    return heads;
  }
  void ClearRequests() const {
    std::error_code ignored;
    std::filesystem::remove(folder_.Windows() / "requests.log", ignored);
  }

 private:
  SharedTempFolder folder_;
  BrokeredServer server_;
};

}  // namespace kv::testing

#endif  // KV_TESTS_SUPPORT_BROKERED_SERVERS_H_
