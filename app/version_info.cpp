#include "app/version_info.h"

// The version block as its own ELF section, so tools can read it without
// running the program.
#define KV_VERSION_LINE(name, value) name "=" value "\n"

[[gnu::used, gnu::section(".korvandel_version")]] extern const char kKorvandelVersionBlock[] =
    KV_VERSION_LINE("FileVersion", "1.0.0.11") KV_VERSION_LINE("ProductVersion", "1.0.0.11")
        KV_VERSION_LINE("FileVersionText", "1.00.0011") KV_VERSION_LINE(
            "ProductName", "KORVANDEL\u2122") KV_VERSION_LINE("InternalName", "KORVANDEL")
            KV_VERSION_LINE("OriginalFilename", "KORVANDEL.exe")
                KV_VERSION_LINE("FileDescription", "KORVANDEL\u2122 BootStrap")
                    KV_VERSION_LINE("Comments", "The bootstrap program of KORVANDEL\u2122")
                        KV_VERSION_LINE("CompanyName", "KORVANDEL Fleet Systems") KV_VERSION_LINE(
                            "LegalCopyright", "Copyright (C) 2026 KORVANDEL Fleet Systems");
