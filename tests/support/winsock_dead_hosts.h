#ifndef KV_TESTS_SUPPORT_WINSOCK_DEAD_HOSTS_H_
#define KV_TESTS_SUPPORT_WINSOCK_DEAD_HOSTS_H_

// Hosts that never answer, for Windows tests under Wine (Wine's sockets are
// the Linux kernel's, so these behave as their Linux twins in
// tests/support/dead_hosts.h).

#include <winsock2.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "support/brokered_servers.h"

namespace kv::testing {

// A listening socket that never accepts: the connection completes, but no
// byte ever comes back.
class SilentListener {
 public:
  explicit SilentListener(int backlog = 8) {
    StartWinsock();
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (socket_ == INVALID_SOCKET ||
        bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(socket_, backlog) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("no listener for the silent host");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { closesocket(socket_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::uint16_t Port() const { return port_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
};

// A loopback port whose connection attempts are never answered, as a dead
// host's: its listener's queue is kept full, so the kernel drops every
// further SYN and the caller's connect waits until it gives up.
class SynDroppingPort {
 public:
  SynDroppingPort() : listener_(0) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listener_.Port());
    // Connections nobody accepts fill the queue (a backlog of 0 holds one).
    for (int i = 0; i < 3; ++i) {
      const SOCKET filler = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      u_long nonblocking = 1;
      ioctlsocket(filler, FIONBIO, &nonblocking);
      connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(filler);
    }
  }
  ~SynDroppingPort() {
    for (const SOCKET filler : fillers_) closesocket(filler);
  }
  SynDroppingPort(const SynDroppingPort&) = delete;
  SynDroppingPort& operator=(const SynDroppingPort&) = delete;

  std::uint16_t Port() const { return listener_.Port(); }

 private:
  SilentListener listener_;
  std::vector<SOCKET> fillers_;
};

}  // namespace kv::testing

#endif  // KV_TESTS_SUPPORT_WINSOCK_DEAD_HOSTS_H_
