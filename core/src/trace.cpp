// Trace log. All state sits under one process-wide lock: the exported entry
// points of a deliverable run on any thread, and the configuration, the
// dump-ID list and the shared file handle must not change under a writer.
#include "tarncore/trace.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/data_model.h"
#include "tarncore/fid.h"
#include "tarncore/setting_ids.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarndm/dma_internal.h"

namespace {

// Recursive because the functions here call each other while holding it: PrintLocked calls
// trc_WriteLine, and LoadSettingsLocked calls trc_LoadDumpIdList. A plain mutex would deadlock.
// Functions ending in Locked expect the caller to hold it.
std::recursive_mutex g_lock;
// Set even when loading fails, so that a missing control file is not looked for again at each
// trace call.
bool g_loaded = false;
// A negative value, that is bit 31 set, sends lines to the debugger sink instead of the file.
std::int32_t g_flags = 0;
std::vector<std::uint16_t> g_dumpIds;
// Stays empty until the trace folder is known to exist.
std::u16string g_path;
HANDLE g_file = INVALID_HANDLE_VALUE;
// Opens beyond the first one that are still waiting for their close.
int g_extraHolders = 0;
std::function<void(const std::u16string&)> g_debugger;

const char16_t kSeparator[] = u"---------------------------------------------------------------------";
static_assert(sizeof kSeparator / sizeof kSeparator[0] == 70, "69 dashes");

std::u16string ControlFilePath() {
  WCHAR directory[MAX_PATH + 1] = {};
  if (!utl_GetModuleDirectory(directory, sizeof directory)) return {};
  return std::u16string(directory) + u"tarnz.cfg";
}

bool ReadLogValues(const char16_t* key, std::vector<std::u16string>* values) {
  const std::u16string path = ControlFilePath();
  if (path.empty()) return false;
  return utl_ReadProfileValues(path.c_str(), u"LOG", key, values);
}

// Everything is cleared before reading, so any failure leaves tracing off with an empty ID list.
// Only the first "Log" value counts.
bool LoadSettingsLocked() {
  g_flags = 0;
  g_dumpIds.clear();
  g_loaded = true;
  std::vector<std::u16string> values;
  if (!ReadLogValues(u"Log", &values) || values.empty()) return false;
  std::u16string value = values.front();
  if (value.size() > MAX_PATH - 1) value.resize(MAX_PATH - 1);
  // At most eight characters after the first two: "0x" and eight hex digits.
  if (value.size() > 2 && value.size() - 2 > 8) return false;
  std::uint32_t flags = 0;
  if (!utl_ParseNumber(value.c_str(), &flags)) return false;
  // The cast keeps all 32 bits: 0x80000001 becomes a negative number, which the code that writes
  // lines tests for.
  g_flags = static_cast<std::int32_t>(flags);
  // Its result is ignored because the ID list is optional; the flags alone are a valid
  // configuration.
  trc_LoadDumpIdList();
  return true;
}

// Loads the settings on first use, so callers need no setup step. Flags without kTraceOn count as
// off, whatever other bits they have.
bool EnabledLocked() {
  if (!g_loaded) LoadSettingsLocked();
  return (g_flags & tarncore::kTraceOn) != 0;
}

std::u16string LinePrefix() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return tarncore::Format(u"%02d-%02d-%04d %02d:%02d:%02d P[%08x] T[%08x] ", t.wMonth, t.wDay, t.wYear, t.wHour,
                          t.wMinute, t.wSecond, GetCurrentProcessId(), GetCurrentThreadId());
}

