#include "platform/winsock_ftp/schannel_session.h"

#define SECURITY_WIN32
// The newer credentials structure, which recent Windows needs for TLS 1.3.
#define SCHANNEL_USE_BLACKLISTS
// clang-format off
#include <ws2tcpip.h>
#include <windows.h>
#include <wincrypt.h>
#include <security.h>
#include <winternl.h>
#include <schannel.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/text.h"
#include "platform/win32_common/server_certificate.h"
#include "platform/win32_common/wide_text.h"
#include "platform/winsock_ftp/winsock_stream.h"

namespace kv {
namespace {

// The content type of a TLS record that carries an alert.
constexpr unsigned char kAlertRecord = 21;

}  // namespace

// A credentials handle, shared by a control connection's session and the
// data connections' sessions started from it: Schannel's session cache is
// kept per handle.
struct SchannelCredentials {
  CredHandle handle{};
  bool held = false;
  ~SchannelCredentials() {
    if (held) FreeCredentialsHandle(&handle);
  }
};

struct SchannelSession::State {
  std::shared_ptr<SchannelCredentials> credentials;
  std::wstring target;  // the server's name, as the session cache knows it
  CtxtHandle context{};
  bool have_context = false;
  SecPkgContext_StreamSizes sizes{};
  std::string incoming;  // received records not yet decrypted
  std::string plain;     // decrypted bytes not yet handed out
  bool ended = false;

  ~State() {
    if (have_context) DeleteSecurityContext(&context);
  }

  // Appends what arrives within the time to `incoming` (with `wait` false:
  // what has arrived, else WSAEWOULDBLOCK); WSAECONNRESET when the
  // connection ends.
  int ReceiveMore(SOCKET socket, int timeout_ms, bool wait = true) {
    char block[16384];
    int count = 0;
    if (wait) {
      if (const int error = ReceiveSome(socket, block, sizeof block, timeout_ms, count);
          error != 0) {
        return error;
      }
    } else {
      count = recv(socket, block, sizeof block, 0);
      if (count == SOCKET_ERROR) return WSAGetLastError();
    }
    if (count == 0) return WSAECONNRESET;
    incoming.append(block, static_cast<std::size_t>(count));
    return 0;
  }

  // Handshake rounds until the session is up: from nothing for a new
  // session, or from what `incoming` holds when the server started more
  // handshake on a running one (TLS 1.3 sends its session tickets so).
  int Negotiate(SOCKET socket, int timeout_ms, std::string& why) {
    const DWORD wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                         ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;
    bool need_data = false;
    for (;;) {
      if (need_data) {
        if (const int error = ReceiveMore(socket, timeout_ms); error != 0) return error;
      }
      SecBuffer in[2] = {};
      in[0].BufferType = SECBUFFER_TOKEN;
      in[0].pvBuffer = incoming.data();
      in[0].cbBuffer = static_cast<unsigned long>(incoming.size());
      in[1].BufferType = SECBUFFER_EMPTY;
      SecBufferDesc in_desc{SECBUFFER_VERSION, 2, in};
      SecBuffer out[1] = {};
      out[0].BufferType = SECBUFFER_TOKEN;
      SecBufferDesc out_desc{SECBUFFER_VERSION, 1, out};
      unsigned long got = 0;
      const bool gave_input = have_context;
      const SECURITY_STATUS status = InitializeSecurityContextW(
          &credentials->handle, have_context ? &context : nullptr, target.data(), wanted, 0, 0,
          gave_input ? &in_desc : nullptr, 0, have_context ? nullptr : &context, &out_desc, &got,
          nullptr);
      have_context = true;
      if (out[0].pvBuffer != nullptr && out[0].cbBuffer > 0) {
        const int sent =
            SendEvery(socket, static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer);
        FreeContextBuffer(out[0].pvBuffer);
        if (sent != 0) return sent;
      }
      if (status == SEC_E_INCOMPLETE_MESSAGE) {
        need_data = true;
        continue;
      }
      if (gave_input) {
        if (in[1].BufferType == SECBUFFER_EXTRA) {
          incoming.erase(0, incoming.size() - in[1].cbBuffer);
        } else {
          incoming.clear();
        }
      }
      if (status == SEC_E_OK) return 0;
      if (status != SEC_I_CONTINUE_NEEDED) {
        why = "the TLS handshake with the server failed (0x" + Hex(status) + ")";
        return -1;
      }
      need_data = incoming.empty();
    }
  }

