/* The program file's version texts, for the Linux version block
   (version_info.cpp) and the Windows version resource (windows/korvandel.rc):
   plain macros, as the resource compiler reads C headers only. UTF-8. */
#ifndef KV_APP_VERSION_TEXTS_H_
#define KV_APP_VERSION_TEXTS_H_

#define KV_VERSION_NUMBERS 1, 0, 0, 11
#define KV_VERSION "1.0.0.11"
#define KV_VERSION_TEXT "1.00.0011"
#define KV_PRODUCT_NAME "KORVANDEL\xe2\x84\xa2"
#define KV_INTERNAL_NAME "KORVANDEL"
#define KV_ORIGINAL_FILENAME "KORVANDEL.exe"
#define KV_FILE_DESCRIPTION KV_PRODUCT_NAME " BootStrap"
#define KV_COMMENTS                                                                       \
  "The bootstrap program of " KV_PRODUCT_NAME ": closes running clients, brings the " \
  "client up to date and starts it"
/* The Windows sign-on program, KORVANDEL-connect.exe. */
#define KV_CONNECT_INTERNAL_NAME "KORVANDEL-connect"
#define KV_CONNECT_ORIGINAL_FILENAME "KORVANDEL-connect.exe"
#define KV_CONNECT_FILE_DESCRIPTION KV_PRODUCT_NAME " Connect and Sign On"
#define KV_CONNECT_COMMENTS                                                      \
  "Dials the connection to the " KV_PRODUCT_NAME " service, signs on and starts " \
  "the client"
#define KV_COMPANY_NAME "KORVANDEL Fleet Systems"
#define KV_LEGAL_COPYRIGHT "Copyright (C) 2026 KORVANDEL Fleet Systems"

#endif /* KV_APP_VERSION_TEXTS_H_ */