// Builds the log path once. The results of CreateDirectoryW are ignored, as it also fails for a
// folder that exists; the attribute test decides. The parent comes first because the call creates
// only one level. On failure g_path stays empty and the next call tries again.
bool EnsurePathLocked() {
  if (!g_path.empty()) return true;
  const char16_t* name = core_GetLayout().traceFileName;
  if (name == nullptr) return false;
  const std::u16string dir = tarncore::kTraceFolder;
  CreateDirectoryW(tarncore::kTraceParentFolder, nullptr);
  CreateDirectoryW(dir.c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(dir.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  g_path = dir + u"\\" + name;
  return true;
}

// OPEN_ALWAYS keeps the lines already in the file. Sharing for writing lets other processes log to
// it at the same time.
HANDLE OpenFileLocked() {
  if (!EnsurePathLocked()) return INVALID_HANDLE_VALUE;
  // The folders may have been removed since the path was built.
  CreateDirectoryW(tarncore::kTraceParentFolder, nullptr);
  CreateDirectoryW(tarncore::kTraceFolder, nullptr);
  return CreateFileW(g_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool AppendLocked(HANDLE file, const std::string& bytes) {
  // Seek before every write: other processes append to the same file.
  if (SetFilePointer(file, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) return false;
  DWORD written = 0;
  // A write that stores only part of the bytes counts as a failure.
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// Returns true when tracing is off, so callers can tell a failed write from one that was not
// wanted.
bool PrintLocked(const std::u16string& text) {
  if (!EnabledLocked()) return true;
  const std::u16string line = LinePrefix() + text;
  // The limit covers the prefix too, which takes 44 units. A line that is too long is dropped
  // whole, not cut.
  if (line.size() >= tarncore::kTraceMaxLine) return false;
  return trc_WriteLine(line.c_str());
}

// Holds the file open for the lines of one dump.
class DumpHold {
 public:
  DumpHold() { held_ = trc_OpenLogFile(); }
  ~DumpHold() {
    if (held_) trc_CloseLogFile();
  }
  DumpHold(const DumpHold&) = delete;
  DumpHold& operator=(const DumpHold&) = delete;

 private:
  bool held_ = false;
};

std::u16string HeaderOr(LPCWSTR header, const char16_t* fallback) {
  return header != nullptr ? std::u16string(header) : std::u16string(fallback);
}

// The text a string setting's holder points at; fields may sit at odd
// offsets, so the code units are read bytewise. `size` is the byte size the
// get reported (the text with its NUL).
std::u16string SettingText(const tarncore::FidValueHolder& h, std::int32_t size) {
  std::u16string s;
  const auto* p = static_cast<const std::uint8_t*>(h.Pointer());
  if (p == nullptr) return s;
  // The test on i + 1 keeps a half unit from being read: a size of 5 gives the units at 0 and 2
  // and skips the last byte.
  for (std::int32_t i = 0; i + 1 < size; i += 2) {
    char16_t c;
    std::memcpy(&c, p + i, 2);
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

// A name that fills its whole field has no NUL, so the field's length must end the loop as well.
std::u16string FixedText(const WCHAR* field, std::size_t maxChars) {
  std::u16string s;
  for (std::size_t i = 0; i < maxChars && field[i] != 0; ++i) s.push_back(field[i]);
  return s;
}

}  // namespace

namespace tarncore {

// The dumps ask this before they format a value. The list is built once and then kept for the life
// of the process. It has its own mutex because callers may or may not hold g_lock.
bool IsSecretSetting(std::uint16_t id) {
  // Every setting that outside tools may only write through a write-only
  // number is a secret, and so are those the job sends scrambled: the fax
  // password and the PINs of stored jobs.
  // The list is taken from the data model once one is reachable; until then
  // every setting counts as a secret, so that nothing is logged in clear.
  static std::mutex listLock;
  static std::vector<std::uint16_t> secrets;
  std::lock_guard<std::mutex> hold(listLock);
  if (secrets.empty()) {
    std::vector<std::uint16_t> ids;
    // The outer table ends at a range with null pairs, each inner one at a dmaId of 0.
    for (const tarndm::DmaIdRange* r = dmr_IdMapRanges(); r->pairs != nullptr; ++r)
      for (const tarndm::DmaIdPair* p = r->pairs; p->dmaId != 0; ++p)
        if (dmr_IsWriteOnlyId(p->dmaId)) ids.push_back(p->fid);
    // Nothing is stored in this case, so the next call looks at the data model again.
    if (ids.empty()) return true;
    ids.insert(ids.end(), {fid::kFaxPassword, fid::kJobPin, fid::kBoxPin});
    secrets = std::move(ids);
  }
  for (std::uint16_t secret : secrets)
    if (secret == id) return true;
  return false;
}

// The sink is called with g_lock held, so a slow one holds up tracing on the other threads. An
// empty function removes it; lines meant for it are then dropped without an error.
void SetTraceDebuggerSink(std::function<void(const std::u16string&)> sink) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  g_debugger = std::move(sink);
}

}  // namespace tarncore

bool trc_IsEnabled() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return EnabledLocked();
}

// Reads the control file again even if it was loaded before. False means that tracing is now off
// because no usable "Log" value was found.
bool trc_LoadSettings() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return LoadSettingsLocked();
}

void trc_ReloadSettings() { trc_LoadSettings(); }

// Takes one ID from each "LOGOUT.DDMID" line and keeps them in file order without duplicates.
bool trc_LoadDumpIdList() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  g_dumpIds.clear();
  std::vector<std::u16string> values;
  if (!ReadLogValues(u"LOGOUT.DDMID", &values)) return false;
  // The limit applies to lines read, so unreadable and repeated values use it up too.
  for (std::size_t i = 0; i < values.size() && i < tarncore::kTraceMaxDumpIds; ++i) {
    std::uint32_t v = 0;
    if (!utl_ParseNumber(values[i].c_str(), &v)) continue;
    // Only the low 16 bits are kept, and duplicates are looked for after that: 65541 and 5 are the
    // same ID.
    const auto id = static_cast<std::uint16_t>(v);
    bool known = false;
    for (std::uint16_t have : g_dumpIds) known = known || have == id;
    if (!known) g_dumpIds.push_back(id);
  }
  return true;
}

std::int32_t trc_GetFlags() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  // Called for its side effect of loading the settings; whether tracing is on does not matter
  // here.
  EnabledLocked();
  return g_flags;
}

// Empty until a first attempt to open the file has built the path.
std::u16string trc_GetLogFilePath() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return g_path;
}

// Writes one finished line without prefix and without asking whether tracing is on; PrintLocked
// does both before it calls this. A direct caller gets its line written even when the flags are 0.
bool trc_WriteLine(LPCWSTR text) {
  if (text == nullptr) return false;
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  std::u16string line(text);
  if (line.size() >= tarncore::kTraceMaxLine) return false;
  if (g_flags < 0) {
    if (g_debugger) g_debugger(line + u"\r\n");
    return true;
  }
  // ANSI, at most 513 bytes of whole characters.
  char ansi[tarncore::kTraceMaxLine] = {};
  utl_WideToMultiByteBuf(CP_ACP, line.c_str(), ansi, sizeof ansi);
  const std::size_t n = utl_AnsiLengthBounded(ansi, sizeof ansi - 1);
  std::string bytes(ansi, n);
  bytes += "\r\n";
  // During a dump the held handle is reused. Otherwise each line opens and closes the file itself,
  // so the log is not kept open between lines.
  if (g_file != INVALID_HANDLE_VALUE) return AppendLocked(g_file, bytes);
  HANDLE file = OpenFileLocked();
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = AppendLocked(file, bytes);
  CloseHandle(file);
  return ok;
}

// Each call that returns true needs one trc_CloseLogFile. Three opens leave g_extraHolders at 2;
// the first two closes count it down and the third closes the handle. False also covers tracing
// that is off or goes to the sink, where there is no file to hold.
bool trc_OpenLogFile() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (!EnabledLocked() || g_flags < 0) return false;
  if (g_file != INVALID_HANDLE_VALUE) {
    ++g_extraHolders;
    return true;
  }
  g_file = OpenFileLocked();
  return g_file != INVALID_HANDLE_VALUE;
}

