// Forms: the built-in list and the user forms kept in the registry.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "builtin_forms.h"
#include "spool_internal.h"
#include "tarnplat/byte_order.h"
#include "tarnplat/registry_move.h"

namespace tarn::spool {
namespace {

// Longest form name (characters, without the NUL).
constexpr size_t kMaxFormName = 63;
// A stored user form: cx, cy, left, top, right, bottom (LONG), the order
// of addition and the flags (DWORD), little-endian.
constexpr size_t kStoredFormBytes = 32;

struct Form {
  std::u16string name;
  SIZEL size{};
  RECTL area{};
  DWORD flags = FORM_USER;
  DWORD order = 0;
};

std::vector<BYTE> EncodeForm(const Form& f) {
  std::vector<BYTE> b(kStoredFormBytes);
  const LONG v[6] = {f.size.cx, f.size.cy, f.area.left, f.area.top, f.area.right, f.area.bottom};
  for (int i = 0; i < 6; ++i) tarnplat::PutLe32(&b[i * 4], static_cast<DWORD>(v[i]));
  tarnplat::PutLe32(&b[24], f.order);
  tarnplat::PutLe32(&b[28], f.flags);
  return b;
}

bool DecodeForm(const std::vector<BYTE>& b, Form* f) {
  if (b.size() != kStoredFormBytes) return false;
  LONG v[6];
  for (int i = 0; i < 6; ++i) v[i] = static_cast<LONG>(tarnplat::GetLe32(&b[i * 4]));
  f->size = {v[0], v[1]};
  f->area = {v[2], v[3], v[4], v[5]};
  f->order = tarnplat::GetLe32(&b[24]);
  f->flags = tarnplat::GetLe32(&b[28]);
  return true;
}

// The user forms among `values` (all the values of the forms key), in the
// order they were added.
std::vector<Form> UserForms(const std::vector<TarnRegValue>& values) {
  std::vector<Form> out;
  for (const TarnRegValue& v : values) {
    Form f;
    // Values that are not stored forms (damaged or foreign) are skipped
    // rather than answered with made-up sizes.
    if (v.type != REG_BINARY || !DecodeForm(v.data, &f)) continue;
    f.name = v.name;
    f.flags &= ~DWORD(FORM_BUILTIN);
    out.push_back(std::move(f));
  }
  std::stable_sort(out.begin(), out.end(), [](const Form& a, const Form& b) { return a.order < b.order; });
  return out;
}

// A form name as names are compared (without regard to case).
std::u16string FoldName(std::u16string_view name) {
  std::u16string folded(name);
  for (auto& c : folded) c = tarn_ToUpperW(c);
  return folded;
}

// Every form, the built-in ones first and then the user forms in the order
// they were added, with an index by name.
struct FormList {
  std::vector<Form> forms;
  std::size_t builtinCount = 0;
  std::unordered_map<std::u16string, std::size_t> byName;  // folded name -> index in forms

  const Form* Find(std::u16string_view name) const {
    const auto it = byName.find(FoldName(name));
    return it == byName.end() ? nullptr : &forms[it->second];
  }
  const Form* FindUser(std::u16string_view name) const {
    const Form* f = Find(name);
    return f && static_cast<std::size_t>(f - forms.data()) >= builtinCount ? f : nullptr;
  }
  std::size_t UserCount() const { return forms.size() - builtinCount; }
};

// What the user forms were read from: the data folder, and the forms key's
// last write (every value set or deleted moves it on, in whichever process
// sharing the folder wrote it).
struct FormsStamp {
  std::string root;
  bool keyPresent = false;
  FILETIME written{};

