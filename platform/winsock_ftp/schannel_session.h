#ifndef KV_PLATFORM_WINSOCK_FTP_SCHANNEL_SESSION_H_
#define KV_PLATFORM_WINSOCK_FTP_SCHANNEL_SESSION_H_

#include <winsock2.h>

#include <memory>
#include <string>

namespace kv {

// How the server's certificate is judged.
struct TlsTrust {
  // A PEM file of certificates to trust instead of the system's roots
  // (tests, private update servers); empty: the system's roots.
  std::string ca_file;
};

// TLS on a connected socket through Windows' Schannel: the handshake, then
// records in both directions. The server's certificate is always checked:
// it must lead to a trusted root and name the host that was asked for.
//
// FTP servers commonly refuse a data connection whose TLS session is not
// the control connection's (vsftpd does by default). Schannel offers a
// cached session only to a handshake made with the same credentials handle
// and the same target name, so a data connection's session starts from
// the control connection's (`resume_from`) and shares its credentials.
class SchannelSession {
 public:
  SchannelSession();
  ~SchannelSession();
  SchannelSession(const SchannelSession&) = delete;
  SchannelSession& operator=(const SchannelSession&) = delete;

  // 0 when the handshake finished and the certificate holds; otherwise a
  // Winsock number (the connection failed) or -1 with `why` set.
  int Handshake(SOCKET socket, const std::string& server_name, const TlsTrust& trust,
                int timeout_ms, std::string& why, const SchannelSession* resume_from = nullptr);
  // True when the handshake took up a cached session instead of making a
  // new one (as far as the system tells).
  bool Resumed() const;
  // 0 when every byte went out.
  int Send(SOCKET socket, const char* data, std::size_t size);
  // Waits up to `timeout_ms` for plain bytes; `count` 0 at the end. With
  // `wait` false it only takes what has already arrived, and answers
  // WSAEWOULDBLOCK when that is nothing.
  int Receive(SOCKET socket, char* data, int size, int timeout_ms, int& count, bool wait = true);
  // Tells the server the session ends (close_notify), best effort.
  void Shutdown(SOCKET socket);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kv

#endif  // KV_PLATFORM_WINSOCK_FTP_SCHANNEL_SESSION_H_
