// The program's version texts, as their own ELF section so tools can read
// them without running the program: `readelf -p .korvandel_version KORVANDEL`.
#include "app/version_texts.h"

// clang-format off
[[gnu::used, gnu::section(".korvandel_version")]] extern const char kKorvandelVersionBlock[] =
    "FileVersion=" KV_VERSION "\n"
    "ProductVersion=" KV_VERSION "\n"
    "FileVersionText=" KV_VERSION_TEXT "\n"
    "ProductName=" KV_PRODUCT_NAME "\n"
    "InternalName=" KV_INTERNAL_NAME "\n"
    "OriginalFilename=" KV_ORIGINAL_FILENAME "\n"
    "FileDescription=" KV_FILE_DESCRIPTION "\n"
    "Comments=" KV_COMMENTS "\n"
    "CompanyName=" KV_COMPANY_NAME "\n"
    "LegalCopyright=" KV_LEGAL_COPYRIGHT "\n";
// clang-format on
