#ifndef KV_APP_VERSION_INFO_H_
#define KV_APP_VERSION_INFO_H_

namespace kv {

// The program's version texts. They are also embedded as a block of
// "Name=Value" lines in the ELF section ".korvandel_version", readable with
// `readelf -p .korvandel_version KORVANDEL`.
inline constexpr const char* kFileVersion = "1.00.0011";
inline constexpr const char* kProductVersion = "1.00.0011";
inline constexpr const char* kProductName = "KORVANDEL\u2122";
inline constexpr const char* kInternalName = "KORVANDEL";
inline constexpr const char* kOriginalFilename = "KORVANDEL.exe";
inline constexpr const char* kFileDescription = "KORVANDEL\u2122 BootStrap";
inline constexpr const char* kComments =
    "The bootstrap program of KORVANDEL\u2122: closes running clients, brings the client up to "
    "date and starts it.";
inline constexpr const char* kCompanyName = "KORVANDEL Fleet Systems";
inline constexpr const char* kLegalCopyright = "Copyright (C) 2026 KORVANDEL Fleet Systems";

}  // namespace kv

#endif  // KV_APP_VERSION_INFO_H_
