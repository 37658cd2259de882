// Whether a printer's jobs can leave the machine: a queue on a port that no
// port monitor here serves keeps every job in its spool folder for good, so
// the tools that print refuse it before anything is spooled.
#pragma once

#include <string>

namespace tarntool {

// The port the printer `printer` is on; empty when the printer cannot be
// opened or read.
std::string PortOfPrinter(const std::u16string& printer);

// Empty when a port monitor here sends what is printed on `port` (the
// printer's port, as PortOfPrinter names it), else why not, in the words of
// every tool that prints: "the printer's port (PORT) is none the spooler
// sends to".
std::string UnservedPort(const std::string& port);

}  // namespace tarntool
