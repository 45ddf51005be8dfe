#ifndef KV_PLATFORM_WIN32_SERVICE_UPDATE_PIPE_NAME_H_
#define KV_PLATFORM_WIN32_SERVICE_UPDATE_PIPE_NAME_H_

namespace kv {

// The update service as the system knows it, and where it listens.
inline constexpr const wchar_t* kUpdateServiceName = L"KORVANDELUpdate";
inline constexpr const wchar_t* kUpdatePipeName = L"\\\\.\\pipe\\KORVANDEL-update";

// Who may use the pipe: the system and administrators fully, signed-on
// (authenticated) users to read and write their connection only, never to
// make pipe instances of their own (FILE_CREATE_PIPE_INSTANCE is left out).
inline constexpr const wchar_t* kUpdatePipeSddl =
    L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x12018b;;;AU)";

}  // namespace kv

#endif  // KV_PLATFORM_WIN32_SERVICE_UPDATE_PIPE_NAME_H_
