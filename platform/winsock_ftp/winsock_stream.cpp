/*
 * Implements the bounded-wait TCP stream: free helpers wait on a non-blocking socket with select,
 * read what has already arrived and send every byte, and WinsockStream builds on them. Connect
 * starts Winsock once, resolves the host and tries each address in turn, keeping the one reached
 * so that a second stream can reach the same server on another port. After StartTls succeeds,
 * SendAll and Receive go through the Schannel session instead of the raw socket. ReadLine keeps
 * leftover bytes in pending_ between calls, and left_ lets Receive report the end of announced
 * data without waiting for the server to close.
 */
#include "platform/winsock_ftp/winsock_stream.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

namespace kv {
namespace {

// How long a reply may grow without a line end before ReadLine gives up with WSAEMSGSIZE; it is
// checked before each further receive, so pending_ can pass it by at most one block.
constexpr std::size_t kLongestLine = 64 * 1024;

void StartWinsockOnce() {
  // Once per process and never undone: other parts may hold sockets.
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

}  // namespace

// The socket also sits in the error set, where Winsock reports a failed non-blocking connect; its
// SO_ERROR is returned then, or WSAECONNREFUSED when that reads 0.
int WaitForSocket(SOCKET s, bool for_write, int timeout_ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  fd_set errors;
  FD_ZERO(&errors);
  FD_SET(s, &errors);
  // Example: 2500 ms becomes 2 s and 500000 µs; a timeout of 0 passes no limit, so select waits
  // for ever.
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  const int ready = select(0, for_write ? nullptr : &set, for_write ? &set : nullptr, &errors,
                           timeout_ms > 0 ? &limit : nullptr);
  if (ready == SOCKET_ERROR) return WSAGetLastError();
  if (ready == 0) return WSAETIMEDOUT;
  if (FD_ISSET(s, &errors)) {
    int error = 0;
    int length = sizeof error;
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
    return error != 0 ? error : WSAECONNREFUSED;
  }
  return 0;
}

int ReceiveSome(SOCKET s, char* data, int size, int timeout_ms, int& count) {
  count = 0;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Any result but SOCKET_ERROR returns at once, including 0 for an orderly close; only
    // WSAEWOULDBLOCK leads to a wait.
    const int received = recv(s, data, size, 0);
    if (received != SOCKET_ERROR) {
      count = received;
      return 0;
    }
    if (const int error = WSAGetLastError(); error != WSAEWOULDBLOCK) return error;
    int left = 0;
    if (timeout_ms > 0) {
      // A readable signal with nothing to read must not stretch the limit.
      const auto remaining =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (remaining <= 0) return WSAETIMEDOUT;
      left = static_cast<int>(remaining);
    }
    // A `left` of 0 means no limit here, reached only when timeout_ms is 0, since a spent deadline
    // has already returned WSAETIMEDOUT.
    if (const int waited = WaitForSocket(s, false, left); waited != 0) return waited;
  }
}

int SendEvery(SOCKET s, const char* data, std::size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    const int count = send(s, data + sent, static_cast<int>(size - sent), 0);
    if (count != SOCKET_ERROR) {
      sent += static_cast<std::size_t>(count);
      continue;
    }
    if (const int error = WSAGetLastError(); error != WSAEWOULDBLOCK) return error;
    // Sends never had a limit; only their buffer being full waits here.
    if (const int waited = WaitForSocket(s, true, 0); waited != 0) return waited;
  }
  return 0;
}

WinsockStream::WinsockStream() = default;
WinsockStream::~WinsockStream() { Close(); }

void WinsockStream::Close() {
  // The TLS shutdown runs before closesocket, while the socket can still carry it.
  if (tls_ && socket_ != INVALID_SOCKET) tls_->Shutdown(socket_);
  tls_.reset();
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  socket_ = INVALID_SOCKET;
  pending_.clear();
  // Back to unknown, so a reused stream does not inherit the previous transfer's announced length.
  left_ = -1;
}

int WinsockStream::StartTls(const std::string& server_name, const TlsTrust& trust,
                            int timeout_ms, std::string& why, const WinsockStream* session_of) {
  // The new session replaces tls_ only on success, so a failed handshake leaves tls_ unchanged.
  auto tls = std::make_unique<SchannelSession>();
  // With no TLS on the other stream, or no other stream, the handshake starts a fresh session.
  const SchannelSession* resume_from = session_of != nullptr ? session_of->tls_.get() : nullptr;
  const int result = tls->Handshake(socket_, server_name, trust, timeout_ms, why, resume_from);
  if (result == 0) tls_ = std::move(tls);
  return result;
}

