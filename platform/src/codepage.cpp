// Code pages over iconv, with the Win32 conventions of MultiByteToWideChar
// and WideCharToMultiByte: a length of -1 includes the terminating NUL, an
// output size of 0 asks for the size, a short buffer is
// ERROR_INSUFFICIENT_BUFFER and writes nothing, invalid input becomes the
// code page's default character unless the caller asks for an error.
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"

namespace {

std::mutex g_cpMutex;
UINT g_ansiFromEnv = 0;  // 0: not yet read
UINT g_ansiOverride = 0;

// An iconv name, held in place: every conversion asks for one, and the
// texts of a model are converted by the thousand per job. The converter
// pool keeps its converters under such names too.
struct EncodingName {
  char text[16] = {};
  bool empty() const { return text[0] == 0; }
  const char* c_str() const { return text; }
};

EncodingName Named(const char* name) {
  EncodingName out;
  std::strncpy(out.text, name, sizeof out.text - 1);
  return out;
}

// `prefix` followed by the decimal digits of `number`.
EncodingName NumberedName(const char* prefix, UINT number) {
  EncodingName out;
  std::size_t n = std::strlen(prefix);
  std::memcpy(out.text, prefix, n);
  char digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  while (count > 0 && n + 1 < sizeof out.text) out.text[n++] = digits[--count];
  return out;
}

// The iconv name of a Windows code page, or empty if we do not offer it.
EncodingName IconvName(UINT cp) {
  switch (cp) {
    case CP_UTF8: return Named("UTF-8");
    case CP_UTF7: return Named("UTF-7");
    case 20127: return Named("ASCII");
    case 932: return Named("CP932");
    case 936: return Named("GBK");
    case 949: return Named("CP949");
    case 950: return Named("BIG5");
    case 54936: return Named("GB18030");
    case 20932:
    case 51932: return Named("EUC-JP");
    case 10000: return Named("MACINTOSH");
    case 20866: return Named("KOI8-R");
    case 21866: return Named("KOI8-U");
    default: break;
  }
  if (cp >= 28591 && cp <= 28606) return NumberedName("ISO-8859-", cp - 28590);
  if ((cp >= 1250 && cp <= 1258) || cp == 874 || cp == 437 || (cp >= 737 && cp <= 869))
    return NumberedName("CP", cp);
  return {};
}

bool IconvHas(const EncodingName& name) {
  if (name.empty()) return false;
  iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

// Code pages in which every byte below 0x80 is the ASCII character (no shift
// states), so pure-ASCII text needs no iconv.
// For a code page we offer: whether it maps ASCII to itself.
bool OfferedMapsAscii(UINT cp) { return cp != CP_UTF7; }
bool AsciiCompatible(UINT cp) { return OfferedMapsAscii(cp) && !IconvName(cp).empty(); }

UINT AnsiCodePage() {
  std::lock_guard<std::mutex> lock(g_cpMutex);
  if (g_ansiOverride) return g_ansiOverride;
  if (!g_ansiFromEnv) {
    g_ansiFromEnv = 1252;
    if (const char* env = std::getenv("TARN_ANSI_CODEPAGE")) {
      char* end = nullptr;
      unsigned long v = std::strtoul(env, &end, 10);
      if (end != env && *end == '\0' && v > 0 && v < 65536 && IconvHas(IconvName(static_cast<UINT>(v))))
        g_ansiFromEnv = static_cast<UINT>(v);
    }
  }
  return g_ansiFromEnv;
}

UINT Resolve(UINT cp) {
  if (cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_MACCP) return AnsiCodePage();
  return cp;
}

bool IsUtf(UINT cp) { return cp == CP_UTF8 || cp == CP_UTF7; }

// The character invalid input decodes to.
char16_t DefaultUnicodeChar(UINT cp) {
  if (cp == CP_UTF8) return 0xFFFD;
  if (cp == 932) return 0x30FB;
  return u'?';
}

// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D are defined in Windows' 1252 as the
// C1 controls of the same value; iconv leaves them out.
bool Is1252Hole(unsigned v) { return v == 0x81 || v == 0x8D || v == 0x8F || v == 0x90 || v == 0x9D; }

// False when `name` is too long to keep (such a converter is not pooled).
bool CopyName(const char* name, EncodingName* out) {
  const std::size_t n = std::strlen(name);
  if (n >= sizeof out->text) return false;
  std::memcpy(out->text, name, n + 1);
  return true;
}

// Converters not in use, kept for the next conversion between the same two
// encodings: opening one costs more than converting a short text with it,
// and a job converts thousands (model texts, font glyph sets).
class IconvPool {
 public:
  IconvPool() = default;
  IconvPool(const IconvPool&) = delete;
  IconvPool& operator=(const IconvPool&) = delete;
  ~IconvPool();
  iconv_t Take(const EncodingName& to, const EncodingName& from) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (std::strcmp(it->to.text, to.text) == 0 && std::strcmp(it->from.text, from.text) == 0) {
          iconv_t cd = it->cd;
          free_.erase(it);
          return cd;
        }
      }
    }
    return iconv_open(to.text, from.text);
  }
  // Takes back an open converter, put back in its initial state.
  void Give(const EncodingName& to, const EncodingName& from, iconv_t cd) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (free_.size() < kKept) {
        free_.push_back({to, from, cd});
        return;
      }
    }
    iconv_close(cd);
  }

 private:
  static constexpr std::size_t kKept = 8;
  struct Entry {
    EncodingName to;
    EncodingName from;
    iconv_t cd;
  };
  std::mutex mu_;
  std::vector<Entry> free_;
};

