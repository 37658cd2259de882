// Registry access and small shared helpers of the spooler stand-in.
#include <limits>

#include "spool_internal.h"
#include "tarnplat/byte_order.h"

namespace tarn::spool {

// Wraps one registry key handle and turns typed values into C++ ones and back, beside the name,
// path and buffer checks the spooler shares. Open or Create must succeed before values are used:
// without a key the getters answer nothing and the setters ERROR_INVALID_HANDLE. Both first close
// the key held, so one object can serve several keys in turn. The typed getters all go through
// GetRaw and check the stored type themselves, and the typed setters go through SetRaw.
LSTATUS RegKey::Open(HKEY root, const std::u16string& path) {
  Close();
  return RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS, &key_);
}

// Opens the key if it exists already and then keeps its values, so a caller that wants a fresh key
// must delete the old one first.
LSTATUS RegKey::Create(HKEY root, const std::u16string& path) {
  Close();
  return RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_,
                         nullptr);
}

void RegKey::Close() {
  if (key_) RegCloseKey(key_);
  // Cleared so that a second Close, or an Open after it, does not close the same handle twice.
  key_ = nullptr;
}

// An existing value of no bytes gives an empty vector, not nullopt. The type is stored only on
// success, so callers must test the result before trusting it.
std::optional<std::vector<BYTE>> RegKey::GetRaw(const char16_t* name, DWORD* type) const {
  if (!key_) return std::nullopt;
  // Most values are short: read at once into a buffer that likely holds
  // them, one registry call instead of a size query and a read.
  {
    std::vector<BYTE> data(kFirstReadBytes);
    DWORD got = kFirstReadBytes, t = 0;
    const LSTATUS rc = RegQueryValueExW(key_, name, nullptr, &t, data.data(), &got);
    if (rc == ERROR_SUCCESS) {
      data.resize(got);
      if (type) *type = t;
      return data;
    }
    // Only a value too large for the buffer is worth another try; a missing value ends here.
    if (rc != ERROR_MORE_DATA) return std::nullopt;
  }
  // The value may change between the size query and the read (another
  // process); try again with the new size.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD size = 0, t = 0;
    LSTATUS rc = RegQueryValueExW(key_, name, nullptr, &t, nullptr, &size);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    std::vector<BYTE> data(size);
    DWORD got = size;
    rc = RegQueryValueExW(key_, name, nullptr, &t, data.empty() ? nullptr : data.data(), &got);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) return std::nullopt;
    // The value may have shrunk since the size query, so the length of the read itself counts.
    data.resize(got);
    if (type) *type = t;
    return data;
  }
  return std::nullopt;
}

// A REG_MULTI_SZ gives its first string, and a REG_EXPAND_SZ comes back with its variables
// unexpanded.
std::optional<std::u16string> RegKey::GetString(const char16_t* name) const {
  DWORD type = 0;
  auto raw = GetRaw(name, &type);
  if (!raw || (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)) return std::nullopt;
  // Whole characters only: an odd last byte is dropped by the division. The text is then cut at
  // the first NUL, so data stored with or without a terminator reads the same.
  std::u16string s(raw->size() / sizeof(WCHAR), u'\0');
  if (!s.empty()) std::memcpy(s.data(), raw->data(), s.size() * sizeof(WCHAR));
  size_t nul = s.find(u'\0');
  if (nul != std::u16string::npos) s.resize(nul);
  return s;
}

std::optional<DWORD> RegKey::GetDword(const char16_t* name) const {
  DWORD type = 0;
  auto raw = GetRaw(name, &type);
  // A wrong type or size counts as absent, which lets callers fall back to a default with
  // value_or.
  if (!raw || type != REG_DWORD || raw->size() != 4) return std::nullopt;
  return tarnplat::GetLe32(raw->data());
}

