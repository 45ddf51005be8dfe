/*
 * Works on an open WinInet request handle: it sends with one retry for a stale kept connection,
 * and reads the status code, the raw header block and single headers. A failed send leaves the
 * thread's last error in place for LastFailureOr to turn into an InternetFailure.
 */
#include "platform/wininet/wininet_request.h"

#include "platform/wininet/wininet_failure.h"

namespace kv {
namespace {

// The first size tried for the header block; a longer block is read again at the size WinInet asks
// for.
constexpr DWORD kFirstHeaderBuffer = 1024;

}  // namespace

InternetFailure LastFailureOr(InternetFailure otherwise) {
  const InternetFailure failure = FailureFromWinInet(GetLastError());
  // A number that maps to kNone means WinInet set none of its own, so the caller's fallback
  // stands.
  return failure == InternetFailure::kNone ? otherwise : failure;
}

bool SendOnce(HINTERNET request, const std::wstring& headers, const WinInetTimeouts& timeouts) {
  for (int attempt = 0;; ++attempt) {
    const ULONGLONG started = GetTickCount64();
    if (HttpSendRequestW(request, headers.empty() ? nullptr : headers.c_str(),
                         static_cast<DWORD>(headers.size()), nullptr, 0)) {
      return true;
    }
    const DWORD error = GetLastError();
    const bool broken = error == ERROR_INTERNET_CONNECTION_RESET ||
                        error == ERROR_INTERNET_CONNECTION_ABORTED ||
                        error == ERROR_HTTP_INVALID_SERVER_RESPONSE;
    // With a 30000 ms receive limit, a reset after 200 ms counts as quick and is tried again; one
    // after 20 s is not.
    const bool quick = GetTickCount64() - started < timeouts.receive_ms / 2;
    // The second try always returns, so there are at most two sends.
    if (!broken || !quick || attempt == 1) {
      // The error is set again so that LastFailureOr sees this send's number.
      SetLastError(error);
      return false;
    }
  }
}

std::optional<std::string> RawHeaderBlock(HINTERNET request) {
  std::string block(kFirstHeaderBuffer, '\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(block.size());
    DWORD index = 0;
    if (HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, block.data(), &size, &index)) {
      // On success WinInet puts the length it wrote in `size`, without the closing null.
      block.resize(size);
      return block;
    }
    // On a short buffer WinInet puts the size it needs in `size`; a size no larger than the buffer
    // could never succeed, so the read ends there.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= block.size()) return std::nullopt;
    block.assign(size, '\0');
  }
}

int StatusCode(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  DWORD index = 0;
  if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                      &index)) {
    return 0;
  }
  return static_cast<int>(status);
}

std::optional<std::string> HeaderText(HINTERNET request, DWORD which) {
  std::string value(256, '\0');
  for (;;) {
    DWORD size = static_cast<DWORD>(value.size());
    DWORD index = 0;
    if (HttpQueryInfoA(request, which, value.data(), &size, &index)) {
      value.resize(size);
      return value;
    }
    // The same grow-and-retry as RawHeaderBlock, starting at 256 bytes.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= value.size()) return std::nullopt;
    value.assign(size, '\0');
  }
}

}  // namespace kv
