// The plug-in's exported entry points that need no property sheet, each in
// the export bracket.

#include <cstring>
#include <memory>
#include <string>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarncore/trace.h"
#include "tarncore/utils.h"
#include "tarndevmode/caps.h"
#include "tarndevmode/devmode.h"
#include "tarnplat/compstui.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/winnls.h"
#include "tarnplat/winstr.h"
#include "tarnplat/winspool.h"
#include "tarnui/doc_events.h"
#include "tarnui/plugin.h"
#include "plugin_internal.h"

namespace tarnui {

// Each export opens with this: it traces the entry and takes the resource file, which must be
// given back exactly once, by Leave or by the destructor.
ExportBracket::ExportBracket(const char16_t* name) {
  trc_TraceEnter(name);
  utl_AcquireResourceFile();
}

// For an export that has traced its entry already, so the line does not appear twice.
ExportBracket::ExportBracket(EnteredAlready) { utl_AcquireResourceFile(); }

// Covers a return without Leave: the resource file is still released, but no exit line is traced.
ExportBracket::~ExportBracket() {
  if (!left_) utl_ReleaseResourceFile();
}

// The first call releases and traces; later ones do nothing, and left_ keeps the destructor from
// releasing again.
void ExportBracket::LeaveText(const std::u16string& text) {
  if (left_) return;
  left_ = true;
  // Releasing and tracing may change the thread's last error. It is saved and restored so that the
  // export's caller sees the code the body set, such as ERROR_INSUFFICIENT_BUFFER.
  const DWORD lastError = GetLastError();
  utl_ReleaseResourceFile();
  trc_TraceLeaveText(text);
  SetLastError(lastError);
}

// Copies a text setting and returns false, leaving text untouched, when the setting cannot be read
// or has no value.
bool ReadSettingText(std::uint16_t id, void* devmode, void* printerData, std::u16string* text) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return false;
  const auto* value = static_cast<const char16_t*>(holder.Pointer());
  if (value == nullptr) return false;
  // The size is in bytes, so 10 bytes allow at most 5 characters, and the scan below stops there
  // even without a terminator. A size of 0 or less gives an empty text, which still counts as
  // read.
  const std::size_t cap = size > 0 ? static_cast<std::size_t>(size) / sizeof(char16_t) : 0;
  std::size_t n = 0;
  while (n < cap && value[n]) ++n;
  text->assign(value, n);
  return true;
}

// Keeps the low 32 bits of the number, so -1 would arrive as 0xFFFFFFFF. On failure value is left
// as it was, which lets callers preset a default.
bool ReadSettingNumber(std::uint16_t id, void* devmode, void* printerData, std::uint32_t* value) {
  std::int64_t number = 0;
  if (!value || !fid_GetNumber(id, devmode, printerData, &number)) return false;
  *value = static_cast<std::uint32_t>(number);
  return true;
}

// Reads the setting first to learn its type, then writes the number as that type. A setting that
// cannot be read is therefore not written either.
bool WriteSettingNumber(std::uint16_t id, void* devmode, void* printerData, std::uint32_t value) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return false;
  return fid_SetValueTypedV(devmode, printerData, id, type, value) == tarndm::kDmaOk;
}

// Accepts only a driver temporary file: an empty path and a pipe name are refused first.
bool IsUsableDocPropFile(const std::u16string& path) {
  if (path.empty()) return false;
  const std::u16string_view pipe = tarnui::kPipePrefix;
  // The length test keeps the comparison inside the path. The prefix is matched ordinally and
  // without regard to case, so the user's language has no influence.
  if (path.size() >= pipe.size() && CompareStringOrdinal(reinterpret_cast<LPCWCH>(path.data()),
                                                         static_cast<int>(pipe.size()), pipe.data(),
                                                         static_cast<int>(pipe.size()), TRUE) == CSTR_EQUAL)
    return false;
  return tarnpjl::IsDriverTempFile(path.c_str());
}

