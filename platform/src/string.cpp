// Wide-string helpers: UTF-8 conversion, case mapping, lstr*, CharUpper and
// CharLower, comparison, and the bounded StringCch copy/cat/length.
#include <cstring>

#include "internal.h"

namespace tarn::detail {

// Null counts as an empty string, which lets lstrcmpW and CompareLengths pass their pointers on
// unchecked. The count is in UTF-16 units, so a surrogate pair counts as 2.
size_t WLen(LPCWSTR s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

}  // namespace tarn::detail

using tarn::detail::WLen;

// The length comes from the view, so a NUL inside the text is converted like any other unit
// instead of ending it.
std::string tarn_ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // The test of i + 1 stands before the read of text[i + 1]; a high surrogate at the very end
    // falls through to the next branch.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each half carries 10 bits: D83D DE00 gives 0x3D << 10 = 0xF400, plus 0x200, plus 0x10000,
      // which is 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A lone surrogate has no UTF-8 form, so U+FFFD takes its place and comes out as three bytes
      // below.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes carry 4 + 6 + 6 bits: 0x20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace tarn::detail {

// Appends to out without clearing it. With strict, the first malformed sequence ends the call with
// false and out keeps what was decoded before it; without strict the result is true for every
// input.
bool DecodeUtf8(const unsigned char* s, size_t n, std::u16string& out, bool strict) {
  for (size_t i = 0; i < n;) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    size_t need = 0;
    char32_t c = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    // C0 and C1 are left out because they could only spell values below 0x80. They, stray
    // continuation bytes and F5 to FF leave need at 0, which marks a bad lead byte.
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2, c = b & 0x0F;
      // After E0 a second byte below A0 would spell a value under 0x800, which belongs in two
      // bytes.
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3, c = b & 0x07;
      // F0 needs 90 or more to reach 0x10000, and F4 may go no higher than 8F, which ends the
      // range at 0x10FFFF.
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    // k counts the bytes accepted so far, the lead included, so k > need after the loop means a
    // complete sequence. Input that ends early leaves k <= need.
    size_t k = 1;
    if (need) {
      for (; k <= need && i + k < n; ++k) {
        unsigned char t = s[i + k];
        if (k == 1 ? (t < lo || t > hi) : (t & 0xC0) != 0x80) break;
        c = (c << 6) | (t & 0x3F);
      }
    }
    if (!need || k <= need) {
      // One replacement for the longest valid beginning of a sequence.
      if (strict) return false;
      out += u'\xFFFD';
      // k is at least 1, so the loop moves on even after a bad lead byte. For E2 82 41 it stops at
      // k = 2: one U+FFFD stands for E2 82, and 41 is then decoded as a plain A.
      i += k;
      continue;
    }
    i += k;
    if (c >= 0x10000) {
      // The reverse of the joining in tarn_ToUtf8: 0x1F600 leaves 0xF600, whose upper bits 0x3D
      // give D83D and lower bits 0x200 give DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return true;
}

}  // namespace tarn::detail

std::u16string tarn_FromUtf8(std::string_view text) {
  std::u16string out;
  // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
  out.reserve(text.size());
  tarn::detail::DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out, false);
  return out;
}

// Maps one unit to one unit, so a string keeps its length and can be mapped in place. Characters
// outside the ranges tested here, surrogates among them, come back unchanged.
WCHAR tarn_ToUpperW(WCHAR c) {
  if (c < 0x80) return tarn_AsciiToUpperW(c);
  // 0xF7 is the division sign, which sits in the middle of the small letters.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<WCHAR>(c - 0x20);
  // The capital of this letter lies outside Latin-1, so no fixed offset fits.
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // In these two runs the even code is the capital and the odd one after it the small letter:
    // 0x101 becomes 0x100.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? static_cast<WCHAR>(c - 1) : c;
    // Here the parity is the other way round: 0x13A becomes 0x139.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : static_cast<WCHAR>(c - 1);
    return c;
  }
  // Final sigma 0x3C2 shares the capital 0x3A3 with 0x3C3; subtracting 0x20 would land on the
  // unassigned 0x3A2.
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? static_cast<WCHAR>(0x3A3) : static_cast<WCHAR>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<WCHAR>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<WCHAR>(c - 0x50);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<WCHAR>(c - 0x20);  // full-width a-z
  return c;
}

