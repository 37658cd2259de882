// Process services: OS and locale answers, code pages, user name, units.
#include "tarncore/utils.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "tarncore/core_base.h"
#include "tarncore/data_model.h"
#include "tarncore/fid.h"
#include "tarnplat/hex_digit.h"
#include "tarncore/fid_number.h"
#include "tarndm/dm_core.h"
#include "tarndm/dma_internal.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/winprofile.h"

namespace {

// --- process caches (each guarded by the layout's OS-version or locale slot) ---
struct TriState {
  // Tells a stored answer of false apart from a question that was not asked yet.
  bool filled = false;
  bool value = false;
};
TriState g_xp, g_vista, g_win8;
int g_paperRegion = 0;             // 0 = not computed
std::uint8_t g_countryClass = 255;  // 255 = not computed
std::uint8_t g_countrySubClass = 255;

// The cache keeps the first answer whatever versions are passed later, so each TriState must stay
// tied to one major and minor pair. The slot lock is held during the query, so threads cannot fill
// the same cache at once.
bool CachedVersionAnswer(TriState& cache, DWORD major, DWORD minor) {
  tarncore::SlotLock lock(core_GetLayout().osVersionSlot);
  if (!cache.filled) {
    cache.value = utl_IsOsVersionAtLeast(major, minor) != FALSE;
    cache.filled = true;
  }
  return cache.value;
}

// The user locale's LOCALE_ICOUNTRY as a number; false when it cannot be read.
bool UserCountryCode(int* code) {
  WCHAR text[16] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 16) <= 0) return false;
  // Text that does not start with a digit is refused and leaves the caller's code unchanged. The
  // loop takes another digit while v is below 100000, so the result stays at or below 999999 and
  // cannot overflow.
  int v = 0;
  const WCHAR* p = text;
  if (*p < u'0' || *p > u'9') return false;
  while (*p >= u'0' && *p <= u'9' && v < 100000) v = v * 10 + (*p++ - u'0');
  *code = v;
  return true;
}

// The gaps matter: 55 and 593 lie between accepted codes but are left out, so they get the other
// paper region.
bool IsLetterRegion(int c) {
  return c == 1 || c == 2 || (c >= 50 && c <= 54) || (c >= 56 && c <= 59) || (c >= 500 && c <= 592) ||
         (c >= 594 && c <= 599);
}

// Classes run from 0 to 4. In the table below, subClass is 1 for codes 86 and 852 and 0 elsewhere.
struct CountryRow {
  std::int32_t code;
  std::uint8_t cls;
  std::uint8_t subClass;
};
constexpr CountryRow kCountries[] = {
    {1, 4, 0},   {2, 4, 0},
    {51, 3, 0},  {52, 3, 0},  {54, 3, 0},  {55, 3, 0},  {56, 3, 0},  {57, 3, 0},  {58, 3, 0},  {593, 3, 0},
    {60, 2, 0},  {62, 2, 0},  {63, 2, 0},  {65, 2, 0},  {66, 2, 0},  {82, 2, 0},  {84, 2, 0},  {86, 2, 1},
    {852, 2, 1}, {886, 2, 0},
    {81, 1, 0},
    {7, 0, 0},   {20, 0, 0},  {27, 0, 0},  {30, 0, 0},  {31, 0, 0},  {32, 0, 0},  {33, 0, 0},  {34, 0, 0},
    {36, 0, 0},  {39, 0, 0},  {40, 0, 0},  {41, 0, 0},  {43, 0, 0},  {44, 0, 0},  {45, 0, 0},  {46, 0, 0},
    {47, 0, 0},  {48, 0, 0},  {49, 0, 0},  {61, 0, 0},  {64, 0, 0},  {90, 0, 0},  {91, 0, 0},  {212, 0, 0},
    {351, 0, 0}, {353, 0, 0}, {358, 0, 0}, {359, 0, 0}, {420, 0, 0},
};
// Adding or removing a row must change this count too, which catches an accidental edit of the
// table.
static_assert(sizeof kCountries / sizeof kCountries[0] == 50);

// The rows are grouped by class and not sorted by code, so the search has to be linear. An
// unlisted code gives null, which both callers turn into 0.
const CountryRow* FindCountry(int code) {
  for (const CountryRow& row : kCountries)
    if (row.code == code) return &row;
  return nullptr;
}

// Differs from 255, so a failed read is stored as an answer and the locale is not queried again on
// later calls.
constexpr std::uint8_t kLocaleUnreadable = 254;

