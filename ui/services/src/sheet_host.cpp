// Where a property sheet was opened from: the title of its host window
// against the printing-preferences captions.

#include "tarnui/sheet_host.h"

#include <string>

#include "tarncore/core_base.h"
#include "tarncore/typed_format.h"
#include "tarncore/utils.h"
#include "tarnplat/hex_digit.h"
#include "tarnplat/resource.h"
#include "tarnplat/shellfolder.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/winuser.h"

namespace tarnui {

// The captions of the printing-preferences window in the languages of the
// system, searched in this order.
const WCHAR* const kPreferencesCaptions[kPreferencesCaptionCount] = {
    u"\u5370\u5237\u8A2D\u5B9A",  // 印刷設定
    u"Printing Preferences",  // Printing Preferences
    u"\u6253\u5370\u9996\u9009\u9879",  // 打印首选项
    u"\u5217\u5370\u559C\u597D\u8A2D\u5B9A",  // 列印喜好設定
    u"\uC778\uC1C4 \uAE30\uBCF8 \uC124\uC815",  // 인쇄 기본 설정
    u"Voorkeursinstellingen",  // Voorkeursinstellingen
    u"Options d'impression",  // Options d'impression
    u"Druckeinstellungen",  // Druckeinstellungen
    u"Preferenze stampa",  // Preferenze stampa
    u"Prefer\u00EAncias de impress\u00E3o",  // Preferências de impressão
    u"Preferencias de impresi\u00F3n",  // Preferencias de impresión
    u"utskriftsinst\u00E4llningar",  // utskriftsinställningar
    u"Utskriftsinnstillinger",  // Utskriftsinnstillinger
    u"Udskriftsindstillinger",  // Udskriftsindstillinger
    u"Tulostusm\u00E4\u00E4ritykset",  // Tulostusmääritykset
    u"\u041D\u0430\u0441\u0442\u0440\u043E\u0439\u043A\u0430 \u043F\u0435\u0447\u0430\u0442\u0438",  // Настройка печати
    u"Preferencje drukowania",  // Preferencje drukowania
    u"nyomtat\u00E1si be\u00E1ll\u00EDt\u00E1sai",  // nyomtatási beállításai
    u"Preferin\u0163e imprimare",  // Preferinţe imprimare
    u"P\u0159edvolby tisku",  // Předvolby tisku
    u"\u03A0\u03C1\u03BF\u03C4\u03B9\u03BC\u03AE\u03C3\u03B5\u03B9\u03C2 \u03B5\u03BA\u03C4\u03CD\u03C0\u03C9\u03C3\u03B7\u03C2",  // Προτιμήσεις εκτύπωσης
    u"Yazd\u0131rma Tercihleri",  // Yazdırma Tercihleri
    u"\u062A\u0641\u0636\u064A\u0644\u0627\u062A \u0627\u0644\u0637\u0628\u0627\u0639\u0629",  // تفضيلات الطباعة
    u"\u05D4\u05E2\u05D3\u05E4\u05D5\u05EA \u05D4\u05D3\u05E4\u05E1\u05D4",  // העדפות הדפסה
    u"Nyomtat\u00E1si be\u00E1ll\u00EDt\u00E1sok",  // Nyomtatási beállítások
    u"\u200F\u200F\u0627\u0646\u062E\u0641\u0627\u0636 \u0645\u0633\u062D\u0648\u0642 \u0627\u0644\u062D\u0628\u0631",  // انخفاض مسحوق الحبر
    u"Pr\u00E9f\u00E9rences de l'impression",  // Préférences de l'impression
    u"Utskriftsinst\u00E4llningar f\u00F6r",  // Utskriftsinställningar för
    u"utskriftsinnstillinger",  // utskriftsinnstillinger
    u"\u041D\u0430\u0441\u0442\u0440\u043E\u0439\u043A\u0438 \u0434\u0440\u0443\u043A\u0443",  // Настройки друку
};

}  // namespace tarnui