  bool operator==(const FormsStamp& o) const {
    return root == o.root && keyPresent == o.keyPresent && written.dwLowDateTime == o.written.dwLowDateTime &&
           written.dwHighDateTime == o.written.dwHighDateTime;
  }
};

// A sheet asks for the forms hundreds of times and reading the user forms
// costs a registry read per form, so the list is read once and kept for as
// long as the stamp says the stored forms are unchanged.
std::mutex g_formsLock;
std::shared_ptr<const FormList> g_forms;
FormsStamp g_formsStamp;

std::shared_ptr<const FormList> BuildFormList(const std::vector<TarnRegValue>& values) {
  auto list = std::make_shared<FormList>();
  list->forms.reserve(kBuiltinFormCount);
  for (const BuiltinForm& b : kBuiltinForms) {
    Form f;
    f.name = b.name;
    f.size = {b.cx, b.cy};
    f.area = {0, 0, b.cx, b.cy};
    f.flags = FORM_BUILTIN;
    list->forms.push_back(std::move(f));
  }
  list->builtinCount = list->forms.size();
  for (auto& f : UserForms(values)) list->forms.push_back(std::move(f));
  list->byName.reserve(list->forms.size());
  // The first form of a name answers for it, as a walk in list order would.
  for (std::size_t i = 0; i < list->forms.size(); ++i) list->byName.emplace(FoldName(list->forms[i].name), i);
  return list;
}

// The forms as they are stored now.
std::shared_ptr<const FormList> CurrentForms() {
  FormsStamp stamp;
  stamp.root = tarn_GetRoot();
  RegKey key;
  const LSTATUS opened = key.Open(HKEY_LOCAL_MACHINE, kFormsKey);
  stamp.keyPresent = opened == ERROR_SUCCESS;
  // Only what was read whole is kept: after a failed read (a busy or
  // damaged store) the next call reads again.
  bool known = stamp.keyPresent || opened == ERROR_FILE_NOT_FOUND;
  if (stamp.keyPresent)
    known = RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, &stamp.written) == ERROR_SUCCESS;
  if (known) {
    std::lock_guard<std::mutex> hold(g_formsLock);
    if (g_forms && g_formsStamp == stamp) return g_forms;
  }
  // The values come with the last write time they were read at, so the
  // list is kept with the stamp of exactly what it holds.
  std::vector<TarnRegValue> values;
  if (stamp.keyPresent && tarn_RegReadValues(key.get(), &values, &stamp.written) != ERROR_SUCCESS) {
    values.clear();
    known = false;
  }
  std::shared_ptr<const FormList> list = BuildFormList(values);
  if (known) {
    std::lock_guard<std::mutex> hold(g_formsLock);
    g_forms = list;
    g_formsStamp = stamp;
  }
  return list;
}

bool ValidFormName(LPCWSTR name) {
  if (!name || !*name) return false;
  size_t n = 0;
  for (const WCHAR* p = name; *p; ++p)
    if (*p < 0x20 || ++n > kMaxFormName) return false;
  return true;
}

// Checks a form given by a caller: ERROR_SUCCESS or the error to report.
DWORD CheckForm(const FORM_INFO_1W* f) {
  if ((f->Flags & FORM_BUILTIN) || (f->Flags & ~DWORD(FORM_BUILTIN | FORM_PRINTER))) return ERROR_INVALID_PARAMETER;
  const SIZEL& s = f->Size;
  const RECTL& a = f->ImageableArea;
  if (s.cx <= 0 || s.cy <= 0) return ERROR_INVALID_FORM_SIZE;
  if (a.left < 0 || a.top < 0 || a.left >= a.right || a.top >= a.bottom || a.right > s.cx || a.bottom > s.cy)
    return ERROR_INVALID_FORM_SIZE;
  return ERROR_SUCCESS;
}

// The handle must be open and allowed to change the spooler's forms.
bool CheckAdminHandle(HANDLE h) {
  PrinterHandleInfo info;
  DWORD rc = LookupHandle(h, &info);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return false;
  }
  if (!(info.granted & PRINTER_ACCESS_ADMINISTER)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

void PutForm(BYTE* base, FORM_INFO_1W* out, size_t nameOffset, const Form& f) {
  out->Flags = f.flags;
  out->pName = PutString(base, nameOffset, f.name);
  out->Size = f.size;
  out->ImageableArea = f.area;
}

// Stores a user form as its registry value; only adding a form may create
// the forms key.
DWORD StoreForm(const Form& f, bool createKey) {
  RegKey key;
  DWORD rc = createKey ? key.Create(HKEY_LOCAL_MACHINE, kFormsKey) : key.Open(HKEY_LOCAL_MACHINE, kFormsKey);
  if (rc != ERROR_SUCCESS) return rc;
  auto bytes = EncodeForm(f);
  return key.SetRaw(f.name.c_str(), REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// The form whose writes fail (tarn_SetFormWriteFault); empty: none.
std::mutex g_faultLock;
std::u16string g_faultForm;

bool WriteRefused(LPCWSTR name) {
  std::lock_guard<std::mutex> hold(g_faultLock);
  return name && !g_faultForm.empty() && g_faultForm == name;
}

}  // namespace
}  // namespace tarn::spool

using namespace tarn::spool;

extern "C" {

BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned) {
  DWORD rc = LookupHandle(hPrinter, nullptr);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  if (!pcbNeeded || !pcReturned) return Fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  const std::shared_ptr<const FormList> list = CurrentForms();
  const std::vector<Form>& forms = list->forms;
  Packer pk(sizeof(FORM_INFO_1W) * forms.size());
  std::vector<size_t> offsets;
  offsets.reserve(forms.size());
  for (const auto& f : forms) offsets.push_back(pk.AddString(f.name));
  if (!CheckAnswerBuffer(pForm, cbBuf, pk.size(), pcbNeeded)) return FALSE;
  std::memset(pForm, 0, pk.size());
  auto* out = reinterpret_cast<FORM_INFO_1W*>(pForm);
  for (size_t i = 0; i < forms.size(); ++i) PutForm(pForm, &out[i], offsets[i], forms[i]);
  *pcReturned = static_cast<DWORD>(forms.size());
  return TRUE;
}

BOOL WINAPI GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded) {
  DWORD rc = LookupHandle(hPrinter, nullptr);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  if (!pcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!pFormName) return Fail(ERROR_INVALID_FORM_NAME);
  const std::shared_ptr<const FormList> forms = CurrentForms();
  const Form* f = forms->Find(pFormName);
  if (!f) return Fail(ERROR_INVALID_FORM_NAME);
  Packer pk(sizeof(FORM_INFO_1W));
  size_t oName = pk.AddString(f->name);
  if (!CheckAnswerBuffer(pForm, cbBuf, pk.size(), pcbNeeded)) return FALSE;
  std::memset(pForm, 0, pk.size());
  PutForm(pForm, reinterpret_cast<FORM_INFO_1W*>(pForm), oName, *f);
  return TRUE;
}

BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm) {
  if (!CheckAdminHandle(hPrinter)) return FALSE;
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!pForm) return Fail(ERROR_INVALID_PARAMETER);
  const auto* in = reinterpret_cast<const FORM_INFO_1W*>(pForm);
  if (!ValidFormName(in->pName)) return Fail(ERROR_INVALID_PARAMETER);
  if (WriteRefused(in->pName)) return Fail(ERROR_ACCESS_DENIED);
  DWORD rc = CheckForm(in);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  const std::shared_ptr<const FormList> forms = CurrentForms();
  if (forms->Find(in->pName)) return Fail(ERROR_FILE_EXISTS);
  Form f;
  f.name = in->pName;
  f.size = in->Size;
  f.area = in->ImageableArea;
  f.flags = in->Flags;
  f.order = 1;
  // Kept in order of addition, so the last user form has the highest.
  if (forms->UserCount() != 0) f.order = std::max<DWORD>(f.order, forms->forms.back().order + 1);
  rc = StoreForm(f, true);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  return TRUE;
}