// 0x3000 is the ideographic space, which East Asian input methods produce.
bool IsBlank(WCHAR c) { return c == u' ' || c == 0x3000; }

}  // namespace

// --- operating system ------------------------------------------------------------

int utl_GetPlatformCode(std::uint16_t* out) {
  if (out == nullptr) return -1;
  OSVERSIONINFOW info{};
  // The call fails unless the structure states its own size first.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return -1;
  const DWORD major = info.dwMajorVersion, minor = info.dwMinorVersion;
  // The high byte tells the system family and the low byte the release step. On the NT side, major
  // 4 gives 0x201 and major 5 and later share 0x202.
  std::uint16_t code = 0;
  if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    if (major < 4) code = 0x100;
    else if (major == 4 && minor == 0) code = 0x101;
    else code = 0x102;
  } else if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    if (major < 4) code = 0x200;
    else if (major == 4) code = 0x201;
    else code = 0x202;
  }
  *out = code;
  return 1;
}

// Returns -1 when the platform cannot be read, 0 for the earlier releases and 1 for codes 0x102
// and 0x202. The output is written only together with 1, and a null out is accepted.
int utl_IsLaterOsRelease(std::uint32_t* out) {
  std::uint16_t code = 0;
  if (utl_GetPlatformCode(&code) != 1) return -1;
  if (code == 0x100 || code == 0x101 || code == 0x200 || code == 0x201) return 0;
  if (out != nullptr) *out = 512;
  return 1;
}

BOOL utl_IsOsVersionAtLeast(DWORD major, DWORD minor) {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  info.dwMajorVersion = major;
  info.dwMinorVersion = minor;
  DWORDLONG mask = 0;
  // Every field named in the VerifyVersionInfoW call needs its own condition here. The minor
  // version counts only when the major versions are equal, so 10.0 passes a test for 6.2.
  mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION, mask);
}

bool utl_IsWindowsXpOrLater() { return CachedVersionAnswer(g_xp, 5, 1); }
bool utl_IsWindowsVistaOrLater() { return CachedVersionAnswer(g_vista, 6, 0); }
bool utl_IsWindows8OrLater() { return CachedVersionAnswer(g_win8, 6, 2); }

// The query function is looked up at run time, so the program still starts where the library or
// the entry is absent. A failure at any step gives false.
bool utl_IsProtectedModeProcess() {
  if (!utl_IsWindowsVistaOrLater()) return false;
  HMODULE library = LoadLibraryExW(u"ieframe.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) return false;
  bool answer = false;
  using Query = HRESULT (*)(BOOL*);
  if (FARPROC entry = GetProcAddress(library, "IEIsProtectedModeProcess")) {
    BOOL result = FALSE;
    if (SUCCEEDED(reinterpret_cast<Query>(reinterpret_cast<void*>(entry))(&result))) answer = result != FALSE;
  }
  // The library can go only after the call, because entry points into its code.
  FreeLibrary(library);
  return answer;
}

// --- locale ------------------------------------------------------------------------

int utl_GetPaperRegion(int ask) {
  // An ask of 0 gets the fixed answer without taking the lock or filling the cache.
  if (ask == 0) return kPaperRegionOther;
  tarncore::SlotLock lock(core_GetLayout().localeSlot);
  // A locale that cannot be read is stored as the other region, so the failure is not retried.
  if (g_paperRegion == 0) {
    int code = 0;
    g_paperRegion = UserCountryCode(&code) && IsLetterRegion(code) ? kPaperRegionLetter : kPaperRegionOther;
  }
  return g_paperRegion;
}

// The value set here replaces the one derived from the locale and holds until it is set again or
// the caches are reset. Other numbers are refused; a 0 would mark the cache as empty.
bool utl_SetPaperRegion(int region) {
  if (region != kPaperRegionLetter && region != kPaperRegionOther) return false;
  tarncore::SlotLock lock(core_GetLayout().localeSlot);
  g_paperRegion = region;
  return true;
}

std::uint8_t utl_GetCountryClass(bool remap) {
  tarncore::SlotLock lock(core_GetLayout().localeSlot);
  if (g_countryClass == 255) {
    int code = 0;
    if (!UserCountryCode(&code)) {
      g_countryClass = kLocaleUnreadable;
    } else {
      const CountryRow* row = FindCountry(code);
      std::uint8_t cls = row != nullptr ? row->cls : 0;
      // Remapping folds class 2 into 1 and class 3 into 0: code 82 becomes 1 and code 55 becomes
      // 0, while 0, 1 and 4 stay as they are.
      if (remap && cls == 2) cls = 1;
      else if (remap && cls == 3) cls = 0;
      g_countryClass = cls;
    }
  }
  return g_countryClass;
}

// Has its own cache but shares the locale slot with the class and the paper region. Callers must
// expect 254 for an unreadable locale besides the values from the table.
std::uint8_t utl_GetCountrySubClass() {
  tarncore::SlotLock lock(core_GetLayout().localeSlot);
  if (g_countrySubClass == 255) {
    int code = 0;
    if (!UserCountryCode(&code)) {
      g_countrySubClass = kLocaleUnreadable;
    } else {
      const CountryRow* row = FindCountry(code);
      g_countrySubClass = row != nullptr ? row->subClass : 0;
    }
  }
  return g_countrySubClass;
}

// --- code pages ---------------------------------------------------------------------

UINT utl_ResolveCodePage(UINT codePage) { return tarn_ResolveCodePage(codePage); }

bool utl_IsLeadByte(UINT codePage, std::uint8_t b) {
  // CP_ACP is a placeholder and matches no case below, so it is replaced with the actual page
  // number first.
  if (codePage == CP_ACP) codePage = GetACP();
  switch (codePage) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936: case 949: case 950: return b >= 0x81 && b <= 0xFE;
    // Pages not listed, UTF-8 among them, are treated as having no lead bytes, so
    // utl_MultiByteCharCount counts their bytes one by one.
    default: return false;
  }
}