int WinsockStream::ConnectTo(const sockaddr* address, int length, int timeout_ms) {
  Close();
  socket_ = socket(address->sa_family, SOCK_STREAM, IPPROTO_TCP);
  if (socket_ == INVALID_SOCKET) return WSAGetLastError();
  u_long non_blocking = 1;
  // Non-blocking before connect, so connect answers WSAEWOULDBLOCK and its completion is awaited
  // through WaitForSocket with the caller's limit.
  ioctlsocket(socket_, FIONBIO, &non_blocking);
  int result = 0;
  if (connect(socket_, address, length) == SOCKET_ERROR) {
    result = WSAGetLastError();
    if (result == WSAEWOULDBLOCK) result = WaitForSocket(socket_, true, timeout_ms);
  }
  // Close on failure leaves the stream empty, ready for the next address Connect tries.
  if (result != 0) {
    Close();
    return result;
  }
  // Kept for ConnectToPeerOf, which reuses this address with another port.
  std::memcpy(&peer_, address, static_cast<std::size_t>(length));
  peer_length_ = length;
  return 0;
}

int WinsockStream::Connect(const std::string& host, std::uint16_t port, int timeout_ms) {
  StartWinsockOnce();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); error != 0) {
    // getaddrinfo speaks Winsock's numbers: 11001 for an unknown host.
    return error;
  }
  // Returned when the list is empty; otherwise the result is that of the last address tried.
  int result = WSAHOST_NOT_FOUND;
  for (addrinfo* each = found; each != nullptr; each = each->ai_next) {
    result = ConnectTo(each->ai_addr, static_cast<int>(each->ai_addrlen), timeout_ms);
    if (result == 0) break;
  }
  freeaddrinfo(found);
  return result;
}

int WinsockStream::ConnectToPeerOf(const WinsockStream& peer, std::uint16_t port,
                                   int timeout_ms) {
  // Only the port is replaced: a peer reached on port 21, asked for port 50000, gives the same
  // host on 50000. A peer never connected has family 0 and yields WSAEAFNOSUPPORT.
  sockaddr_storage address = peer.peer_;
  if (address.ss_family == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(port);
  } else if (address.ss_family == AF_INET6) {
    reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(port);
  } else {
    return WSAEAFNOSUPPORT;
  }
  return ConnectTo(reinterpret_cast<const sockaddr*>(&address), peer.peer_length_, timeout_ms);
}

int WinsockStream::SendAll(const std::string& bytes) {
  if (tls_) return tls_->Send(socket_, bytes.data(), bytes.size());
  return SendEvery(socket_, bytes.data(), bytes.size());
}

int WinsockStream::Receive(char* data, int size, int timeout_ms, int& count) {
  count = 0;
  if (socket_ == INVALID_SOCKET) return WSAENOTCONN;
  // After the announced bytes, one read without waiting: WSAEWOULDBLOCK turns into 0 with count 0,
  // which callers take as the end.
  if (left_ == 0) {
    // All that was announced is here: what has already arrived still comes
    // through, and the end is not waited for.
    int error = 0;
    if (tls_) {
      error = tls_->Receive(socket_, data, size, 0, count, false);
    } else if (const int received = recv(socket_, data, size, 0); received == SOCKET_ERROR) {
      error = WSAGetLastError();
    } else {
      count = received;
    }
    return error == WSAEWOULDBLOCK ? 0 : error;
  }
  const int error = tls_ ? tls_->Receive(socket_, data, size, timeout_ms, count)
                         : ReceiveSome(socket_, data, size, timeout_ms, count);
  // left_ shrinks by what arrived and stops at 0: 1000 announced with 1200 received gives 0; -1
  // (unknown) is left untouched.
  if (error == 0 && left_ > 0) left_ = std::max<std::int64_t>(left_ - count, 0);
  return error;
}

int WinsockStream::ReadLine(std::string& line, int timeout_ms) {
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      // Splits at \n and drops a trailing \r: pending "220 ready\r\n331" gives line "220 ready"
      // and keeps "331" for the next call.
      line = pending_.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending_.erase(0, end + 1);
      return 0;
    }
    if (pending_.size() > kLongestLine) return WSAEMSGSIZE;
    char block[2048];
    int count = 0;
    if (const int error = Receive(block, sizeof block, timeout_ms, count); error != 0) {
      return error;
    }
    if (count == 0) return WSAECONNRESET;  // closed in the middle of a reply
    pending_.append(block, static_cast<std::size_t>(count));
  }
}

}  // namespace kv