// Public size plus driver extra, as the caller's header states them: 220 and 1000 give 1220. Both
// are 16-bit fields, so the sum cannot overflow; null gives 0.
DWORD CallerDevmodeBytes(const DEVMODEW* devmode) {
  return devmode ? static_cast<DWORD>(devmode->dmSize) + devmode->dmDriverExtra : 0;
}

}  // namespace tarnui

namespace {

using tarnui::ContextHolder;
using tarnui::ExportBracket;
using tarnui::GlobalHolder;

// The body shared by the two document-property exports.
LONG DocumentPropertiesCommon(HWND owner, HANDLE printer, LPWSTR deviceName, DEVMODEW* out, DEVMODEW* in,
                              DWORD mode) {
  // The header carries the request on either way: to the property sheets when the mode has
  // DM_PROMPT, else straight to ui_MergeDocumentProperties.
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof(header);
  header.hPrinter = printer;
  header.pszPrinterName = deviceName;
  header.pdmIn = in;
  header.pdmOut = out;
  header.cbOut = 0;
  header.fMode = mode;
  if (mode & DM_PROMPT) {
    // Preset to failure, so a sheet that returns without setting a result is not taken for a
    // confirmed one.
    LONG result = -1;
    if (ui_CallCommonPropertySheet(owner, reinterpret_cast<void*>(&DrvDocumentPropertySheets),
                                   reinterpret_cast<LPARAM>(&header), &result) < 0)
      return -1;
    return result;
  }
  return ui_MergeDocumentProperties(&header);
}

}  // namespace

// Loads compstui.dll for this one call and returns -1 when the library or its entry is missing. A
// negative answer means no sheet was run; otherwise the user's outcome is in result.
LONG ui_CallCommonPropertySheet(HWND owner, void* callback, LPARAM lParam, LONG* result) {
  using CommonSheetFn = decltype(&CommonPropertySheetUIW);
  HMODULE compstui = LoadLibraryW(u"compstui.dll");
  if (!compstui) return -1;
  auto show = reinterpret_cast<CommonSheetFn>(GetProcAddress(compstui, "CommonPropertySheetUIW"));
  const LONG answer =
      show ? show(owner, reinterpret_cast<PFNPROPSHEETUI>(callback), lParam, reinterpret_cast<LPDWORD>(result)) : -1;
  // The library may go only after the call has returned, since its code runs the sheet.
  FreeLibrary(compstui);
  return answer;
}

// Without an output block, or with mode 0, the answer is the size of the document part.
TARN_EXPORT LONG WINAPI DrvDocumentProperties(HWND owner, HANDLE printer, LPWSTR deviceName, DEVMODEW* out,
                                              DEVMODEW* in, DWORD mode) {
  ExportBracket bracket(u"DrvDocumentProperties");
  LONG result = static_cast<LONG>(tarnui::kDocumentPartBytes);
  // fMode 0 asks for the size only: no buffer is touched.
  if (mode != 0 && out) {
    const LONG common = DocumentPropertiesCommon(owner, printer, deviceName, out, in, mode);
    // A positive result becomes IDOK and 0 becomes IDCANCEL, while a negative one passes through
    // as the error.
    result = common > 0 ? IDOK : (common == 0 ? IDCANCEL : common);
  }
  bracket.Leave(u"DrvDocumentProperties RetValue = %ld", result);
  return result;
}

TARN_EXPORT LONG WINAPI DrvAdvancedDocumentProperties(HWND owner, HANDLE printer, LPWSTR deviceName, DEVMODEW* out,
                                                      DEVMODEW* in) {
  ExportBracket bracket(u"DrvAdvancedDocumentProperties");
  LONG result = static_cast<LONG>(tarnui::kDocumentPartBytes);
  if (out) {
    // DM_PROMPT is part of the mode, so this export goes through the property sheet whenever there
    // is an output block. Cancel and failure both come back as 0.
    constexpr DWORD kAdvancedMode = DM_ADVANCED | DM_PROMPT | DM_COPY;
    result = DocumentPropertiesCommon(owner, printer, deviceName, out, in, kAdvancedMode) > 0 ? 1 : 0;
  }
  bracket.Leave(u"DrvAdvancedDocumentProperties RetValue = %lu", static_cast<ULONG>(result));
  return result;
}