namespace {

// A new GlobalAlloc copy of the text with its terminator and one spare unit.
template <class C>
C* GlobalCopy(const std::basic_string<C>& text) {
  // GPTR fills the block with zeros, so copying the text alone leaves it terminated. Three
  // characters take five units, of which the last two stay zero. The block must be released with
  // GlobalFree.
  auto* buffer = static_cast<C*>(GlobalAlloc(GPTR, (text.size() + 2) * sizeof(C)));
  if (buffer != nullptr) std::memcpy(buffer, text.data(), text.size() * sizeof(C));
  return buffer;
}

}  // namespace

// On success the caller owns *out, and *length leaves out the terminator, unlike the count of
// utl_MultiByteToWideAlloc. Once the arguments are accepted, a failure leaves *out null and
// *length unchanged.
int utl_WideToMultiByteAlloc(LPCWSTR text, char** out, int* length, UINT codePage, bool strict) {
  if (text == nullptr || out == nullptr || length == nullptr) return 0;
  *out = nullptr;
  std::string bytes;
  if (!tarn_ToCodePage(utl_ResolveCodePage(codePage), text, &bytes, strict)) return 0;
  char* buffer = GlobalCopy(bytes);
  if (buffer == nullptr) return 0;
  *out = buffer;
  *length = static_cast<int>(bytes.size());
  return 1;
}

// *count includes the terminator, so "abc" gives 4. The caller frees *out with GlobalFree.
int utl_MultiByteToWideAlloc(const char* text, WCHAR** out, int* count, UINT codePage) {
  if (text == nullptr || out == nullptr || count == nullptr) return 0;
  *out = nullptr;
  std::u16string wide;
  if (!tarn_FromCodePage(utl_ResolveCodePage(codePage), text, &wide)) return 0;
  WCHAR* buffer = GlobalCopy(wide);
  if (buffer == nullptr) return 0;
  *out = buffer;
  *count = static_cast<int>(wide.size()) + 1;
  return 1;
}

// Returns the number of characters in the whole text, even when fewer fit into out. The terminator
// follows up to capacity converted units, so out needs room for capacity + 1.
int utl_MultiByteCharCount(UINT codePage, WCHAR* out, const char* text, int capacity) {
  if (text == nullptr) return 0;
  const UINT cp = codePage == 0 ? GetACP() : codePage;
  int count = 0;
  // Stopping at a character boundary keeps the conversion from splitting a double-byte character.
  // For the bytes 82 A0 41 in page 932 and a capacity of 1, this ends at 2 while the returned
  // count is 2.
  std::size_t prefixBytes = 0;  // bytes of the first `capacity` characters
  std::size_t i = 0;
  while (text[i] != 0) {
    std::size_t step = 1;
    if (utl_IsLeadByte(cp, static_cast<std::uint8_t>(text[i]))) {
      // A step of two would jump over the terminator here and run on past the text.
      if (text[i + 1] == 0) {  // a lone lead byte ends the text
        ++count;
        if (count <= capacity) prefixBytes = i + 1;
        break;
      }
      step = 2;
    }
    i += step;
    ++count;
    if (count <= capacity) prefixBytes = i;
  }
  if (capacity > 0 && out != nullptr) {
    int written = 0;
    // The byte count is passed explicitly, so the API adds no terminator and the line after the
    // conversion must write it.
    if (prefixBytes > 0)
      written = MultiByteToWideChar(cp, 0, text, static_cast<int>(prefixBytes), out, capacity);
    if (written < 0) written = 0;
    out[written] = 0;
  }
  return count;
}

