// The program's version texts, as their own ELF section so tools can read
// them without running the program: `readelf -p .korvandel_version KORVANDEL`.

// clang-format off
[[gnu::used, gnu::section(".korvandel_version")]] extern const char kKorvandelVersionBlock[] =
    "FileVersion=1.0.0.11\n"
    "ProductVersion=1.0.0.11\n"
    "FileVersionText=1.00.0011\n"
    "ProductName=KORVANDEL\u2122\n"
    "InternalName=KORVANDEL\n"
    "OriginalFilename=KORVANDEL.exe\n"
    "FileDescription=KORVANDEL\u2122 BootStrap\n"
    "Comments=The bootstrap program of KORVANDEL\u2122: closes running clients, brings the "
    "client up to date and starts it\n"
    "CompanyName=KORVANDEL Fleet Systems\n"
    "LegalCopyright=Copyright (C) 2026 KORVANDEL Fleet Systems\n";
// clang-format on