// Set once the pool is gone (at exit, or when the module of this copy is
// unloaded): a conversion a later destructor makes opens its own converter.
std::atomic<bool> g_poolGone{false};

IconvPool::~IconvPool() {
  g_poolGone.store(true);
  for (const Entry& e : free_) iconv_close(e.cd);
}

// The pool, or null once it is gone.
IconvPool* Converters() {
  static IconvPool pool;  // closed with this copy of the platform
  return g_poolGone.load() ? nullptr : &pool;
}

class Iconv {
 public:
  // The names are copied: the caller's may be temporaries.
  Iconv(const char* to, const char* from) {
    pool_ = CopyName(to, &to_) && CopyName(from, &from_) ? Converters() : nullptr;
    cd_ = pool_ != nullptr ? pool_->Take(to_, from_) : iconv_open(to, from);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  ~Iconv() {
    if (!ok()) return;
    if (pool_ != nullptr && Converters() == pool_) pool_->Give(to_, from_, cd_);
    else iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Converts as much as it can; answers 0 when all input is used, else the
  // errno (EILSEQ / EINVAL) at *in, which is left at the bad input.
  int Run(const char*& in, size_t& inLeft, std::string& out) {
    char buf[1024];
    while (inLeft > 0) {
      char* o = buf;
      size_t oLeft = sizeof buf;
      size_t r = iconv(cd_, const_cast<char**>(&in), &inLeft, &o, &oLeft);
      out.append(buf, sizeof buf - oLeft);
      if (r == static_cast<size_t>(-1) && errno != E2BIG) return errno;
    }
    char* o = buf;
    size_t oLeft = sizeof buf;
    iconv(cd_, nullptr, nullptr, &o, &oLeft);  // end a shift state
    out.append(buf, sizeof buf - oLeft);
    return 0;
  }

 private:
  EncodingName to_;
  EncodingName from_;
  IconvPool* pool_ = nullptr;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// True when src holds only ASCII and cp maps it one to one, so no iconv is needed.
template <class C>
bool AllAscii(const C* src, size_t n) {
  return std::all_of(src, src + n, [](C c) { return c < 0x80; });
}
template <class C>
bool PlainAscii(UINT cp, const C* src, size_t n) {
  return AsciiCompatible(cp) && AllAscii(src, n);
}

// The checks both conversions begin with: a source and its length (-1: up
// to its NUL; never 0), an output size (0 asks for the length) with a buffer
// that is not the source, and a code page we offer. Answers the code page
// meant, or 0 with the last error set.
UINT CheckConversion(UINT codePage, const void* src, int srcLen, const void* dst, int dstLen) {
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (!dst && dstLen > 0) || (dst && src == dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp = Resolve(codePage);
  if (IconvName(cp).empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return cp;
}

// Hands a converted text to the caller: a size of 0 asks for the length, a
// short buffer is ERROR_INSUFFICIENT_BUFFER and receives nothing.
template <class C>
int Deliver(const std::basic_string<C>& out, C* dst, int cap) {
  if (out.size() > 0x7FFFFFFF) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (cap == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(cap)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size() * sizeof(C));
  return static_cast<int>(out.size());
}

// Decodes; answers false (error set) when it must fail.
bool Decode(UINT cp, DWORD flags, const unsigned char* src, size_t n, std::u16string& out) {
  bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  if (PlainAscii(cp, src, n)) {
    out.assign(src, src + n);
    return true;
  }
  if (cp == CP_UTF8) {
    // Our own decoder: iconv's UTF-8 accepts encoded surrogates.
    if (!tarn::detail::DecodeUtf8(src, n, out, strict)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return false;
    }
    return true;
  }
  Iconv cv("UTF-16LE", IconvName(cp).c_str());
  if (!cv.ok()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string bytes;
  const char* in = reinterpret_cast<const char*>(src);
  size_t left = n;
  while (left > 0) {
    if (cv.Run(in, left, bytes) == 0) break;
    unsigned char bad = static_cast<unsigned char>(*in);
    char16_t replacement;
    if (cp == 1252 && Is1252Hole(bad)) {
      replacement = bad;
    } else if (strict) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return false;
    } else {
      replacement = DefaultUnicodeChar(cp);
    }
    bytes += static_cast<char>(replacement & 0xFF);
    bytes += static_cast<char>(replacement >> 8);
    ++in;
    --left;
  }
  out.resize(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return true;
}

bool Encode(UINT cp, DWORD flags, const char16_t* src, size_t n, const char* defaultChar, bool& usedDefault,
            std::string& out) {
  if (PlainAscii(cp, src, n)) {
    out.assign(src, src + n);
    return true;
  }
  if (cp == CP_UTF8) {
    bool strict = (flags & WC_ERR_INVALID_CHARS) != 0;
    for (size_t i = 0; i < n; ++i) {
      bool high = src[i] >= 0xD800 && src[i] <= 0xDBFF;
      bool pair = high && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF;
      if (src[i] >= 0xD800 && src[i] <= 0xDFFF && !pair && strict) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
      }
      out += tarn_ToUtf8(std::u16string_view(src + i, pair ? 2 : 1));
      if (pair) ++i;
    }
    return true;
  }
  Iconv cv(IconvName(cp).c_str(), "UTF-16LE");
  if (!cv.ok()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string input(n * 2, '\0');
  for (size_t i = 0; i < n; ++i) {
    input[2 * i] = static_cast<char>(src[i] & 0xFF);
    input[2 * i + 1] = static_cast<char>(src[i] >> 8);
  }
  std::string def = defaultChar ? std::string(defaultChar, strnlen(defaultChar, 2)) : std::string("?");
  const char* in = input.data();
  size_t left = input.size();
  while (left > 0) {
    if (cv.Run(in, left, out) == 0) break;
    size_t unit = static_cast<size_t>(in - input.data()) / 2;
    char16_t c = src[unit];
    size_t skip = 1;
    if (c >= 0xD800 && c <= 0xDBFF && unit + 1 < n && src[unit + 1] >= 0xDC00 && src[unit + 1] <= 0xDFFF) skip = 2;
    if (cp == 1252 && Is1252Hole(c)) {
      out += static_cast<char>(c);
    } else {
      out += def;
      usedDefault = true;
    }
    in += 2 * skip;
    left -= 2 * skip;
  }
  return true;
}

}  // namespace

namespace tarn::detail {
void ResetCodePage() {
  std::lock_guard<std::mutex> lock(g_cpMutex);
  g_ansiFromEnv = 0;
  g_ansiOverride = 0;
}
}  // namespace tarn::detail

BOOL tarn_SetAnsiCodePage(UINT codePage) {
  if (codePage != 0 && !IsValidCodePage(codePage)) return FALSE;
  std::lock_guard<std::mutex> lock(g_cpMutex);
  g_ansiOverride = codePage;
  return TRUE;
}

extern "C" {

UINT WINAPI GetACP(void) { return AnsiCodePage(); }
UINT WINAPI GetOEMCP(void) { return AnsiCodePage(); }

BOOL WINAPI IsValidCodePage(UINT CodePage) {
  if (CodePage == CP_ACP || CodePage == CP_OEMCP || CodePage == CP_MACCP || CodePage == CP_THREAD_ACP)
    return FALSE;
  return IconvHas(IconvName(CodePage)) ? TRUE : FALSE;
}

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH src, int cbMultiByte, LPWSTR dst,
                               int cchWideChar) {
  UINT cp = CheckConversion(CodePage, src, cbMultiByte, dst, cchWideChar);
  if (!cp) return 0;
  DWORD allowed = IsUtf(cp) ? MB_ERR_INVALID_CHARS
                            : (MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS);
  if ((dwFlags & ~allowed) || ((dwFlags & MB_PRECOMPOSED) && (dwFlags & MB_COMPOSITE))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t n = cbMultiByte == -1 ? std::strlen(src) + 1 : static_cast<size_t>(cbMultiByte);
  const auto* bytes = reinterpret_cast<const unsigned char*>(src);
  // Plain ASCII goes straight into the caller's buffer, as Deliver would put
  // it (CheckConversion has found the code page one we offer).
  if (n <= 0x7FFFFFFF && OfferedMapsAscii(cp) && AllAscii(bytes, n)) {
    if (cchWideChar == 0) return static_cast<int>(n);
    if (n > static_cast<size_t>(cchWideChar)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::copy(bytes, bytes + n, dst);
    return static_cast<int>(n);
  }
  std::u16string out;
  if (!Decode(cp, dwFlags, bytes, n, out)) return 0;
  return Deliver(out, dst, cchWideChar);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH src, int cchWideChar, LPSTR dst,
                               int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
  UINT cp = CheckConversion(CodePage, src, cchWideChar, dst, cbMultiByte);
  if (!cp) return 0;
  if (IsUtf(cp)) {
    if (lpDefaultChar || lpUsedDefaultChar) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (dwFlags & ~static_cast<DWORD>(cp == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
  } else if (dwFlags & ~static_cast<DWORD>(WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR |
                                           WC_NO_BEST_FIT_CHARS)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t n = cchWideChar == -1 ? tarn::detail::WLen(src) + 1 : static_cast<size_t>(cchWideChar);
  std::string out;
  bool usedDefault = false;
  if (!Encode(cp, dwFlags, src, n, lpDefaultChar, usedDefault, out)) return 0;
  if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  return Deliver(out, dst, cbMultiByte);
}

}  // extern "C"

UINT tarn_ResolveCodePage(UINT codePage) {
  if (codePage == CP_UTF8) return codePage;
  if (codePage != 0 && IsValidCodePage(codePage)) return codePage;
  return GetACP();
}

bool tarn_ToCodePage(UINT codePage, std::u16string_view text, std::string* out, bool strict) {
  if (!out) return false;
  out->clear();
  const UINT cp = codePage == CP_ACP ? GetACP() : codePage;
  // Win32 refuses a length of 0, so an empty text only needs a code page.
  if (text.empty()) return IsValidCodePage(cp) != FALSE;
  if (text.size() > 0x7FFFFFFF) return false;
  // UTF-8 has a form for every character but takes no default character;
  // the other code pages say when they had to use one.
  const bool utf8 = cp == CP_UTF8;
  const DWORD flags = !strict ? 0 : utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL replaced = FALSE;
  BOOL* usedDefault = strict && !utf8 ? &replaced : nullptr;
  const int units = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(cp, flags, text.data(), units, nullptr, 0, nullptr, usedDefault);
  if (n <= 0 || replaced) return false;
  std::string bytes(static_cast<size_t>(n), '\0');
  if (WideCharToMultiByte(cp, flags, text.data(), units, bytes.data(), n, nullptr, usedDefault) != n || replaced)
    return false;
  *out = std::move(bytes);
  return true;
}

bool tarn_FromCodePage(UINT codePage, std::string_view bytes, std::u16string* out) {
  if (!out) return false;
  out->clear();
  const UINT cp = codePage == CP_ACP ? GetACP() : codePage;
  if (bytes.empty()) return IsValidCodePage(cp) != FALSE;
  if (bytes.size() > 0x7FFFFFFF) return false;
  const int length = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(cp, 0, bytes.data(), length, nullptr, 0);
  if (n <= 0) return false;
  std::u16string text(static_cast<size_t>(n), u'\0');
  if (MultiByteToWideChar(cp, 0, bytes.data(), length, text.data(), n) != n) return false;
  *out = std::move(text);
  return true;
}