namespace {

// Bytes of one character (a UTF-16 unit, or a surrogate pair) in the code page.
int CharBytes(UINT cp, LPCWSTR p, int units) {
  char tmp[8];
  const int n = WideCharToMultiByte(cp, 0, p, units, tmp, sizeof tmp, nullptr, nullptr);
  // A character that cannot be converted counts as one byte, matching the '?' that WideToBytesBuf
  // writes for it. The two must agree, or the measured size would be wrong.
  return n > 0 ? n : 1;
}

// p[1] is read only after a high surrogate, so the test cannot go past the terminator. An unpaired
// surrogate counts as one unit.
int UnitsOfChar(LPCWSTR p) {
  return (p[0] >= 0xD800 && p[0] <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) ? 2 : 1;
}

// Returns the bytes needed for the full text with its terminator, so a result above a non-zero
// size means the text was cut. A size of 0 only measures, and bad arguments give 0.
int WideToBytesBuf(UINT cp, LPCWSTR text, char* buffer, int size) {
  if (text == nullptr || size < 0 || (size > 0 && buffer == nullptr)) return 0;
  int total = 0;
  for (LPCWSTR p = text; *p != 0; p += UnitsOfChar(p)) total += CharBytes(cp, p, UnitsOfChar(p));
  if (size == 0) return total + 1;
  // Convert whole characters while they fit before the terminator.
  int used = 0;
  for (LPCWSTR p = text; *p != 0; p += UnitsOfChar(p)) {
    char tmp[8];
    const int units = UnitsOfChar(p);
    int n = WideCharToMultiByte(cp, 0, p, units, tmp, sizeof tmp, nullptr, nullptr);
    if (n <= 0) {
      tmp[0] = '?';
      n = 1;
    }
    // One byte stays reserved for the terminator. In UTF-8 with a size of 3, "aé" stores only "a",
    // because 1 + 2 exceeds 2.
    if (used + n > size - 1) break;
    for (int k = 0; k < n; ++k) buffer[used + k] = tmp[k];
    used += n;
  }
  buffer[used] = 0;
  return total + 1;
}

}  // namespace

int utl_WideToMultiByteBuf(UINT codePage, LPCWSTR text, char* buffer, int size) {
  return WideToBytesBuf(utl_ResolveCodePage(codePage), text, buffer, size);
}

// Measures first and then converts, so both calls must get the same page and text. Null text
// measures as 0 and gives null, while an empty text measures as 1 and gives an allocated empty
// string.
char* utl_WideToMultiByteNew(UINT codePage, LPCWSTR text) {
  const int size = utl_WideToMultiByteBuf(codePage, text, nullptr, 0);
  if (size <= 0) return nullptr;
  auto* buffer = static_cast<char*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(size) + 1));
  if (buffer == nullptr) return nullptr;
  utl_WideToMultiByteBuf(codePage, text, buffer, size + 1);
  return buffer;
}

WCHAR* utl_MultiByteToWideNew(UINT codePage, const char* text, int* count) {
  WCHAR* out = nullptr;
  int n = 0;
  if (!utl_MultiByteToWideAlloc(text, &out, &n, codePage)) return nullptr;
  if (count != nullptr) *count = n;
  return out;
}

int utl_WideToUtf8Buf(LPCWSTR text, char* buffer, int size) { return WideToBytesBuf(CP_UTF8, text, buffer, size); }

// The size reported includes the terminator and is written only on success. The caller releases
// the block with GlobalFree.
char* utl_WideToUtf8New(LPCWSTR text, int* size) {
  const int n = utl_WideToUtf8Buf(text, nullptr, 0);
  if (n <= 0) return nullptr;
  auto* buffer = static_cast<char*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(n)));
  if (buffer == nullptr) return nullptr;
  utl_WideToUtf8Buf(text, buffer, n);
  if (size != nullptr) *size = n;
  return buffer;
}