BOOL WINAPI SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm) {
  if (!CheckAdminHandle(hPrinter)) return FALSE;
  if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!pForm || !pFormName) return Fail(ERROR_INVALID_PARAMETER);
  if (WriteRefused(pFormName)) return Fail(ERROR_ACCESS_DENIED);
  const auto* in = reinterpret_cast<const FORM_INFO_1W*>(pForm);
  const std::shared_ptr<const FormList> forms = CurrentForms();
  const Form* old = forms->Find(pFormName);
  if (old && !forms->FindUser(pFormName)) return Fail(ERROR_INVALID_PARAMETER);  // built-in forms are fixed
  if (!old) return Fail(ERROR_INVALID_FORM_NAME);
  DWORD rc = CheckForm(in);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  Form f = *old;  // keeps its name and its place in the list
  f.size = in->Size;
  f.area = in->ImageableArea;
  f.flags = in->Flags;
  rc = StoreForm(f, false);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  return TRUE;
}

BOOL WINAPI DeleteFormW(HANDLE hPrinter, LPWSTR pFormName) {
  if (!CheckAdminHandle(hPrinter)) return FALSE;
  if (!pFormName) return Fail(ERROR_INVALID_PARAMETER);
  const std::shared_ptr<const FormList> forms = CurrentForms();
  const Form* old = forms->Find(pFormName);
  if (old && !forms->FindUser(pFormName)) return Fail(ERROR_INVALID_PARAMETER);  // built-in forms are fixed
  if (!old) return Fail(ERROR_INVALID_FORM_NAME);
  RegKey key;
  DWORD rc = key.Open(HKEY_LOCAL_MACHINE, kFormsKey);
  if (rc == ERROR_SUCCESS) rc = key.DeleteValue(old->name.c_str());
  if (rc != ERROR_SUCCESS) return Fail(rc);
  return TRUE;
}

BOOL tarn_SetFormWriteFault(LPCWSTR formName) {
  std::lock_guard<std::mutex> hold(g_faultLock);
  g_faultForm = formName ? formName : u"";
  return TRUE;
}

}  // extern "C"