  static std::string Hex(SECURITY_STATUS status) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(status));
    return text;
  }
};

namespace {

// The certificate is judged after the handshake, by the trust asked for;
// no client certificate is offered.
constexpr DWORD kCredentialFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;

// Outbound credentials offering TLS 1.2 and 1.3. Servers with current
// defaults speak TLS 1.3 only (vsftpd with OpenSSL 3 has no TLS 1.2 cipher
// left by default), and not every system offers it unless asked: recent
// Windows takes its protocols from the newer structure; where that is not
// known (Wine, older Windows) the older one names them, and where that is
// refused too the system's own choice stays.
std::shared_ptr<SchannelCredentials> AcquireCredentials() {
  auto credentials = std::make_shared<SchannelCredentials>();
  const auto acquire = [&](void* settings) {
    credentials->held =
        AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W),
                                  SECPKG_CRED_OUTBOUND, nullptr, settings, nullptr, nullptr,
                                  &credentials->handle, nullptr) == SEC_E_OK;
    return credentials->held;
  };
  SCH_CREDENTIALS current{};
  current.dwVersion = SCH_CREDENTIALS_VERSION;
  current.dwFlags = kCredentialFlags;
  if (acquire(&current)) return credentials;
  SCHANNEL_CRED older{};
  older.dwVersion = SCHANNEL_CRED_VERSION;
  older.dwFlags = kCredentialFlags;
  older.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
  if (acquire(&older)) return credentials;
  older.grbitEnabledProtocols = 0;
  if (acquire(&older)) return credentials;
  return nullptr;
}

}  // namespace

SchannelSession::SchannelSession() : state_(std::make_unique<State>()) {}
SchannelSession::~SchannelSession() = default;

int SchannelSession::Handshake(SOCKET socket, const std::string& server_name,
                               const TlsTrust& trust, int timeout_ms, std::string& why,
                               const SchannelSession* resume_from) {
  State& s = *state_;
  CertificateStore anchors;
  if (!trust.ca_file.empty()) {
    anchors = LoadPemCertificates(trust.ca_file, why);
    if (!anchors) return -1;
  }
  if (resume_from != nullptr && resume_from->state_->credentials) {
    s.credentials = resume_from->state_->credentials;
  } else {
    s.credentials = AcquireCredentials();
    if (!s.credentials) {
      why = "TLS is not available on this system";
      return -1;
    }
  }
  s.target = Widen(server_name);
  if (const int negotiated = s.Negotiate(socket, timeout_ms, why); negotiated != 0) {
    return negotiated;
  }

  const CERT_CONTEXT* remote = nullptr;
  if (QueryContextAttributesW(&s.context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &remote) != SEC_E_OK ||
      remote == nullptr) {
    // A session taken up from the cache was proven when it was made, with
    // the same credentials and for the same name; some systems keep no
    // certificate with it.
    if (!Resumed()) {
      why = "the server showed no certificate";
      return -1;
    }
  } else {
    const Certificate leaf(remote);
    if (!ServerCertificateTrusted(leaf.get(), static_cast<HCERTSTORE>(anchors.get()),
                                  server_name, leaf->hCertStore)) {
      why = "the server's certificate is not trusted for " + server_name;
      return -1;
    }
  }
  if (QueryContextAttributesW(&s.context, SECPKG_ATTR_STREAM_SIZES, &s.sizes) != SEC_E_OK) {
    why = "the TLS session cannot be used";
    return -1;
  }
  return 0;
}

bool SchannelSession::Resumed() const {
  if (!state_->have_context) return false;
  SecPkgContext_SessionInfo info{};
  return QueryContextAttributesW(&state_->context, SECPKG_ATTR_SESSION_INFO, &info) == SEC_E_OK &&
         (info.dwFlags & SSL_SESSION_RECONNECT) != 0;
}