// Not a full inverse of tarn_ToUpperW: capital sigma 0x3A3 goes to 0x3C3, so final sigma does not
// survive a trip up and back down.
WCHAR tarn_ToLowerW(WCHAR c) {
  if (c < 0x80) return tarn_AsciiToLowerW(c);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<WCHAR>(c + 0x20);
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c : static_cast<WCHAR>(c + 1);
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? static_cast<WCHAR>(c + 1) : c;
    return c;
  }
  // The unassigned 0x3A2 is left alone; adding 0x20 would turn it into final sigma.
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<WCHAR>(c + 0x20);
  if (c >= 0x410 && c <= 0x42F) return static_cast<WCHAR>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<WCHAR>(c + 0x50);
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<WCHAR>(c + 0x20);
  return c;
}

// Unequal lengths can be refused at once because the mapping is unit for unit. Outside kAscii both
// sides are folded to capitals, which makes the two small sigmas equal.
bool tarn_SameNoCase(std::u16string_view a, std::u16string_view b, TarnCaseRule rule) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const bool same = rule == TarnCaseRule::kAscii ? tarn_AsciiToLowerW(a[i]) == tarn_AsciiToLowerW(b[i])
                                                   : tarn_ToUpperW(a[i]) == tarn_ToUpperW(b[i]);
    if (!same) return false;
  }
  return true;
}

bool tarn_StartsWithNoCase(std::u16string_view text, std::u16string_view prefix, TarnCaseRule rule) {
  return text.size() >= prefix.size() && tarn_SameNoCase(text.substr(0, prefix.size()), prefix, rule);
}

namespace {

bool IsSingleChar(const void* p) { return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0; }

// CharUpperW/CharLowerW: a "pointer" below 0x10000 is one character to map
// and answer; anything else is a string mapped in place.
template <WCHAR (*Map)(WCHAR)>
LPWSTR MapString(LPWSTR s) {
  // Null has a value below 0x10000 too, so it ends here and the loop below does not read through
  // it.
  if (IsSingleChar(s)) {
    return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(Map(static_cast<WCHAR>(reinterpret_cast<ULONG_PTR>(s)))));
  }
  for (WCHAR* p = s; *p; ++p) *p = Map(*p);
  return s;
}

// Goes by the count alone: a NUL inside the buffer is mapped and passed over, and no terminator is
// needed.
template <WCHAR (*Map)(WCHAR)>
DWORD MapBuffer(LPWSTR s, DWORD n) {
  if (!s) return 0;
  for (DWORD i = 0; i < n; ++i) s[i] = Map(s[i]);
  return n;
}

