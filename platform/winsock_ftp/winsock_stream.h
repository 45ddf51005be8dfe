#ifndef KV_PLATFORM_WINSOCK_FTP_WINSOCK_STREAM_H_
#define KV_PLATFORM_WINSOCK_FTP_WINSOCK_STREAM_H_

#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/winsock_ftp/schannel_session.h"

namespace kv {

// Waits for a socket to become readable (or writable): 0 when it is,
// WSAETIMEDOUT when `timeout_ms` (0: no limit) runs out first.
int WaitForSocket(SOCKET socket, bool for_write, int timeout_ms);

// On a non-blocking socket: reads what has arrived, waiting up to
// `timeout_ms` (0: no limit) only when nothing has. `count` is 0 at the end
// of the stream; returns 0 or the failure (WSAETIMEDOUT when time ran out).
int ReceiveSome(SOCKET socket, char* data, int size, int timeout_ms, int& count);
// On a non-blocking socket: sends every byte, waiting whenever the send
// buffer is full. 0 or the failure.
int SendEvery(SOCKET socket, const char* data, std::size_t size);

// One TCP connection whose every wait is bounded. The socket stays
// non-blocking: a read asks for data first and waits only when none is
// there, as a wait costs far more than a read on some systems. Failures are Winsock's
// own numbers (10060 timed out, 10061 refused, 11001 host not found).
class WinsockStream {
 public:
  WinsockStream();
  ~WinsockStream();
  WinsockStream(const WinsockStream&) = delete;
  WinsockStream& operator=(const WinsockStream&) = delete;

  // 0 when connected within `timeout_ms` (0: no limit).
  int Connect(const std::string& host, std::uint16_t port, int timeout_ms);
  // 0 when connected to the same server as `peer` is, on `port`.
  int ConnectToPeerOf(const WinsockStream& peer, std::uint16_t port, int timeout_ms);

  // 0 when every byte went out.
  int SendAll(const std::string& bytes);
  // Waits up to `timeout_ms` (0: no limit) for some bytes. Sets `count` to
  // what arrived, 0 at the end of the stream; returns 0 or the failure.
  int Receive(char* data, int size, int timeout_ms, int& count);
  // One line without its line end.
  int ReadLine(std::string& line, int timeout_ms);

  // Puts TLS on the connection; from then on everything sent and received
  // goes through it. 0 on success, else a Winsock number or -1 with `why`.
  // A data connection names its control connection as `session_of`, so
  // that its TLS session continues the control connection's.
  int StartTls(const std::string& server_name, const TlsTrust& trust, int timeout_ms,
               std::string& why, const WinsockStream* session_of = nullptr);
  // True when the TLS session was taken up from the cache.
  bool ResumedTls() const { return tls_ != nullptr && tls_->Resumed(); }

  // The stream holds this many more bytes, as the server announced: once
  // they have been handed out and nothing more has arrived, Receive reports
  // the end without waiting for the server to close. (Servers may wait for
  // the client to close a TLS data connection, and not every system tells
  // a close_notify from other records.) Bytes beyond still come through,
  // so a longer stream shows.
  void EndAfter(std::int64_t bytes) { left_ = bytes; }

  bool IsOpen() const { return socket_ != INVALID_SOCKET; }
  void Close();

 private:
  int ConnectTo(const sockaddr* address, int length, int timeout_ms);

  SOCKET socket_ = INVALID_SOCKET;
  sockaddr_storage peer_{};
  int peer_length_ = 0;
  std::string pending_;     // received after the last line handed out
  std::int64_t left_ = -1;  // bytes announced and not yet handed out; -1: unknown
  std::unique_ptr<SchannelSession> tls_;
};

}  // namespace kv

#endif  // KV_PLATFORM_WINSOCK_FTP_WINSOCK_STREAM_H_