bool trc_CloseLogFile() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (g_file == INVALID_HANDLE_VALUE) return false;
  // Another holder remains, so the handle has to stay open for its lines.
  if (g_extraHolders > 0) {
    --g_extraHolders;
    return true;
  }
  CloseHandle(g_file);
  g_file = INVALID_HANDLE_VALUE;
  return true;
}

bool trc_PrintText(const std::u16string& text) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  return PrintLocked(text);
}

// Like the other trace calls, returns true when its flag is off. A null name is logged as an empty
// one.
bool trc_TraceEnter(LPCWSTR functionName) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (!EnabledLocked() || (g_flags & tarncore::kTraceEnterLeave) == 0) return true;
  return PrintLocked(u"IN <<" + std::u16string(functionName != nullptr ? functionName : u""));
}

bool trc_TraceLeaveText(const std::u16string& text) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (!EnabledLocked() || (g_flags & tarncore::kTraceEnterLeave) == 0) return true;
  // The extra line break leaves an empty line after every exit line.
  return PrintLocked(u"OUT>>" + text + u"\r\n");
}

// Writes one line for each field. A null devmode is itself logged and then returned as false.
bool trc_DumpPublicDevmode(LPCWSTR header, const DEVMODEW* dm) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (!EnabledLocked() || (g_flags & tarncore::kTraceDevmode) == 0) return true;
  if (dm == nullptr) {
    PrintLocked(u"lpdevmode = NULL");
    return false;
  }
  DumpHold hold;
  using tarncore::Format;
  bool ok = PrintLocked(HeaderOr(header, u"\r\n<PublicDevmode>"));
  // All the lines are formatted before the first is written. dmDisplayFlags is read through dmNup
  // because the two share one union member in DEVMODEW.
  const std::u16string lines[] = {
      Format(u"dmDeviceName       =%s", FixedText(dm->dmDeviceName, CCHDEVICENAME)),
      Format(u"dmSpecVersion      =%d", dm->dmSpecVersion),
      Format(u"dmDriverVersion    =%d", dm->dmDriverVersion),
      Format(u"dmSize             =%d", dm->dmSize),
      Format(u"dmDriverExtra      =%d", dm->dmDriverExtra),
      Format(u"dmFields           =%X", dm->dmFields),
      Format(u"dmOrientation      =%d", dm->dmOrientation),
      Format(u"dmPaperSize        =%d", dm->dmPaperSize),
      Format(u"dmPaperLength      =%d", dm->dmPaperLength),
      Format(u"dmPaperWidth       =%d", dm->dmPaperWidth),
      Format(u"dmScale            =%d", dm->dmScale),
      Format(u"dmCopies           =%d", dm->dmCopies),
      Format(u"dmDefaultSource    =%d", dm->dmDefaultSource),
      Format(u"dmPrintQuality     =%d", dm->dmPrintQuality),
      Format(u"dmColor            =%d", dm->dmColor),
      Format(u"dmDuplex           =%d", dm->dmDuplex),
      Format(u"dmYResolution      =%d", dm->dmYResolution),
      Format(u"dmTTOption         =%d", dm->dmTTOption),
      Format(u"dmCollate          =%d", dm->dmCollate),
      Format(u"dmFormName         =%s", FixedText(dm->dmFormName, CCHFORMNAME)),
      Format(u"dmLogPixels        =%d", dm->dmLogPixels),
      Format(u"dmBitsPerPel       =%d", dm->dmBitsPerPel),
      Format(u"dmPelsWidth        =%d", dm->dmPelsWidth),
      Format(u"dmPelsHeight       =%d", dm->dmPelsHeight),
      Format(u"dmDisplayFlags     =%d", dm->dmNup),
      Format(u"dmDisplayFrequency =%d", dm->dmDisplayFrequency),
      Format(u"dmICMMethod        =%d", dm->dmICMMethod),
      Format(u"dmICMIntent        =%d", dm->dmICMIntent),
      Format(u"dmMediaType        =%d", dm->dmMediaType),
      Format(u"dmDitherType       =%d", dm->dmDitherType),
      Format(u"dmReserved1        =%d", dm->dmReserved1),
      Format(u"dmReserved2        =%d", dm->dmReserved2),
      Format(u"dmPanningWidth     =%d", dm->dmPanningWidth),
      Format(u"dmPanningHeight    =%d", dm->dmPanningHeight),
  };
  // PrintLocked stands before ok, so the remaining lines are still written after one has failed.
  for (const std::u16string& line : lines) ok = PrintLocked(line) && ok;
  return ok;
}

