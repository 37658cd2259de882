// The spooler-form lookups of the paper geometry.

#include "tarndraw/spool_forms.h"

#include <cstdlib>

#include "tarncore/utils.h"
#include "tarnplat/windows.h"

namespace {

// Looks up spooler forms by name or by 1-based list position and turns their size and printable
// area into 16-bit tenths of a millimetre. A name goes straight to the spooler through GetFormW,
// while a position or a built-in index is found in the enumerated list. FormList owns that list
// for one call and frees it on return, so results are copied out first.
struct FormList {
  FORM_INFO_1W* forms = nullptr;
  DWORD count = 0;
  FormList() = default;
  FormList(const FormList&) = delete;
  FormList& operator=(const FormList&) = delete;
  ~FormList() { std::free(forms); }
};

// Micrometres to 0.1 mm, rounded; a length beyond 16 bits keeps the largest.
std::uint16_t Tenths(LONG microns) {
  // Widened to 64 bits so that adding 50 cannot overflow: 149 gives 1, 150 gives 2. Negative
  // lengths end up as 0.
  const std::int64_t t = (static_cast<std::int64_t>(microns) + 50) / 100;
  return static_cast<std::uint16_t>(t < 0 ? 0 : t > 0xFFFF ? 0xFFFF : t);
}

void FillGeometry(const SIZEL& size, const RECTL& area, SpoolFormGeometry* out) {
  out->width = Tenths(size.cx);
  out->length = Tenths(size.cy);
  out->left = Tenths(area.left);
  out->top = Tenths(area.top);
  out->right = Tenths(area.right);
  out->bottom = Tenths(area.bottom);
}

}  // namespace

// On kCfgOk the caller owns *out and must release it with std::free; on failure *out is null.
int cfg_GetFormByName(HANDLE printer, LPCWSTR name, FORM_INFO_1W** out) {
  if (out == nullptr) return kCfgNoMemory;
  *out = nullptr;
  if (name == nullptr) return kCfgNoMemory;
  // The spooler does not write the name it is given.
  LPWSTR formName = const_cast<LPWSTR>(name);
  DWORD needed = 0;
  if (GetFormW(printer, formName, 1, nullptr, 0, &needed)) return kCfgFailure;  // no record at all
  const DWORD error = GetLastError();
  if (error == ERROR_INVALID_FORM_NAME) return kCfgFailure;
  // The sizing call has to fail with this error and leave the byte count in needed.
  if (error != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(FORM_INFO_1W)) return kCfgSpoolerError;
  auto* buffer = static_cast<BYTE*>(std::malloc(needed));
  if (buffer == nullptr) return kCfgNoMemory;
  if (!GetFormW(printer, formName, 1, buffer, needed, &needed)) {
    std::free(buffer);
    return kCfgFailure;
  }
  *out = reinterpret_cast<FORM_INFO_1W*>(buffer);
  return kCfgOk;
}

DWORD cfg_FindBuiltinFormIndex(HANDLE printer, LPCWSTR name) {
  if (name == nullptr) return 0;
  FormList list;
  if (cfg_EnumForms(printer, &list.forms, nullptr, &list.count) != kCfgOk) return 0;
  for (DWORD k = 0; k < list.count; ++k) {
    if (!utl_SameText(list.forms[k].pName, name)) continue;
    // The first match decides, so a user form of that name yields 0; a built-in at k = 4 yields 5.
    return (list.forms[k].Flags & FORM_BUILTIN) != 0 ? k + 1 : 0;
  }
  return 0;
}

int cfg_GetFormInfo(HANDLE printer, DWORD n, SpoolFormInfo* out) {
  if (out == nullptr) return kCfgNoMemory;
  FormList list;
  const int rc = cfg_EnumForms(printer, &list.forms, nullptr, &list.count);
  if (rc == kCfgNoMemory) return kCfgNoMemory;
  if (rc != kCfgOk || list.count == 0) return kCfgFailure;
  // Positions start at 1, and an empty list has already returned kCfgFailure.
  if (n == 0 || n > list.count) return kCfgBeyondList;
  const FORM_INFO_1W& form = list.forms[n - 1];
  *out = SpoolFormInfo{};
  out->flags = form.Flags;
  // Cuts a long name to fit, terminator included.
  if (form.pName != nullptr) lstrcpynW(out->name, form.pName, tarndraw::kFormNameChars);
  out->size = form.Size;
  out->imageableArea = form.ImageableArea;
  return kCfgOk;
}

int cfg_GetFormGeometry(HANDLE printer, LPCWSTR name, DWORD position, SpoolFormGeometry* out) {
  if (out == nullptr) return kCfgNoMemory;
  *out = SpoolFormGeometry{};
  // A name takes precedence, and position is then ignored.
  if (name != nullptr) {
    FORM_INFO_1W* form = nullptr;
    const int rc = cfg_GetFormByName(printer, name, &form);
    if (rc != kCfgOk) return rc;
    FillGeometry(form->Size, form->ImageableArea, out);
    std::free(form);
    return kCfgOk;
  }
  SpoolFormInfo info;
  const int rc = cfg_GetFormInfo(printer, position, &info);
  if (rc != kCfgOk) return rc;
  FillGeometry(info.size, info.imageableArea, out);
  return kCfgOk;
}