std::vector<std::u16string> RegKey::GetMulti(const char16_t* name) const {
  std::vector<std::u16string> out;
  DWORD type = 0;
  auto raw = GetRaw(name, &type);
  if (!raw || type != REG_MULTI_SZ) return out;
  std::u16string all(raw->size() / sizeof(WCHAR), u'\0');
  if (!all.empty()) std::memcpy(all.data(), raw->data(), all.size() * sizeof(WCHAR));
  size_t pos = 0;
  // "a", NUL, "bc", NUL, NUL gives "a" with end at 1, then "bc" from 2 to 4, and stops at 5, where
  // end equals pos.
  while (pos < all.size()) {
    size_t end = all.find(u'\0', pos);
    if (end == std::u16string::npos) end = all.size();
    if (end == pos) break;  // the empty string ends the list
    out.push_back(all.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

LSTATUS RegKey::SetRaw(const char16_t* name, DWORD type, const void* data, DWORD size) const {
  if (!key_) return ERROR_INVALID_HANDLE;
  return RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size);
}

LSTATUS RegKey::SetString(const char16_t* name, const std::u16string& value, DWORD type) const {
  // The size includes the terminator, as the registry expects for strings: "ab" is stored as 6
  // bytes.
  return SetRaw(name, type, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

LSTATUS RegKey::SetDword(const char16_t* name, DWORD value) const {
  // Laid out lowest byte first by hand, matching GetLe32 in GetDword whatever the machine's byte
  // order.
  BYTE b[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  return SetRaw(name, REG_DWORD, b, 4);
}

// Each string gets its NUL and the list one more. Values must not be empty, since GetMulti would
// take one for the end of the list; an empty vector is stored as a single NUL and reads back
// empty.
LSTATUS RegKey::SetMulti(const char16_t* name, const std::vector<std::u16string>& values) const {
  std::u16string all;
  for (const auto& v : values) {
    all += v;
    all.push_back(u'\0');
  }
  all.push_back(u'\0');
  return SetRaw(name, REG_MULTI_SZ, all.data(), static_cast<DWORD>(all.size() * sizeof(WCHAR)));
}

LSTATUS RegKey::DeleteValue(const char16_t* name) const {
  if (!key_) return ERROR_INVALID_HANDLE;
  return RegDeleteValueW(key_, name);
}

namespace {

// The names RegEnumKeyExW or RegEnumValueW answer, in the registry's order;
// a name longer than the first buffer is read again with room for the longest.
template <class Enum>
std::vector<std::u16string> EnumNames(HKEY key, Enum enumAt) {
  std::vector<std::u16string> out;
  if (!key) return out;
  for (DWORD i = 0;; ++i) {
    std::u16string buf(512, u'\0');
    DWORD cch = static_cast<DWORD>(buf.size());
    LSTATUS rc = enumAt(i, buf.data(), &cch);
    if (rc == ERROR_MORE_DATA) {
      buf.assign(32768, u'\0');
      // The call overwrites the count, so it must be set to the new buffer's size before the
      // second try.
      cch = static_cast<DWORD>(buf.size());
      rc = enumAt(i, buf.data(), &cch);
    }
    // The end of the list and a real error both stop here, and the names found so far are
    // returned.
    if (rc != ERROR_SUCCESS) break;
    // On success the count is the name's length without its terminator, so this trims the unused
    // rest.
    buf.resize(cch);
    out.push_back(std::move(buf));
  }
  return out;
}

}  // namespace

std::vector<std::u16string> RegKey::SubkeyNames() const {
  return EnumNames(key_, [this](DWORD i, LPWSTR name, LPDWORD cch) {
    return RegEnumKeyExW(key_, i, name, cch, nullptr, nullptr, nullptr, nullptr);
  });
}

std::vector<std::u16string> RegKey::ValueNames() const {
  return EnumNames(key_, [this](DWORD i, LPWSTR name, LPDWORD cch) {
    return RegEnumValueW(key_, i, name, cch, nullptr, nullptr, nullptr, nullptr);
  });
}

// Missing keys count as deleted, so an absent path succeeds. The second call removes the key
// itself if it is still there after the tree is gone.
LSTATUS DeleteKeyTree(const std::u16string& path) {
  LSTATUS rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return rc;
  rc = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

bool NameEquals(std::u16string_view a, std::u16string_view b) { return tarn_SameNoCase(a, b, TarnCaseRule::kSystem); }

std::u16string ToU16(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// A name of exactly maxChars passes: with a limit of 3, "abc" is tested at n 0 to 2, and a fourth
// character fails at 3.
bool IsValidObjectName(LPCWSTR name, size_t maxChars) {
  if (!name || !*name) return false;
  size_t n = 0;
  for (const WCHAR* p = name; *p; ++p, ++n) {
    // '\' would reach into other registry keys; ',' separates the fields of
    // the descriptions built from these names.
    if (*p == u'\\' || *p == u',' || *p < 0x20) return false;
    if (n >= maxChars) return false;
  }
  return true;
}

// The name goes into the path unchanged, so a backslash in it would reach a deeper key; it has to
// be checked beforehand.
std::u16string PrinterKeyPath(const std::u16string& printerName) {
  return std::u16string(kPrintersKey) + u"\\" + printerName;
}

std::u16string DriverKeyPath(const std::u16string& driverName) {
  return std::u16string(kDriversKey) + u"\\" + driverName;
}

// Stores the needed size before judging the buffer, so a query with a null buffer and size 0 fails
// with ERROR_INSUFFICIENT_BUFFER but learns the size. If nothing is needed, that same query
// succeeds, and the caller must not write to the null buffer.
bool CheckAnswerBuffer(LPBYTE buffer, DWORD cbBuf, size_t needed, LPDWORD pcbNeeded) {
  if (needed > std::numeric_limits<DWORD>::max()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  *pcbNeeded = static_cast<DWORD>(needed);
  if (!buffer && cbBuf != 0) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return false;
  }
  if (cbBuf < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  return true;
}

}  // namespace tarn::spool