// The lengths of the two strings a comparison is given (-1: up to the NUL);
// false with the last error set when the arguments are bad.
bool CompareLengths(LPCWCH a, int na, LPCWCH b, int nb, size_t* la, size_t* lb) {
  // -1 is the one negative length allowed. 0 is valid and means an empty string, though the
  // pointer must still not be null.
  if (!a || !b || na < -1 || nb < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *la = na < 0 ? WLen(a) : static_cast<size_t>(na);
  *lb = nb < 0 ? WLen(b) : static_cast<size_t>(nb);
  return true;
}

// lstrcpyn: at most max - 1 characters and always a NUL (when max > 0).
template <class C>
C* CopyTruncated(C* d, const C* s, int max) {
  if (!d) return nullptr;
  // Without room for even the NUL, the destination stays untouched.
  if (max <= 0) return d;
  int i = 0;
  // i + 1 < max keeps one place for the NUL: with max 4, "hello" becomes "hel". A null source
  // gives an empty string.
  if (s)
    for (; i + 1 < max && s[i]; ++i) d[i] = s[i];
  d[i] = 0;
  return d;
}

// Letters first without regard to case; on a tie the first difference in
// case decides, lower case first. With ignoreCase the tie stands.
int WordCompare(const WCHAR* a, size_t na, const WCHAR* b, size_t nb, bool ignoreCase) {
  size_t n = na < nb ? na : nb;
  for (size_t i = 0; i < n; ++i) {
    WCHAR x = tarn_ToUpperW(a[i]), y = tarn_ToUpperW(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // Length is settled before case, so "ab" sorts before "ABC". Past this line both strings have n
  // units.
  if (na != nb) return na < nb ? -1 : 1;
  if (ignoreCase) return 0;
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) {
      // A unit counts as lower case when tarn_ToUpperW changes it.
      bool aLower = tarn_ToUpperW(a[i]) != a[i];
      bool bLower = tarn_ToUpperW(b[i]) != b[i];
      if (aLower != bLower) return aLower ? -1 : 1;
      // Reached when two different units share a capital and are both small, as 0x3C2 and 0x3C3
      // are; the code value then decides.
      return a[i] < b[i] ? -1 : 1;
    }
  }
  return 0;
}

// Each byte is widened to the unit of the same value and then compared by WordCompare. The cast
// through unsigned char keeps bytes from 0x80 up from being sign-extended to 0xFFxx. Null compares
// as an empty string.
int NarrowCompare(LPCSTR a, LPCSTR b, bool ignoreCase) {
  std::u16string wa, wb;
  for (const char* p = a ? a : ""; *p; ++p) wa += static_cast<char16_t>(static_cast<unsigned char>(*p));
  for (const char* p = b ? b : ""; *p; ++p) wb += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return WordCompare(wa.data(), wa.size(), wb.data(), wb.size(), ignoreCase);
}

// Once the arguments pass, dst ends with a NUL on every path, also when the text was cut short.
template <class C>
HRESULT CopyN(C* dst, size_t cchDest, const C* src, size_t maxCopy) {
  if (!dst || cchDest == 0 || cchDest > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  size_t i = 0;
  if (src)
    for (; i + 1 < cchDest && i < maxCopy && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  // Stopping at maxCopy is success, running out of room is not. With cchDest 4 and "hello",
  // maxCopy 3 stores "hel" and returns S_OK; maxCopy 5 stores the same and reports the short
  // buffer.
  if (src && i < maxCopy && src[i]) return STRSAFE_E_INSUFFICIENT_BUFFER;
  return S_OK;
}

template <class C>
HRESULT Cat(C* dst, size_t cchDest, const C* src) {
  if (!dst || cchDest == 0 || cchDest > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  size_t len = 0;
  while (len < cchDest && dst[len]) ++len;
  if (len == cchDest) return STRSAFE_E_INVALID_PARAMETER;  // destination not terminated
  // The room left includes the NUL: a buffer of 8 holding "abc" passes on 5, enough for four more
  // characters. The largest size_t stands for no limit on the source.
  return CopyN(dst + len, cchDest - len, src, static_cast<size_t>(-1));
}

template <class C>
HRESULT Length(const C* s, size_t cchMax, size_t* out) {
  // Cleared before the checks, so a failed call leaves 0 behind.
  if (out) *out = 0;
  if (!s || cchMax > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  size_t n = 0;
  while (n < cchMax && s[n]) ++n;
  // The NUL must lie within cchMax: three characters need a cchMax of at least 4, and 0 fails for
  // every string.
  if (n == cchMax) return STRSAFE_E_INVALID_PARAMETER;
  if (out) *out = n;
  return S_OK;
}

}  // namespace

extern "C" {

int WINAPI lstrlenW(LPCWSTR s) { return static_cast<int>(WLen(s)); }
int WINAPI lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

LPWSTR WINAPI lstrcpyW(LPWSTR d, LPCWSTR s) {
  if (!d || !s) return nullptr;
  size_t n = WLen(s);
  // n + 1 takes the NUL along, and memmove allows the two strings to overlap.
  std::memmove(d, s, (n + 1) * sizeof(WCHAR));
  return d;
}
LPSTR WINAPI lstrcpyA(LPSTR d, LPCSTR s) {
  if (!d || !s) return nullptr;
  std::memmove(d, s, std::strlen(s) + 1);
  return d;
}

LPWSTR WINAPI lstrcpynW(LPWSTR d, LPCWSTR s, int iMaxLength) { return CopyTruncated(d, s, iMaxLength); }
LPSTR WINAPI lstrcpynA(LPSTR d, LPCSTR s, int iMaxLength) { return CopyTruncated(d, s, iMaxLength); }

LPWSTR WINAPI lstrcatW(LPWSTR d, LPCWSTR s) {
  if (!d || !s) return nullptr;
  lstrcpyW(d + WLen(d), s);
  return d;
}
LPSTR WINAPI lstrcatA(LPSTR d, LPCSTR s) {
  if (!d || !s) return nullptr;
  std::strcat(d, s);
  return d;
}

int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b) {
  return WordCompare(a ? a : u"", WLen(a), b ? b : u"", WLen(b), false);
}
int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  return WordCompare(a ? a : u"", WLen(a), b ? b : u"", WLen(b), true);
}
int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) { return NarrowCompare(a, b, false); }
int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) { return NarrowCompare(a, b, true); }

LPWSTR WINAPI CharUpperW(LPWSTR s) { return MapString<tarn_ToUpperW>(s); }
LPWSTR WINAPI CharLowerW(LPWSTR s) { return MapString<tarn_ToLowerW>(s); }
DWORD WINAPI CharUpperBuffW(LPWSTR s, DWORD n) { return MapBuffer<tarn_ToUpperW>(s, n); }
DWORD WINAPI CharLowerBuffW(LPWSTR s, DWORD n) { return MapBuffer<tarn_ToLowerW>(s, n); }

// WordCompare's -1, 0 and 1 become 1, 2 and 3, which leaves 0 free to mean failure. The locale and
// the other flags have no effect on the result.
int WINAPI CompareStringW(LCID, DWORD flags, LPCWCH a, int na, LPCWCH b, int nb) {
  size_t la, lb;
  if (!CompareLengths(a, na, b, nb, &la, &lb)) return 0;
  bool ignoreCase = (flags & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE)) != 0;
  return WordCompare(a, la, b, lb, ignoreCase) + 2;
}

