// The driver's diagnostic trace. Off unless the control file tarnz.cfg in the
// module directory switches it on in its [LOG] section; then entry and exit
// lines, DEVMODE dumps and settings dumps go to a text file under
// C:\DEBUG_LOG\WIN2000 (or to the debugger). Values of secret settings are
// never written: dumps show a mask in their place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tarncore/typed_format.h"
#include "tarnplat/windows.h"

namespace tarncore {

// Bits of the flag word ("Log" in [LOG]).
inline constexpr std::int32_t kTraceOn = 0x1;
inline constexpr std::int32_t kTraceEnterLeave = 0x2;
inline constexpr std::int32_t kTraceDevmode = 0x4;
inline constexpr std::int32_t kTraceDmFields = 0x8;
inline constexpr std::int32_t kTracePublicIds = 0x10;
inline constexpr std::int32_t kTracePrivateIds = 0x20;
inline constexpr std::int32_t kTraceCategoryMask = 0x1F0000;

inline constexpr std::size_t kTraceMaxLine = 514;  // a line must be shorter than this
inline constexpr std::size_t kTraceMaxDumpIds = 256;

// The folder the trace files go into (made with its parent when missing);
// every run's trace lines are appended to a file there, so no tool's output
// may take its place.
inline constexpr char16_t kTraceParentFolder[] = u"c:\\DEBUG_LOG";
inline constexpr char16_t kTraceFolder[] = u"c:\\DEBUG_LOG\\WIN2000";

// What dumps write in place of a secret value.
inline constexpr const char16_t* kTraceMaskedValue = u"********";

// True for settings whose values are secrets (passwords, PINs, pass phrases
// and the texts the driver keeps scrambled).
bool IsSecretSetting(std::uint16_t id);

// Where lines go when the flag word is negative. The platform has no debugger
// channel, so the deliverable (or a test) can install one; without one the
// lines are dropped, as they are on a system without a debugger attached.
void SetTraceDebuggerSink(std::function<void(const std::u16string&)> sink);

}  // namespace tarncore

bool trc_IsEnabled();
bool trc_LoadSettings();
void trc_ReloadSettings();
bool trc_LoadDumpIdList();
// The current flag word and dump-ID list (after loading).
std::int32_t trc_GetFlags();
std::u16string trc_GetLogFilePath();

bool trc_WriteLine(LPCWSTR text);
bool trc_OpenLogFile();
bool trc_CloseLogFile();

// The already formatted text of trc_Printf and trc_TraceLeave.
bool trc_PrintText(const std::u16string& text);
bool trc_TraceLeaveText(const std::u16string& text);

template <typename... Args>
bool trc_Printf(const char16_t* format, const Args&... args) {
  if (!trc_IsEnabled()) return true;
  return trc_PrintText(tarncore::Format(format, args...));
}

bool trc_TraceEnter(LPCWSTR functionName);

template <typename... Args>
bool trc_TraceLeave(const char16_t* format, const Args&... args) {
  if (!trc_IsEnabled()) return true;
  return trc_TraceLeaveText(tarncore::Format(format, args...));
}

bool trc_DumpPublicDevmode(LPCWSTR header, const DEVMODEW* devmode);
bool trc_DumpPrivateId(LPCWSTR header, void* devmode, std::uint16_t id);
bool trc_DumpDmFields(LPCWSTR header, const DEVMODEW* devmode);
bool trc_DumpIdValue(std::uint16_t id, void* devmode, void* printerData);
bool trc_DumpSettingIds(std::int32_t category, LPCWSTR header, void* devmode, void* printerData);

namespace tarncore::testing {
// Forgets the configuration, the dump-ID list and the file path, and closes
// the file, as in a freshly loaded module.
void ResetTrace();
}  // namespace tarncore::testing