// Goes through UTF-16, since there is no direct conversion between the two code pages. The
// intermediate block is freed whether or not the second step succeeds.
char* utl_AnsiToUtf8New(const char* text, int* size) {
  WCHAR* wide = nullptr;
  int count = 0;
  if (!utl_MultiByteToWideAlloc(text, &wide, &count, CP_ACP)) return nullptr;
  char* out = utl_WideToUtf8New(wide, size);
  GlobalFree(wide);
  return out;
}

// --- user name ----------------------------------------------------------------------

WCHAR* utl_GetUserName(WCHAR* buffer, DWORD* capacity) {
  // The result may point into the buffer, past leading blanks, so it must not be freed or used
  // after the buffer is gone. Null can also mean that the buffer holds the "UnknownUser" fallback.
  if (buffer == nullptr || capacity == nullptr || *capacity == 0) return nullptr;
  const DWORD cap = *capacity;
  // GetUserNameW overwrites its size argument, so a copy is passed and the caller's *capacity
  // stays as it was.
  DWORD n = cap;
  bool have = GetUserNameW(buffer, &n) != FALSE;
  // Code running under the system account would get that account's name, so the default logon name
  // from the registry is tried instead.
  if (!have || lstrcmpiW(buffer, u"System") == 0) {
    have = false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\", 0,
                      KEY_READ, &key) == ERROR_SUCCESS) {
      DWORD type = 0;
      DWORD bytes = 0;
      // The first query fetches only type and size. A value that is not a string, or that would
      // not fit with a terminator, is skipped and leads to the fallback name.
      if (RegQueryValueExW(key, u"DefaultUserName", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
          (type == REG_SZ || type == REG_EXPAND_SZ) && bytes <= (cap - 1) * sizeof(WCHAR)) {
        // Registry strings may be stored without a terminator; the extra zero unit guarantees one.
        std::u16string value(bytes / sizeof(WCHAR) + 1, u'\0');
        DWORD got = bytes;
        if (RegQueryValueExW(key, u"DefaultUserName", nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                             &got) == ERROR_SUCCESS) {
          lstrcpynW(buffer, value.c_str(), static_cast<int>(cap));
          have = true;
        }
      }
      RegCloseKey(key);
    }
  }
  WCHAR* first = buffer;
  // Without a name the buffer contents cannot be relied on, so they are not scanned.
  if (have)
    while (IsBlank(*first)) ++first;
  if (!have || *first == 0) {
    lstrcpynW(buffer, u"UnknownUser", static_cast<int>(cap));
    return nullptr;
  }
  return first;
}

// --- units and numbers ----------------------------------------------------------------

std::int32_t utl_MmTenthsToInchHundredths(std::int32_t v) {
  // Rounding works on the magnitude, so negative values mirror positive ones, and 64 bits leave
  // room for the factor 1000. For 2100 the division gives 8267, and adding 5 and dividing by 10
  // gives 827.
  const std::int64_t a = v < 0 ? -static_cast<std::int64_t>(v) : v;
  const std::int64_t r = (a * 1000 / 254 + 5) / 10;
  return static_cast<std::int32_t>(v < 0 ? -r : r);
}

std::int32_t utl_InchHundredthsToMmTenths(std::int32_t v) {
  // The same rounding in the other direction: 850 becomes 21590, then 2159.
  const std::int64_t a = v < 0 ? -static_cast<std::int64_t>(v) : v;
  const std::int64_t r = (a * 254 / 10 + 5) / 10;
  return static_cast<std::int32_t>(v < 0 ? -r : r);
}

// 1234 splits into 12 and 34, or into 12 and 3 with tenthsOnly. The tenths are cut, not rounded.
// Low carries no leading zero, so 1205 gives 12 and 5.
int utl_SplitDecimal(bool tenthsOnly, std::uint16_t v, int* high, int* low) {
  if (high == nullptr || low == nullptr) return 0;
  *high = v / 100;
  *low = tenthsOnly ? (v % 100) / 10 : v % 100;
  return 1;
}

// Each started group of three bytes takes four characters, plus one for the terminator: 0 gives 1,
// 3 gives 5 and 4 gives 9. The sum is done in 64 bits so that a result too large for the return
// type can be detected and answered with -10.
std::int32_t utl_Base64EncodedSize(std::int32_t n) {
  if (n < 0) return -10;
  const std::int64_t size = (static_cast<std::int64_t>(n) + 2) / 3 * 4 + 1;
  return size > INT32_MAX ? -10 : static_cast<std::int32_t>(size);
}