// Logs one setting of a devmode by its ID. A setting that cannot be read leaves just the header in
// the log and is not an error.
bool trc_DumpPrivateId(LPCWSTR header, void* devmode, std::uint16_t id) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (!EnabledLocked() || (g_flags & tarncore::kTraceDevmode) == 0) return true;
  if (devmode == nullptr) {
    PrintLocked(u"lpdevmode = NULL");
    return false;
  }
  DumpHold hold;
  bool ok = PrintLocked(HeaderOr(header, u"\r\n<PrivateDevmode>"));
  tarncore::FidValueHolder h;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  if (fid_GetValue(id, devmode, nullptr, &type, &size, &h) == tarndm::kDmaOk) {
    // Must come before the tests on the type, so that a secret is masked whether it is a string or
    // a number.
    if (tarncore::IsSecretSetting(id))
      ok = PrintLocked(tarncore::Format(u"FunctionID:%d(0x%X)       = %s", id, id, tarncore::kTraceMaskedValue)) && ok;
    else if (type == tarndm::kTypeString)
      ok = PrintLocked(tarncore::Format(u"FunctionID:%d(0x%X)       = %s", id, id, SettingText(h, size))) && ok;
    else
      ok = PrintLocked(tarncore::Format(u"FunctionID:%d(0x%X)       = %d", id, id, fid_ValueToInt(type, &h))) && ok;
  }
  return ok;
}

