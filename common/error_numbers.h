#ifndef KV_COMMON_ERROR_NUMBERS_H_
#define KV_COMMON_ERROR_NUMBERS_H_

#include <string_view>

namespace kv {

// Every error number the program raises or reports, in one place. Error
// handlers act on the number; the user sees it with the description.
enum ErrorNumber : int {
  kErrInvalidArgument = 5,
  kErrOverflow = 6,
  kErrOutOfMemory = 7,
  kErrTypeMismatch = 13,
  // The program's update module could not be opened.
  kErrModuleLoad = 48,
  kErrFileNotFound = 53,
  kErrDeviceIo = 57,
  kErrFileExists = 58,
  kErrDiskFull = 61,
  kErrInputPastEnd = 62,
  kErrTooManyFiles = 67,
  kErrPermissionDenied = 70,
  kErrPathFileAccess = 75,
  kErrPathNotFound = 76,
  // The FTP component's connection failures, in the socket error numbers
  // its error box speaks of. Notified, never raised.
  kErrConnectionTimedOut = 10060,
  kErrConnectionRefused = 10061,
  kErrHostNotFound = 11001,
  // The dial-up service did not answer or refused a request.
  kErrDialerService = 10601,
  // A detail was written for an entry the service does not know.
  kErrDialerNoSuchEntry = 10602,
  // A dial was asked for while the service is still setting up another
  // dial-up connection; the connection window dials once more.
  kErrDialerBusy = 10608,
  // A package's data is not a valid zlib stream.
  kErrCorruptPackage = 32001,
  // A package's data unpacks to more than the length its header signs.
  kErrPackageTooLong = 32002,
  // A delta's patch stream is not valid or does not fit the installed file.
  kErrCorruptDelta = 32003,
  // A delta would need a larger installed file or window than allowed.
  kErrDeltaTooLarge = 32004,
};

struct ErrorNumberEntry {
  ErrorNumber number;
  // The standard message.
  std::string_view description;
  // When the program raises or reports it, for the user's documentation.
  std::string_view occasion;
};

// In ascending order of number; README.md's table of error numbers is
// checked against this list.
inline constexpr ErrorNumberEntry kErrorNumbers[] = {
    {kErrInvalidArgument, "Invalid procedure call or argument",
     "a malformed date from the server; a client file that is not a program"},
    {kErrOverflow, "Overflow", "a number setting or a size out of range"},
    {kErrOutOfMemory, "Out of memory",
     "the client could not be started, or a package unpacked, for lack of resources"},
    {kErrTypeMismatch, "Type mismatch", "a number setting or size that is not a number"},
    {kErrModuleLoad, "Error in loading DLL",
     "the update module (`lib/korvandel/korvandel-update.so` beside the program's folder) is "
     "missing or broken; only an update check or installation needs it"},
    {kErrFileNotFound, "File not found", "the client program or a folder on its path is missing"},
    {kErrDeviceIo, "Device I/O error", "`kvpublish` could not read a file"},
    {kErrFileExists, "File already exists", "`kvpublish` would overwrite a file"},
    {kErrDiskFull, "Disk full", "no room left to write a file"},
    {kErrInputPastEnd, "Input past end of file",
     "a package's compressed data ends too early (truncated download)"},
    {kErrTooManyFiles, "Too many files", "the system ran out of open files"},
    {kErrPermissionDenied, "Permission denied", "the client program is not executable"},
    {kErrPathFileAccess, "Path/File access error", "a file could not be read or written"},
    {kErrPathNotFound, "Path not found", "a folder on a path to write is missing"},
    {kErrConnectionTimedOut, "Connection timed out",
     "the FTP server did not answer (the message adds the firewall advice)"},
    {kErrConnectionRefused, "Connection refused", "the FTP server refused the connection"},
    {kErrDialerService, "The dial-up service failed a request",
     "the connection window's dial-up service did not answer or refused"},
    {kErrDialerNoSuchEntry, "No such dial-up entry",
     "details were written to an entry the dial-up service does not know"},
    {kErrDialerBusy, "The dial-up service is busy",
     "a dial was asked for while the service still sets up another connection"},
    {kErrHostNotFound, "Host not found", "the FTP server's host name is unknown"},
    {kErrCorruptPackage, "The package data is corrupt", "a package's compressed data is corrupt"},
    {kErrPackageTooLong, "The package data is longer than its header states",
     "a package's or a delta's data unpacks to more than its signed length"},
    {kErrCorruptDelta, "The delta data is corrupt",
     "a delta's patch stream is corrupt or does not fit the installed file"},
    {kErrDeltaTooLarge, "The delta needs more memory than allowed",
     "a delta starts from or makes a file over 128 MiB, or asks for a larger window"},
};

// The list's entry for `number`; null for a number not in it.
const ErrorNumberEntry* FindErrorNumber(int number);

}  // namespace kv

#endif  // KV_COMMON_ERROR_NUMBERS_H_
