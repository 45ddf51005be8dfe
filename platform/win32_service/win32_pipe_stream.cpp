/*
 * Reads and writes an overlapped pipe handle with each request bounded by `wait_ms`. One
 * manual-reset event is reused by every request. The stream owns and closes both the handle and
 * the event.
 */
#include "platform/win32_service/win32_pipe_stream.h"

#include <windows.h>

#include <algorithm>

namespace kv {

Win32PipeStream::Win32PipeStream(void* handle, std::uint32_t wait_ms)
    : handle_(handle), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), wait_ms_(wait_ms) {}

Win32PipeStream::~Win32PipeStream() {
  CloseHandle(handle_);
  if (event_ != nullptr) CloseHandle(event_);
}

std::size_t Win32PipeStream::Read(char* data, std::size_t size) {
  // Without an event no bounded wait is possible. A return of 0 is also what a closed or silent
  // peer gives, so callers take 0 as the end.
  if (event_ == nullptr || size == 0) return 0;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event_;
  ResetEvent(event_);
  // At most 1 MiB (1,048,576 bytes) is asked for per request, so the count fits a DWORD.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
  DWORD got = 0;
  if (!ReadFile(handle_, data, want, &got, &overlapped)) {
    if (GetLastError() != ERROR_IO_PENDING && GetLastError() != ERROR_MORE_DATA) return 0;
    if (WaitForSingleObject(event_, wait_ms_) != WAIT_OBJECT_0) {
      // The request is cancelled and waited for, so the system no longer writes into `data` or the
      // stack OVERLAPPED after return.
      CancelIo(handle_);
      GetOverlappedResult(handle_, &overlapped, &got, TRUE);
      return 0;
    }
    if (!GetOverlappedResult(handle_, &overlapped, &got, FALSE) &&
        GetLastError() != ERROR_MORE_DATA) {
      return 0;
    }
  }
  return got;
}

bool Win32PipeStream::Write(const char* data, std::size_t size) {
  while (size > 0) {
    if (event_ == nullptr) return false;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_;
    ResetEvent(event_);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    DWORD put = 0;
    if (!WriteFile(handle_, data, want, &put, &overlapped)) {
      if (GetLastError() != ERROR_IO_PENDING) return false;
      if (WaitForSingleObject(event_, wait_ms_) != WAIT_OBJECT_0) {
        CancelIo(handle_);
        GetOverlappedResult(handle_, &overlapped, &put, TRUE);
        return false;
      }
      if (!GetOverlappedResult(handle_, &overlapped, &put, FALSE)) return false;
    }
    // A write of zero bytes would loop forever, so it counts as a failure.
    if (put == 0) return false;
    data += put;
    size -= put;
  }
  return true;
}

void Win32PipeStream::Flush() { FlushFileBuffers(handle_); }

}  // namespace kv