// Shows which devmode fields are marked as set, not what they contain; trc_DumpPublicDevmode gives
// the values.
bool trc_DumpDmFields(LPCWSTR header, const DEVMODEW* dm) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (!EnabledLocked() || (g_flags & tarncore::kTraceDmFields) == 0) return true;
  if (dm == nullptr) {
    PrintLocked(u"lpDevmode = NULL");
    return false;
  }
  struct Bit {
    DWORD mask;
    const char16_t* name;
  };
  // One entry for each named bit; 0x80 has none. With dmFields at 0x3, dmOrientation and
  // dmPaperSize print ON and the other lines OFF.
  static constexpr Bit kBits[] = {
      {0x1, u"dmOrientation"},      {0x2, u"dmPaperSize"},        {0x4, u"dmPaperLength"},
      {0x8, u"dmPaperWidth"},       {0x10, u"dmScale"},           {0x20, u"dmPosition"},
      {0x40, u"dmNup"},             {0x100, u"dmCopies"},         {0x200, u"dmDefaultSource"},
      {0x400, u"dmPrintQuality"},   {0x800, u"dmColor"},          {0x1000, u"dmDuplex"},
      {0x2000, u"dmYResolution"},   {0x4000, u"dmTTOption"},      {0x8000, u"dmCollate"},
      {0x10000, u"dmFormName"},     {0x20000, u"dmLogPixels"},    {0x40000, u"dmBitsPerPel"},
      {0x80000, u"dmPelsWidth"},    {0x100000, u"dmPelsheight"},  {0x200000, u"dmDisplayFlags"},
      {0x400000, u"dmDisplayFrequen"}, {0x800000, u"dmICMMetHod"}, {0x1000000, u"dmICMintent"},
      {0x2000000, u"dmMediaType"},  {0x4000000, u"dmDitherType"}, {0x8000000, u"dmPanningWidth"},
      {0x10000000, u"dmPanningHeight"},
  };
  static_assert(sizeof kBits / sizeof kBits[0] == 28);
  DumpHold hold;
  bool ok = PrintLocked(HeaderOr(header, u"\r\n<dmFields>"));
  for (const Bit& bit : kBits)
    ok = PrintLocked(tarncore::Format(u"%s = %s", bit.name, (dm->dmFields & bit.mask) != 0 ? u"ON" : u"OFF")) && ok;
  return ok;
}