TARN_EXPORT int WINAPI DrvDocumentEvent(HANDLE printer, void* dc, int event, ULONG inSize, PVOID in, ULONG outSize,
                                        PVOID out) {
  trc_TraceEnter(u"DrvDocumentEvent");
  if (!printer) return -1;  // no resource file taken, no exit line
  ExportBracket bracket{ExportBracket::EnteredAlready{}};
  const int result = evt_DocumentEvent(printer, static_cast<HDC>(dc), event, inSize, in, outSize, out);
  bracket.Leave(u"DrvDocumentEvent RetValue = %d", result);
  return result;
}

// Answers a capability query from the printer's settings with the caller's DEVMODE merged in.
// Missing pieces do not end the query: flags tells cap_DeviceCapabilities whether the model, the
// settings and the printer data can be relied on. Only a failed allocation skips it and returns
// kCapFailed.
TARN_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, LPWSTR, WORD capability, PVOID output,
                                               DEVMODEW* devmode) {
  ExportBracket bracket(u"DrvDeviceCapabilities");
  ContextHolder context(ddd_OpenContext(printer));
  DWORD flags = context ? tarndevmode::kCapModelOpen : 0;
  GlobalHolder driverDevmode(dm_AllocDevmode(tarndevmode::kWholeDevmodeKind));
  GlobalHolder printerData(GlobalAlloc(GPTR, tarndm::kPrinterDataSize));
  LONG answer = tarndevmode::kCapFailed;
  if (driverDevmode && printerData) {
    DWORD size = tarnui::kDocumentPartBytes;
    int converted = 0;
    void* info = dm_GetPrinterInfoWithDevmode(printer, context.get(), driverDevmode.get(), &size, &converted);
    // After this the pointer is used only as a sign that the read succeeded and must not be
    // dereferenced.
    if (info) GlobalFree(info);
    if (info && pd_LoadPrinterData(printer, printerData.get(), context.get()) &&
        (!devmode || dm_MergeDevmode(context.get(), driverDevmode.get(), devmode, tarnui::CallerDevmodeBytes(devmode),
                                     printerData.get(), printer, tarndevmode::kMergeForCapabilities)))
      flags |= tarndevmode::kCapSettingsValid | tarndevmode::kCapPrinterDataValid;
    // The caller's paper fields win over the merge's, as far as its
    // DEVMODE reaches.
    if (devmode && devmode->dmSize >= offsetof(DEVMODEW, dmPaperWidth) + sizeof(devmode->dmPaperWidth)) {
      // dmPaperWidth is the last of the three fields in DEVMODEW, so a size that reaches its end
      // covers the other two. This happens even when the merge failed.
      auto* target = static_cast<DEVMODEW*>(driverDevmode.get());
      target->dmPaperWidth = devmode->dmPaperWidth;
      target->dmPaperLength = devmode->dmPaperLength;
      target->dmPaperSize = devmode->dmPaperSize;
    }
    answer = cap_DeviceCapabilities(printer, capability, output, flags, driverDevmode.get(), printerData.get(),
                                    context.get());
  }
  const DWORD result = static_cast<DWORD>(answer);
  bracket.Leave(u"DrvDeviceCapabilities RetValue = 0x%08lX", result);
  return result;
}

