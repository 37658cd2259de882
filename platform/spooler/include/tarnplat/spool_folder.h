// Where the spooler keeps its jobs.
#pragma once

// The spool folder (a Windows path): <id>.SPL holds a job's bytes, <id>.SHD
// its record.
inline constexpr const char16_t kTarnSpoolDirectory[] = u"C:\\Windows\\System32\\spool\\PRINTERS";