// Logs one setting in a form that depends on its type. An ID of 0 is skipped as a success, and a
// setting that cannot be read gives false without a line. Whether tracing is on is left to
// PrintLocked.
bool trc_DumpIdValue(std::uint16_t id, void* devmode, void* printerData) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (id == 0) return true;
  tarncore::FidValueHolder h;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &h) != tarndm::kDmaOk) return false;
  using tarncore::Format;
  // Leaves before the switch, so no format below ever sees a secret value.
  if (tarncore::IsSecretSetting(id)) return PrintLocked(Format(u"[0x%04x] = [%s]", id, tarncore::kTraceMaskedValue));
  std::u16string line;
  switch (type) {
    case 1: case 10: line = Format(u"[0x%04x] = [%d]", id, fid_ValueToInt(type, &h)); break;
    case 2: line = Format(u"[0x%04x] = [%d]", id, fid_ValueToShort(type, &h)); break;
    case 3: line = Format(u"[0x%04x] = [0x%02x]", id, fid_ValueToDword(type, &h)); break;
    case 4: line = Format(u"[0x%04x] = [%ld]", id, fid_ValueToInt(type, &h)); break;
    case 5: line = Format(u"[0x%04x] = [0x%04x]", id, fid_ValueToDword(type, &h)); break;
    case 6: line = Format(u"[0x%04x] = [%s]", id, SettingText(h, size)); break;
    case 8: line = Format(u"[0x%04x] = [0x%x]", id, static_cast<unsigned>(h.bytes[0])); break;
    default: line = u"???"; break;
  }
  return PrintLocked(line);
}

// Dumps the settings the flags ask for between two separator lines. The result covers only the
// header and the separators: IDs that cannot be read are expected in the ranges, so their results
// are ignored.
bool trc_DumpSettingIds(std::int32_t category, LPCWSTR header, void* devmode, void* printerData) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (devmode == nullptr && printerData == nullptr) return true;
  if (!EnabledLocked()) return true;
  const bool publicIds = (g_flags & tarncore::kTracePublicIds) != 0;
  const bool privateIds = (g_flags & tarncore::kTracePrivateIds) != 0;
  // The ID list works without either range flag, so a control file can ask for just a few
  // settings.
  if (!publicIds && !privateIds && g_dumpIds.empty()) return true;
  const std::int32_t mask = g_flags & tarncore::kTraceCategoryMask;
  // No category bit in the flags means every category; otherwise the caller's category must share
  // at least one bit with them.
  if (mask != 0 && (mask & category) == 0) return true;

  // The ranges alone can give 25 and 227 lines, which all go through this one open handle.
  DumpHold hold;
  bool ok = true;
  if (header != nullptr) ok = PrintLocked(header) && ok;
  ok = PrintLocked(kSeparator) && ok;
  if (publicIds)
    for (std::uint16_t id = 1; id <= 25; ++id) trc_DumpIdValue(id, devmode, printerData);
  if (privateIds)
    for (std::uint16_t id = 257; id <= 483; ++id) trc_DumpIdValue(id, devmode, printerData);
  // An ID that also lies in a range printed above appears twice.
  for (std::uint16_t id : g_dumpIds) trc_DumpIdValue(id, devmode, printerData);
  ok = PrintLocked(kSeparator) && ok;
  return ok;
}

namespace tarncore::testing {
// Puts the trace state back to not loaded, so the next call reads the control file and builds the
// path again. The handle is closed whatever the number of holders. The debugger sink and the list
// in IsSecretSetting are kept.
void ResetTrace() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (g_file != INVALID_HANDLE_VALUE) CloseHandle(g_file);
  g_file = INVALID_HANDLE_VALUE;
  g_extraHolders = 0;
  g_loaded = false;
  g_flags = 0;
  g_dumpIds.clear();
  g_path.clear();
}
}  // namespace tarncore::testing