// Orders by code value with no second pass for case: "a" is greater than "B" here (0x61 against
// 0x42), while CompareStringW puts it first.
int WINAPI CompareStringOrdinal(LPCWCH a, int na, LPCWCH b, int nb, BOOL ignoreCase) {
  size_t la, lb;
  if (!CompareLengths(a, na, b, nb, &la, &lb)) return 0;
  size_t n = la < lb ? la : lb;
  for (size_t i = 0; i < n; ++i) {
    WCHAR x = ignoreCase ? tarn_ToUpperW(a[i]) : a[i];
    WCHAR y = ignoreCase ? tarn_ToUpperW(b[i]) : b[i];
    if (x != y) return x < y ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
  }
  return la == lb ? CSTR_EQUAL : (la < lb ? CSTR_LESS_THAN : CSTR_GREATER_THAN);
}

HRESULT StringCchCopyW(LPWSTR d, size_t cch, LPCWSTR s) { return CopyN(d, cch, s, static_cast<size_t>(-1)); }
HRESULT StringCchCopyA(LPSTR d, size_t cch, LPCSTR s) { return CopyN(d, cch, s, static_cast<size_t>(-1)); }
HRESULT StringCchCopyNW(LPWSTR d, size_t cch, LPCWSTR s, size_t n) {
  // The limit on n is checked here because CopyN has to accept the largest size_t as its sign for
  // no limit.
  if (n > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  return CopyN(d, cch, s, n);
}
HRESULT StringCchCopyNA(LPSTR d, size_t cch, LPCSTR s, size_t n) {
  if (n > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  return CopyN(d, cch, s, n);
}
HRESULT StringCchCatW(LPWSTR d, size_t cch, LPCWSTR s) { return Cat(d, cch, s); }
HRESULT StringCchCatA(LPSTR d, size_t cch, LPCSTR s) { return Cat(d, cch, s); }
HRESULT StringCchLengthW(LPCWSTR s, size_t cchMax, size_t* out) { return Length(s, cchMax, out); }
HRESULT StringCchLengthA(LPCSTR s, size_t cchMax, size_t* out) { return Length(s, cchMax, out); }

}  // extern "C"