int SchannelSession::Send(SOCKET socket, const char* data, std::size_t size) {
  State& s = *state_;
  std::string record;
  while (size > 0) {
    const std::size_t piece = std::min<std::size_t>(size, s.sizes.cbMaximumMessage);
    record.assign(s.sizes.cbHeader + piece + s.sizes.cbTrailer, '\0');
    std::memcpy(record.data() + s.sizes.cbHeader, data, piece);
    SecBuffer buffers[4] = {};
    buffers[0] = {s.sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()};
    buffers[1] = {static_cast<unsigned long>(piece), SECBUFFER_DATA,
                  record.data() + s.sizes.cbHeader};
    buffers[2] = {s.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER,
                  record.data() + s.sizes.cbHeader + piece};
    buffers[3] = {0, SECBUFFER_EMPTY, nullptr};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    if (EncryptMessage(&s.context, 0, &desc, 0) != SEC_E_OK) return WSAECONNABORTED;
    const std::size_t length = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
    if (const int error = SendEvery(socket, record.data(), length); error != 0) return error;
    data += piece;
    size -= piece;
  }
  return 0;
}

int SchannelSession::Receive(SOCKET socket, char* data, int size, int timeout_ms, int& count,
                             bool wait) {
  State& s = *state_;
  count = 0;
  while (s.plain.empty() && !s.ended) {
    if (!s.incoming.empty()) {
      // What the record was before it is decrypted in place.
      const bool alert = static_cast<unsigned char>(s.incoming[0]) == kAlertRecord;
      SecBuffer buffers[4] = {};
      buffers[0] = {static_cast<unsigned long>(s.incoming.size()), SECBUFFER_DATA,
                    s.incoming.data()};
      SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
      const SECURITY_STATUS status = DecryptMessage(&s.context, &desc, 0, nullptr);
      if (status == SEC_E_OK || status == SEC_I_CONTEXT_EXPIRED || status == SEC_I_RENEGOTIATE) {
        std::string extra;
        std::size_t data_bytes = 0;
        for (const SecBuffer& buffer : buffers) {
          if (buffer.BufferType == SECBUFFER_DATA && buffer.cbBuffer > 0) {
            s.plain.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
            data_bytes += buffer.cbBuffer;
          } else if (buffer.BufferType == SECBUFFER_EXTRA && buffer.cbBuffer > 0) {
            extra.assign(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
          }
        }
        s.incoming = extra;
        if (status == SEC_I_CONTEXT_EXPIRED) s.ended = true;  // close_notify
        // Some implementations (Wine's) answer a close_notify with an
        // empty record instead; below TLS 1.3 its header still says alert.
        if (status == SEC_E_OK && alert && data_bytes == 0) s.ended = true;
        if (status == SEC_I_RENEGOTIATE) {
          // The server's handshake message (a TLS 1.3 session ticket, a
          // key update) goes back to the handshake, with what follows it.
          std::string why;
          if (const int error = s.Negotiate(socket, timeout_ms, why); error != 0) {
            return error > 0 ? error : WSAECONNABORTED;
          }
        }
        continue;
      }
      if (status != SEC_E_INCOMPLETE_MESSAGE) return WSAECONNABORTED;
    }
    const int error = s.ReceiveMore(socket, timeout_ms, wait);
    if (error == WSAECONNRESET && s.incoming.empty()) {
      // The peer closed without close_notify: the end of the data for us;
      // the FTP reply on the control connection says whether it was whole.
      s.ended = true;
      break;
    }
    if (error != 0) return error;
  }
  const std::size_t piece = std::min<std::size_t>(static_cast<std::size_t>(size), s.plain.size());
  std::memcpy(data, s.plain.data(), piece);
  s.plain.erase(0, piece);
  count = static_cast<int>(piece);
  return 0;
}

void SchannelSession::Shutdown(SOCKET socket) {
  State& s = *state_;
  if (!s.have_context) return;
  DWORD type = SCHANNEL_SHUTDOWN;
  SecBuffer in{sizeof type, SECBUFFER_TOKEN, &type};
  SecBufferDesc in_desc{SECBUFFER_VERSION, 1, &in};
  if (ApplyControlToken(&s.context, &in_desc) != SEC_E_OK) return;
  SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
  SecBufferDesc out_desc{SECBUFFER_VERSION, 1, &out};
  unsigned long got = 0;
  std::wstring none;
  InitializeSecurityContextW(&s.credentials->handle, &s.context, nullptr,
                             ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM, 0, 0, nullptr, 0, nullptr,
                             &out_desc, &got, nullptr);
  if (out.pvBuffer != nullptr) {
    SendEvery(socket, static_cast<const char*>(out.pvBuffer), out.cbBuffer);
    FreeContextBuffer(out.pvBuffer);
  }
}

}  // namespace kv