// Returns the model's profile name for the device-profile query. A model without a profile gets
// FALSE, and so does a buffer that is too small, with the needed size returned.
TARN_EXPORT BOOL WINAPI DrvQueryColorProfile(HANDLE printer, DEVMODEW* devmode, ULONG queryMode, VOID* buffer,
                                             ULONG* size, ULONG* flags) {
  ExportBracket bracket(u"DrvQueryColorProfile");
  BOOL result = FALSE;
  if (printer && devmode && buffer && size && flags && queryMode == QCP_DEVICEPROFILE) {
    ContextHolder context(ddd_OpenContext(printer));
    WCHAR* name = context ? ddd_GetSectionString(&context->primary, tarnui::kSectionColourProfile, 0) : nullptr;
    // The model names no profile, or an empty one.
    if (name && name[0] == 0) {
      // Freed here and set to null, so the block below is skipped and does not free it again.
      ddd_FreeBuffer(name);
      name = nullptr;
    }
    if (name) {
      // Counted in bytes with the terminator: "a.icm" needs 12.
      const ULONG needed = static_cast<ULONG>((utl_WideLength(name) + 1) * sizeof(WCHAR));
      if (*size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
      } else {
        std::memcpy(buffer, name, needed);
        *flags = QCP_PROFILEDISK;
        result = TRUE;
      }
      ddd_FreeBuffer(name);
    }
  }
  bracket.Leave(u"DrvQueryColorProfile RetValue = %d", result);
  return result;
}

// A job without a DEVMODE passes. One that fails the check gets FALSE together with an error text
// in the caller's buffer.
TARN_EXPORT BOOL WINAPI DevQueryPrintEx(DEVQUERYPRINT_INFO* info) {
  ExportBracket bracket(u"DevQueryPrintEx");
  BOOL result = FALSE;
  if (info) {
    result = !info->pDevMode || dm_QueryPrintCheck(info->pDevMode) ? TRUE : FALSE;
    if (!result)
      ui_FormatMessage(utl_GetResourceModule(), info->pszErrorStr, info->cchErrorStr, &info->cchNeeded,
                       tarnui::kInvalidDevmodeText, {});
  }
  bracket.Leave(u"DevQueryPrintEx RetValue = %d", result);
  return result;
}

// Publishes duplex and stapling as one-byte values for the directory service. The numbers start at
// 0, so a setting that cannot be read counts as absent; only the finisher kind is required.
BOOL ui_PublishDsCapabilities(HANDLE printer, void* printerData) {
  std::uint32_t duplex = 0, finisher = 0, unitA = 0, unitB = 0, stapler = 0;
  tarnui::ReadSettingNumber(tarnui::kFidDuplexUnit, nullptr, printerData, &duplex);
  BYTE duplexByte = duplex ? 1 : 0;
  const bool duplexWritten =
      SetPrinterDataExW(printer, tarnui::kDsDriverKey, tarnui::kDsDuplexValue, REG_BINARY, &duplexByte, 1) ==
      ERROR_SUCCESS;
  // Leaves before stapling is written, though the duplex value may already be stored.
  if (!tarnui::ReadSettingNumber(tarnui::kFidFinisherKind, nullptr, printerData, &finisher)) return FALSE;
  tarnui::ReadSettingNumber(tarnui::kFidStapleUnitA, nullptr, printerData, &unitA);
  tarnui::ReadSettingNumber(tarnui::kFidStapleUnitB, nullptr, printerData, &unitB);
  tarnui::ReadSettingNumber(tarnui::kFidStaplerSupport, nullptr, printerData, &stapler);
  // Stapling needs stapler support of exactly 1 and at least one staple unit or finisher: unitB 2
  // with stapler 1 gives 1, finisher 3 with stapler 0 gives 0.
  BYTE stapling = (unitA || unitB || finisher) && stapler == 1 ? 1 : 0;
  const bool staplingWritten =
      SetPrinterDataExW(printer, tarnui::kDsDriverKey, tarnui::kDsStaplingValue, REG_BINARY, &stapling, 1) ==
      ERROR_SUCCESS;
  // The stapling write is attempted even when the duplex one failed, but success needs both.
  return duplexWritten && staplingWritten ? TRUE : FALSE;
}
