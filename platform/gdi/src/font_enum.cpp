// Fonts as the screen side of GDI offers them: the enumeration of the
// installed-font table, and the engine's resource and text services for
// drivers' font code.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tarnplat/resource.h"
#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"

namespace {

bool SameName(const WCHAR* a, const WCHAR* b) { return tarn_SameNoCase(a, b, TarnCaseRule::kAscii); }

bool StyleHas(const WCHAR* style, std::u16string_view word) {
  std::u16string s;
  for (const WCHAR* p = style; *p != 0; ++p) s.push_back(tarn_AsciiToLowerW(*p));
  std::u16string w;
  for (WCHAR c : word) w.push_back(tarn_AsciiToLowerW(c));
  return s.find(w) != std::u16string::npos;
}

void CopyName(WCHAR* to, std::size_t capacity, const WCHAR* from) {
  std::size_t n = 0;
  while (n + 1 < capacity && from[n] != 0) {
    to[n] = from[n];
    ++n;
  }
  to[n] = 0;
}

// The logical font and metrics GDI reports for an installed face; the
// table knows names, style and type, so sizes stay 0.
void Describe(const TarnInstalledFont& f, ENUMLOGFONTW* elf, TEXTMETRICW* tm) {
  *elf = ENUMLOGFONTW{};
  *tm = TEXTMETRICW{};
  const bool bold = StyleHas(f.style, u"bold");
  const bool italic = StyleHas(f.style, u"italic") || StyleHas(f.style, u"oblique");
  LOGFONTW& lf = elf->elfLogFont;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_DONTCARE;
  CopyName(lf.lfFaceName, LF_FACESIZE, f.family);
  std::u16string full(f.family);
  if (f.style[0] != 0 && !SameName(f.style, u"Regular")) full.append(u" ").append(f.style);
  CopyName(elf->elfFullName, LF_FULLFACESIZE, full.c_str());
  CopyName(elf->elfStyle, LF_FACESIZE, f.style);
  tm->tmWeight = lf.lfWeight;
  tm->tmItalic = lf.lfItalic;
  tm->tmCharSet = ANSI_CHARSET;
  tm->tmPitchAndFamily = TMPF_FIXED_PITCH;  // the flag names variable pitch
  if ((f.fontType & TRUETYPE_FONTTYPE) != 0) tm->tmPitchAndFamily |= TMPF_TRUETYPE | TMPF_VECTOR;
  if ((f.fontType & DEVICE_FONTTYPE) != 0) tm->tmPitchAndFamily |= TMPF_DEVICE;
}

}  // namespace

extern "C" {

int WINAPI EnumFontFamiliesW(HDC /*hdc*/, LPCWSTR lpszFamily, FONTENUMPROCW lpProc, LPARAM lParam) {
  if (lpProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<TarnInstalledFont> fonts(tarn_GetInstalledFonts(nullptr, 0));
  fonts.resize(tarn_GetInstalledFonts(fonts.data(), static_cast<ULONG>(fonts.size())));
  // The families in name order, whatever order they were installed in (the
  // faces of a family keep theirs): lists built from the enumeration show
  // the families as a user looks one up.
  std::stable_sort(fonts.begin(), fonts.end(), [](const TarnInstalledFont& a, const TarnInstalledFont& b) {
    return lstrcmpiW(a.family, b.family) < 0;
  });
  int answer = 1;
  std::vector<const WCHAR*> seen;
  for (const TarnInstalledFont& f : fonts) {
    if (lpszFamily != nullptr) {
      if (!SameName(f.family, lpszFamily)) continue;
    } else {
      // One call per family: its first face.
      if (std::any_of(seen.begin(), seen.end(), [&](const WCHAR* s) { return SameName(s, f.family); })) continue;
      seen.push_back(f.family);
    }
    ENUMLOGFONTW elf;
    TEXTMETRICW tm;
    Describe(f, &elf, &tm);
    answer = lpProc(&elf.elfLogFont, &tm, f.fontType, lParam);
    if (answer == 0) break;
  }
  return answer;
}

PVOID WINAPI EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize) {
  if (pulSize != nullptr) *pulSize = 0;
  auto* module = static_cast<HMODULE>(h);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(iName), MAKEINTRESOURCEW(iType));
  if (found == nullptr) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return nullptr;
  if (pulSize != nullptr) *pulSize = SizeofResource(module, found);
  return bytes;
}

void WINAPI EngUnicodeToMultiByteN(PCHAR MultiByteString, ULONG MaxBytesInMultiByteString,
                                   PULONG BytesInMultiByteString, PWSTR UnicodeString, ULONG BytesInUnicodeString) {
  if (BytesInMultiByteString != nullptr) *BytesInMultiByteString = 0;
  const int chars = static_cast<int>(BytesInUnicodeString / sizeof(WCHAR));
  if (MultiByteString == nullptr || UnicodeString == nullptr || chars == 0 || MaxBytesInMultiByteString == 0) return;
  // A lead byte whose trail does not fit is not written: convert into a
  // buffer of the whole text's size, then keep whole characters only.
  const int need = WideCharToMultiByte(CP_ACP, 0, UnicodeString, chars, nullptr, 0, nullptr, nullptr);
  if (need <= 0) return;
  std::vector<char> all(static_cast<std::size_t>(need));
  if (WideCharToMultiByte(CP_ACP, 0, UnicodeString, chars, all.data(), need, nullptr, nullptr) != need) return;
  ULONG keep = std::min<ULONG>(static_cast<ULONG>(need), MaxBytesInMultiByteString);
  if (keep < static_cast<ULONG>(need)) {
    // Count whole characters of the prefix.
    ULONG whole = 0;
    for (int i = 0; i < chars; ++i) {
      const int n = WideCharToMultiByte(CP_ACP, 0, UnicodeString + i, 1, nullptr, 0, nullptr, nullptr);
      if (n <= 0 || whole + static_cast<ULONG>(n) > keep) break;
      whole += static_cast<ULONG>(n);
    }
    keep = whole;
  }
  std::memcpy(MultiByteString, all.data(), keep);
  if (BytesInMultiByteString != nullptr) *BytesInMultiByteString = keep;
}

}  // extern "C"