// The whole text must be digits, so signs, blanks and an empty string or bare "0x" are refused and
// leave *out unchanged. A leading 0 alone does not mean octal: "010" gives 10. Values beyond 32
// bits wrap, so "4294967296" gives 0.
int utl_ParseNumber(LPCWSTR text, std::uint32_t* out) {
  if (text == nullptr || out == nullptr) return 0;
  std::uint32_t v = 0;
  if (text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    const WCHAR* p = text + 2;
    if (*p == 0) return 0;
    for (; *p != 0; ++p) {
      const int d = tarnplat::HexDigitValue(*p);
      if (d < 0) return 0;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
  } else {
    if (*text == 0) return 0;
    for (const WCHAR* p = text; *p != 0; ++p) {
      if (*p < u'0' || *p > u'9') return 0;
      v = v * 10 + static_cast<std::uint32_t>(*p - u'0');
    }
  }
  *out = v;
  return 1;
}

int utl_LimitResolutionForPaperLength(void* devmode) {
  // Reads one value as a number and keeps its stored type, which the later writes must pass back.
  auto read = [&](std::uint16_t id, std::uint16_t* type, std::int32_t* value) {
    tarncore::FidValueHolder h;
    std::int32_t size = 0;
    std::int64_t number = 0;
    if (fid_GetValue(id, devmode, nullptr, type, &size, &h) != tarndm::kDmaOk || !fid_ValueToNumber(*type, &h, &number))
      return false;
    *value = static_cast<std::int32_t>(number);
    return true;
  };
  std::uint16_t typeLength = 0, typeWidth = 0, typeQuality = 0;
  std::int32_t length = 0, width = 0, quality = 0;
  if (!read(0x0009, &typeLength, &length) || !read(0x000A, &typeWidth, &width)) return 0;
  const std::int32_t longest = length > width ? length : width;
  if (longest <= 0) return 0;
  // The longer the paper, the lower the limit: 10000 gives 711 and 20000 gives 355. A length above
  // 7112000 would give 0 and ends the function.
  const std::int32_t limit = 7112000 / longest;
  if (limit == 0) return 0;
  if (!read(0x0014, &typeQuality, &quality)) return 0;
  // A value within the limit counts as success and nothing is written.
  if (quality <= limit) return 1;
  std::int32_t capped;
  // The comparisons are strict, so a limit of 711 allows 600 but a limit of exactly 600 allows
  // 300. At 200 or below no step is left, and the devmode stays unchanged.
  if (limit > 600) capped = 600;
  else if (limit > 300) capped = 300;
  else if (limit > 200) capped = 200;
  else return 0;
  std::uint16_t typeY = 0;
  std::int32_t y = 0;
  // Only the type is needed from this read. It comes before the first write, so a devmode without
  // this value is left untouched.
  if (!read(0x0015, &typeY, &y)) return 0;
  tarncore::FidValueHolder v;
  std::memcpy(v.bytes, &capped, 4);
  if (fid_SetValue(0x0014, devmode, nullptr, typeQuality, fid_ValueSize(nullptr, typeQuality, 0), v.bytes) !=
      tarndm::kDmaOk)
    return 0;
  if (fid_SetValue(0x0015, devmode, nullptr, typeY, fid_ValueSize(nullptr, typeY, 0), v.bytes) != tarndm::kDmaOk)
    return 0;
  return 1;
}

// --- strings and memory -----------------------------------------------------------------

void utl_AppendString(WCHAR* buffer, std::size_t capacity, LPCWSTR text) {
  if (buffer == nullptr || capacity == 0) return;
  // Searching only capacity - 1 units leaves room for the terminator even if the buffer has none.
  // With a capacity of 6, adding "xyz" to "abc" gives "abcxy".
  std::size_t used = utl_WideLengthBounded(buffer, capacity - 1);
  if (text != nullptr)
    for (std::size_t i = 0; text[i] != 0 && used + 1 < capacity; ++i) buffer[used++] = text[i];
  buffer[used] = 0;
}

// Returns n when no terminator lies within the first n units, and nothing beyond them is read.
// Null gives 0.
std::size_t utl_WideLengthBounded(LPCWSTR text, std::size_t n) {
  if (text == nullptr) return 0;
  std::size_t i = 0;
  while (i < n && text[i] != 0) ++i;
  return i;
}

std::size_t utl_AnsiLengthBounded(const char* text, std::size_t n) {
  if (text == nullptr) return 0;
  std::size_t i = 0;
  while (i < n && text[i] != 0) ++i;
  return i;
}

// All n units must be readable, as the copy does not stop at a zero. The result comes from malloc
// and needs free, unlike the GlobalAlloc blocks of the converters.
WCHAR* utl_DupWideChars(const WCHAR* text, std::size_t n) {
  if (text == nullptr) return nullptr;
  auto* out = static_cast<WCHAR*>(std::malloc((n + 1) * sizeof(WCHAR)));
  if (out == nullptr) return nullptr;
  if (n != 0) std::memcpy(out, text, n * sizeof(WCHAR));
  out[n] = 0;
  return out;
}

WCHAR* utl_DupWide(LPCWSTR text) { return utl_DupWideChars(text, utl_WideLength(text)); }

// Compares code units with case respected. Two null pointers do not count as the same text.
bool utl_SameText(LPCWSTR a, LPCWSTR b) {
  return a != nullptr && b != nullptr && CompareStringOrdinal(a, -1, b, -1, FALSE) == CSTR_EQUAL;
}

// Looks at no more than n units of each text, so "abcdef" and "abcxyz" match for n = 3.
bool utl_SameTextBounded(LPCWSTR a, LPCWSTR b, std::size_t n, bool ignoreCase) {
  if (a == nullptr || b == nullptr) return false;
  const std::size_t la = utl_WideLengthBounded(a, n), lb = utl_WideLengthBounded(b, n);
  if (la != lb) return false;
  if (la == 0) return true;
  if (la > 0x7FFFFFFF) return false;
  const int units = static_cast<int>(la);
  return CompareStringOrdinal(a, units, b, units, ignoreCase ? TRUE : FALSE) == CSTR_EQUAL;
}

// The list is a run of terminated strings closed by an empty one, so an empty text is not found.
// Case is ignored.
bool utl_ListHasText(const WCHAR* list, LPCWSTR text) {
  if (list == nullptr || text == nullptr) return false;
  for (const WCHAR* p = list; *p != 0; p += utl_WideLength(p) + 1)
    if (lstrcmpiW(p, text) == 0) return true;
  return false;
}

// The heap may round a block up, so the answer can exceed the size that was requested.
SIZE_T utl_GlobalBufferSize(const void* p) {
  if (p == nullptr) return 0;
  HGLOBAL h = GlobalHandle(p);
  return h == nullptr ? 0 : GlobalSize(h);
}

void utl_GlobalFreeIfSet(void* p) {
  if (p != nullptr) GlobalFree(p);
}

bool utl_IsFileOlderThan(LPCWSTR path, DWORD seconds) {
  if (path == nullptr) return false;
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(path, &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  FILETIME nowTime{};
  GetSystemTimeAsFileTime(&nowTime);
  auto ticks = [](const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  const std::uint64_t now = ticks(nowTime), written = ticks(data.ftLastWriteTime);
  // A write time in the future counts as not older; without this test the unsigned subtraction
  // below would wrap to a huge age.
  if (written >= now) return false;
  // File times count units of 100 ns, ten million to a second, so 60 seconds are 600000000. An age
  // of exactly the given seconds already counts as older.
  return now - written >= static_cast<std::uint64_t>(seconds) * 10000000ull;
}

// --- public numbers ----------------------------------------------------------------------

namespace {
// The driver's map leaves out the write-only aliases of outside tools.
bool IsWriteOnlyRange(const tarndm::DmaIdRange& r) { return r.first >= 0x9001 && r.last <= 0x900A; }
}  // namespace

int fid_PublicToInternalId(std::uint16_t number, std::uint16_t* id, std::uint16_t version) {
  if (id == nullptr) return 0;
  // For this version these numbers stand for themselves, so the map is not consulted.
  if (version == kDevmodeVersion5002 && ((number >= 0x1C0 && number <= 0x1C2) || (number >= 0x501 && number <= 0x532))) {
    *id = number;
    return 1;
  }
  for (const tarndm::DmaIdRange* r = dmr_IdMapRanges(); r->pairs != nullptr; ++r) {
    if (IsWriteOnlyRange(*r)) continue;
    if (number < r->first || number > r->last) continue;
    for (const tarndm::DmaIdPair* p = r->pairs; p->dmaId != 0; ++p) {
      if (p->dmaId == number) {
        *id = p->fid;
        return 1;
      }
    }
    // The first range that covers the number decides; later ranges are not tried.
    return 0;
  }
  return 0;
}

// Searches every pair, because the ranges are ordered by public number and not by id. If several
// numbers share an id, the first one in the map wins.
int fid_InternalToPublicId(std::uint16_t id, std::uint16_t* number) {
  if (number == nullptr) return 0;
  for (const tarndm::DmaIdRange* r = dmr_IdMapRanges(); r->pairs != nullptr; ++r) {
    if (IsWriteOnlyRange(*r)) continue;
    for (const tarndm::DmaIdPair* p = r->pairs; p->dmaId != 0; ++p) {
      if (p->fid == id) {
        *number = p->dmaId;
        return 1;
      }
    }
  }
  return 0;
}

// --- pixels ----------------------------------------------------------------------------------

void adj_RgbToGray(const std::uint8_t* source, std::uint8_t* target, std::uint32_t width, std::uint32_t rows) {
  if (source == nullptr || target == nullptr) return;
  // Widening before the multiplication keeps large images from wrapping at 32 bits. Both buffers
  // are tightly packed, with three bytes per source pixel, one per target pixel and no padding
  // between rows.
  const std::size_t pixels = static_cast<std::size_t>(width) * rows;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = source + i * 3;
    // The weights 85, 86 and 85 add up to 256, so equal components would give the same value
    // through the formula. The outer two weigh the same, so RGB and BGR order give equal results:
    // 255, 0, 0 becomes 84.
    if (p[0] == p[1] && p[1] == p[2])
      target[i] = p[0];
    else
      target[i] = static_cast<std::uint8_t>(((p[0] + p[2]) * 85 + p[1] * 86) >> 8);
  }
}

namespace tarncore::testing {
// Takes no slot lock, so no other thread may be using the cached answers meanwhile. A region set
// through utl_SetPaperRegion is dropped as well.
void ResetProcessCaches() {
  g_xp = g_vista = g_win8 = TriState{};
  g_paperRegion = 0;
  g_countryClass = 255;
  g_countrySubClass = 255;
}
}  // namespace tarncore::testing

// --- initialisation files ---------------------------------------------------------------

bool utl_ReadProfileList(LPCWSTR path, LPCWSTR section, std::u16string* list) {
  // A null section asks for the section names instead of one section's lines. An empty result
  // still counts as success if no error was reported.
  if (list == nullptr) return false;
  list->clear();
  if (path == nullptr) return false;
  // A cut list answers nSize - 2, so the buffer grows until the answer is
  // shorter; no list is longer than the largest file the functions read.
  constexpr DWORD kLargest = TARN_PROFILE_MAX_BYTES + 2;
  try {
    for (DWORD size = 1024;; size = size < kLargest / 2 ? size * 2 : kLargest) {
      list->assign(size, u'\0');
      const DWORD n = section != nullptr ? GetPrivateProfileSectionW(section, list->data(), size, path)
                                         : GetPrivateProfileSectionNamesW(list->data(), size, path);
      // Read at once, since later calls such as a resize could change the last error.
      const DWORD error = GetLastError();
      if (n + 2 == size && size < kLargest) continue;
      // n includes the terminator of each entry but not the closing one; the string's own
      // terminator then ends the list for callers that walk it.
      list->resize(n);
      if (error == ERROR_SUCCESS || error == ERROR_MORE_DATA) return true;
      list->clear();
      return false;
    }
  } catch (const std::bad_alloc&) {
    list->clear();
    return false;
  }
}

bool utl_ReadProfileValues(LPCWSTR path, LPCWSTR section, LPCWSTR key, std::vector<std::u16string>* values) {
  if (values == nullptr) return false;
  values->clear();
  // A null section must stop here, because utl_ReadProfileList would return section names for it.
  if (section == nullptr || key == nullptr) return false;
  std::u16string lines;
  if (!utl_ReadProfileList(path, section, &lines)) return false;
  const int keyLength = lstrlenW(key);
  try {
    // Collects the values of every line with this key, in file order. If the section can be read
    // but lacks the key, the result is true with an empty vector.
    for (const WCHAR* line = lines.c_str(); *line != 0; line += utl_WideLength(line) + 1) {
      const std::u16string_view text(line);
      // The split is at the first '=', so a value may contain more of them. Lines without one are
      // skipped.
      const std::size_t eq = text.find(u'=');
      if (eq == std::u16string_view::npos ||
          CompareStringOrdinal(line, static_cast<int>(eq), key, keyLength, TRUE) != CSTR_EQUAL)
        continue;
      std::u16string_view value = text.substr(eq + 1);
      // Strips one pair of matching quotes. The size test keeps a value that is a single quote
      // character from being matched with itself.
      if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      values->emplace_back(value);
    }
  } catch (const std::bad_alloc&) {
    values->clear();
    return false;
  }
  return true;
}
