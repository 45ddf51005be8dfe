/*
 * Runs the update pipe's listening loop. Each pass makes one overlapped pipe instance and waits
 * for a client or a stop. A connected instance is handed to a new thread, which wraps it in a
 * Win32PipeStream and runs the serve callback. Only the first instance carries
 * FILE_FLAG_FIRST_PIPE_INSTANCE, so a name already held elsewhere makes Run return false. The
 * `serving` counter holds back the idle clock while sessions run.
 */
#include "platform/win32_service/win32_pipe_server.h"

#include <windows.h>
#include <sddl.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win32_service/update_pipe_name.h"
#include "platform/win32_service/win32_pipe_stream.h"

namespace kv {
namespace {

// At most four instances exist at once; making a fifth fails, and the loop then waits 100 ms and
// tries again.
constexpr DWORD kMaxInstances = 4;
constexpr DWORD kBufferSize = 64 * 1024;

class LocalMemory {
 public:
  ~LocalMemory() {
    if (memory != nullptr) LocalFree(memory);
  }
  PSECURITY_DESCRIPTOR memory = nullptr;
};

HANDLE MakeInstance(SECURITY_ATTRIBUTES& security, bool first) {
  return CreateNamedPipeW(
      kUpdatePipeName,
      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, kMaxInstances,
      kBufferSize, kBufferSize, 0, &security);
}

}  // namespace

bool Win32PipeServer::Run(void* stop_event, std::uint32_t idle_ms) {
  LocalMemory descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kUpdatePipeSddl, SDDL_REVISION_1,
                                                            &descriptor.memory, nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES security{sizeof security, descriptor.memory, FALSE};
  // A manual-reset event, reset before each connect and reused for every instance.
  HANDLE connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (connected == nullptr) return false;
  std::atomic<int> serving{0};
  std::vector<std::thread> sessions;
  bool first = true;
  bool made = true;
  ULONGLONG last_activity = GetTickCount64();
  for (;;) {
    HANDLE pipe = MakeInstance(security, first);
    if (pipe == INVALID_HANDLE_VALUE) {
      // Only the first instance failing means the pipe is not ours; later
      // ones fail while every instance is in use.
      if (first) {
        made = false;
        break;
      }
      if (WaitForSingleObject(stop_event, 100) == WAIT_OBJECT_0) break;
      continue;
    }
    first = false;
    OVERLAPPED overlapped{};
    overlapped.hEvent = connected;
    ResetEvent(connected);
    bool is_connected = ConnectNamedPipe(pipe, &overlapped) != 0;
    // A client that connected between creating the instance and this call is reported this way.
    if (!is_connected && GetLastError() == ERROR_PIPE_CONNECTED) is_connected = true;
    if (!is_connected && GetLastError() != ERROR_IO_PENDING) {
      CloseHandle(pipe);
      continue;
    }
    bool stop = false;
    while (!is_connected) {
      HANDLE events[2] = {connected, stop_event};
      const DWORD waited = WaitForMultipleObjects(2, events, FALSE, 1000);
      if (waited == WAIT_OBJECT_0) {
        DWORD ignored = 0;
        is_connected = GetOverlappedResult(pipe, &overlapped, &ignored, FALSE) != 0;
        if (!is_connected) break;
      } else if (waited == WAIT_OBJECT_0 + 1) {
        stop = true;
        break;
      } else if (serving.load() > 0) {
        last_activity = GetTickCount64();
      } else if (GetTickCount64() - last_activity >= idle_ms) {
        stop = true;
        break;
      }
    }
    if (!is_connected) {
      // The pending connect must finish before the handle closes, because `overlapped` lives on
      // this stack frame.
      CancelIo(pipe);
      DWORD ignored = 0;
      GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
      CloseHandle(pipe);
      if (stop) break;
      continue;
    }
    last_activity = GetTickCount64();
    ++serving;
    // The thread's stream owns the pipe handle and closes it. `serving` is captured by reference
    // and outlives the thread, because every thread is joined before Run returns.
    sessions.emplace_back([this, pipe, &serving] {
      Win32PipeStream stream(pipe, wait_ms_);
      serve_(stream);
      stream.Flush();
      --serving;
    });
  }
  for (std::thread& session : sessions) session.join();
  CloseHandle(connected);
  return made;
}

}  // namespace kv
