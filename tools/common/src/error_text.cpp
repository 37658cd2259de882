/*
 * Turns error numbers into message text from a single table. ErrorMeaning searches it, and the two
 * functions that build whole messages both go through ErrorMeaning, so a row added there changes
 * them together. They keep the number in the text beside the words, since two errors may share one
 * wording, as the two for a full disk do.
 */
#include "tarntool/error_text.h"

#include "tarnplat/winsock2.h"
#include "tarnplat/winspool.h"

namespace tarntool {

// The text returned is a string literal: it stays valid for the whole run and is not the caller's
// to free.
const char* ErrorMeaning(DWORD error) {
  struct Row {
    DWORD error;
    const char* meaning;
  };
  // The words suit calls made while printing: ERROR_INVALID_HANDLE, for one, is told as a closed
  // port. The search stops at the first match, so a second row for the same number would never be
  // reached.
  static constexpr Row kMeanings[] = {
      {ERROR_FILE_NOT_FOUND, "not found"},
      {ERROR_PATH_NOT_FOUND, "no such file or folder"},
      {ERROR_ACCESS_DENIED, "access is denied"},
      {ERROR_INVALID_HANDLE, "the port was closed meanwhile"},
      {ERROR_WRITE_FAULT, "the port could not write the job"},
      {ERROR_GEN_FAILURE, "the printer's connection failed or was closed"},
      {ERROR_NOT_SUPPORTED, "not supported"},
      {ERROR_INVALID_PARAMETER, "invalid argument"},
      {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
      {ERROR_REGISTRY_CORRUPT, "the settings store (the registry) is damaged"},
      {ERROR_REGISTRY_IO_FAILED, "the settings store (the registry) cannot be read or written"},
      {ERROR_DISK_FULL, "the disk is full"},
      {ERROR_HANDLE_DISK_FULL, "the disk is full"},
      {ERROR_BUSY, "in use: a printer sends its jobs there, or a job holds it"},
      {ERROR_TIMEOUT, "the printer stopped taking data"},
      {ERROR_NOT_READY, "the printer cannot be reached: nothing answers at its port"},
      {ERROR_CANCELLED, "cancelled"},
      {ERROR_PRINT_CANCELLED, "the print job was cancelled"},
      {ERROR_UNKNOWN_PORT, "no such port"},
      {ERROR_UNKNOWN_PRINTER_DRIVER, "no such driver"},
      {ERROR_INVALID_PRINTER_NAME, "no such printer, or an invalid printer name"},
      {ERROR_PRINTER_ALREADY_EXISTS, "the printer already exists"},
      {ERROR_PRINTER_DRIVER_IN_USE, "the driver is in use by a printer"},
      {ERROR_INVALID_PRINT_MONITOR, "the language monitor cannot be loaded"},
      {ERROR_MOD_NOT_FOUND, "a module was not found: the language monitor's file, or one it loads"},
      {ERROR_BAD_EXE_FORMAT, "a module cannot be loaded: the language monitor's file is no program module, or one "
                             "it loads is missing"},
      {ERROR_PROC_NOT_FOUND, "the language monitor's module lacks the monitor's entry point"},
      {WSAECONNRESET, "the printer reset the connection"},
      {WSAECONNREFUSED, "the printer refused the connection (nothing listens there)"},
      {WSAETIMEDOUT, "the printer did not answer the connection"},
      {WSAEHOSTUNREACH, "no host answers at the printer's address"},
      {WSAENETUNREACH, "the printer's network cannot be reached from here"},
      {WSAEADDRNOTAVAIL, "the printer's address cannot be connected to from here"},
      {WSAHOST_NOT_FOUND, "the printer's host name is unknown"},
  };
  for (const Row& row : kMeanings)
    if (row.error == error) return row.meaning;
  return nullptr;
}

// Zero gets no special treatment here: it has no row, so the result is "error 0".
std::string ErrorWords(DWORD error) {
  const std::string number = "error " + std::to_string(error);
  // The inner parentheses make a std::string first; without them two char pointers would be added,
  // which does not compile.
  if (const char* meaning = ErrorMeaning(error)) return meaning + (" (" + number + ")");
  return number;
}

// For "cannot open" and error 5 the result is "cannot open: access is denied (error 5)".
std::string WithErrorWords(const std::string& what, DWORD error) {
  if (error == 0) return what;
  const std::string number = "(error " + std::to_string(error) + ")";
  if (const char* meaning = ErrorMeaning(error)) return what + ": " + meaning + " " + number;
  return what + " " + number;
}

}  // namespace tarntool