namespace {

std::size_t Length(LPCWSTR text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// The first occurrence of `pattern` (non-empty) in `text`.
LPCWSTR Find(LPCWSTR text, LPCWSTR pattern) {
  const std::size_t n = Length(pattern);
  for (; *text; ++text) {
    std::size_t i = 0;
    while (i < n && text[i] == pattern[i]) ++i;
    if (i == n) return text;
  }
  return nullptr;
}

// Whether the module behind `instance` is the shell's (its file name
// without extension, exact case).
bool IsShellModule(HINSTANCE instance) {
  WCHAR path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameW(instance, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  std::size_t start = 0, end = n;
  for (std::size_t i = 0; i < n; ++i)
    if (path[i] == u'\\' || path[i] == u'/') start = i + 1;
  for (std::size_t i = n; i > start; --i)
    if (path[i - 1] == u'.') {
      end = i - 1;
      break;
    }
  const WCHAR* want = tarnui::kShellModuleName;
  std::size_t i = 0;
  for (; start + i < end && want[i]; ++i)
    if (path[start + i] != want[i]) return false;
  return start + i == end && want[i] == 0;
}

// Reads the user's interface-language value (a hexadecimal number); false
// when there is none.
bool ReadUiLanguage(DWORD* language) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, tarnui::kDesktopKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  WCHAR text[tarnui::kHostTitleChars + 1] = {};
  DWORD type = 0;
  DWORD bytes = tarnui::kHostTitleChars * sizeof(WCHAR);
  const LONG status = RegQueryValueExW(key, tarnui::kMultiUiLanguageValue, nullptr, &type,
                                       reinterpret_cast<BYTE*>(text), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  text[tarnui::kHostTitleChars] = 0;
  DWORD value = 0;
  const WCHAR* p = text;
  for (; *p; ++p) {
    const int digit = tarnplat::HexDigitValue(*p);
    if (digit < 0) break;
    value = value * 16 + static_cast<DWORD>(digit);
  }
  *language = value;
  return true;
}

}  // namespace

int ui_TitleContains(LPCWSTR title, LPCWSTR pattern, LPCWSTR printerName) {
  if (!title || !pattern || !*pattern) return 0;
  LPCWSTR first = Find(title, pattern);
  if (!first) return 0;
  // A printer named after the caption puts it into every title of its
  // windows once; only a second occurrence is the caption itself.
  if (printerName && Find(printerName, pattern)) return Find(first + Length(pattern), pattern) ? 1 : 0;
  return 1;
}

int ui_LoadPrintUiCaption(WCHAR* out, std::size_t size) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  std::u16string path;
  WCHAR folder[MAX_PATH + 1] = {};
  DWORD language = 0;
  if (ReadUiLanguage(&language)) {
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, folder))) return 0;
    path = tarncore::Format(u"%s\\MUI\\Fallback\\%04x\\", static_cast<const char16_t*>(folder), language) +
           tarncore::Format(u"%s.mui", tarnui::kPrintUiModule);
  } else {
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 0;
    path = std::u16string(folder) + u"\\" + tarnui::kPrintUiModule;
  }
  // Only a string is wanted: the module is mapped as data, never run.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 0;
  WCHAR caption[tarnui::kHostTitleChars + 1] = {};
  const int n = LoadStringW(module, tarnui::kIdsPrintUiCaption, caption, tarnui::kHostTitleChars + 1);
  FreeLibrary(module);
  if (n <= 0) return 0;
  lstrcpynW(out, caption, static_cast<int>(size < 0x7FFFFFFF ? size : 0x7FFFFFFF));
  return 1;
}

int ui_ClassifySheetHost(HWND window, LPCWSTR printerName, WORD sheetFlags) {
  // The title that counts is the one of the window just below the
  // top-level window: the preferences window the sheet was opened in.
  WCHAR title[tarnui::kHostTitleChars] = {};
  HWND top = window;
  for (HWND w = window; w && IsWindow(w);) {
    HWND parent = GetParent(w);
    if (!parent) {
      top = w;
      break;
    }
    GetWindowTextW(w, title, tarnui::kHostTitleChars);
    w = parent;
  }
  if (utl_IsOsVersionAtLeast(5, 1)) {
    if (!(sheetFlags & tarnui::kSheetFlagTestHostTitle)) return tarnui::kHostApplication;
  } else if (!top || !IsWindow(top) ||
             !IsShellModule(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(top, GWLP_HINSTANCE)))) {
    return tarnui::kHostApplication;
  }
  WCHAR pattern[tarnui::kHostTitleChars] = {};
  HMODULE resources = utl_GetResourceModule();
  if (resources && LoadStringW(resources, tarnui::kIdsPrintingDefaultsCaption, pattern, tarnui::kHostTitleChars) > 0 &&
      ui_TitleContains(title, pattern, printerName))
    return tarnui::kHostDefaultsCaption;
  for (const WCHAR* caption : tarnui::kPreferencesCaptions)
    if (ui_TitleContains(title, caption, printerName)) return tarnui::kHostBuiltinCaption;
  if (ui_LoadPrintUiCaption(pattern, tarnui::kHostTitleChars) && ui_TitleContains(title, pattern, printerName))
    return tarnui::kHostPrintUiCaption;
  return tarnui::kHostUnknown;
}
