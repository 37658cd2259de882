// The platform's printf-style formatter: wsprintfW/A (Win32 rules, 1024
// characters at most including the NUL) and StringCchPrintfW/A (the same
// plus '*', 'll', 'z', '+', ' ' and floating point, bounded by the caller).
#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"

namespace {

// Collects output into a bounded buffer while counting everything asked.
template <class C>
class Sink {
 public:
  // One place is kept back for the NUL that Finish writes, so a non-null out needs a cap of at
  // least 1. With a cap of 0 and a null out the sink only counts.
  Sink(C* out, size_t cap) : out_(out), room_(cap ? cap - 1 : 0) {}
  // stored_ never passes room_, so the subtraction cannot wrap. total_ grows by the full n even
  // when nothing more fits: with cap 5, putting "abcdef" stores "abcd" and counts 6.
  void Put(C c, size_t n = 1) {
    size_t k = n < room_ - stored_ ? n : room_ - stored_;
    for (size_t i = 0; i < k; ++i) out_[stored_++] = c;
    total_ += n;
  }
  void Put(const C* s, size_t n) {
    size_t k = n < room_ - stored_ ? n : room_ - stored_;
    // Skipped for an empty copy, since memcpy must not be given a null pointer even for zero
    // bytes.
    if (k) std::memcpy(out_ + stored_, s, k * sizeof(C));
    stored_ += k;
    total_ += n;
  }
  // Ends the text after the last stored character but answers the length asked for, which is how
  // callers detect truncation.
  size_t Finish() {
    if (out_) out_[stored_] = 0;
    return total_;
  }

 private:
  C* out_;
  size_t room_;
  size_t stored_ = 0;
  size_t total_ = 0;
};

// For strings and characters, Long forces a wide argument and Short a narrow one, whatever the
// function's own width. For integers, Long is read as an int, just like Default.
enum class Size { Default, Short, Long, Int64, SizeT };

// A string argument in the other width, converted through the ANSI code page.
std::u16string Widen(const char* s, size_t maxChars) {
  // The limit is tested before the character is read, so a string with a precision needs no NUL
  // within that many units.
  size_t n = 0;
  while (n < maxChars && s[n]) ++n;
  std::u16string w;
  tarn_FromCodePage(CP_ACP, std::string_view(s, n), &w);
  return w;
}

std::string Narrow(const char16_t* s, size_t maxChars) {
  size_t n = 0;
  while (n < maxChars && s[n]) ++n;
  std::string a;
  tarn_ToCodePage(CP_ACP, std::u16string_view(s, n), &a);
  return a;
}

template <class C>
struct Other;
template <>
struct Other<char16_t> {
  using type = char;
};
template <>
struct Other<char> {
  using type = char16_t;
};

// The parameter type does not let C be deduced, so callers name the output width: Convert<char>
// takes wide text and gives narrow.
template <class C>
std::basic_string<C> Convert(const typename Other<C>::type* s, size_t maxChars);
template <>
std::u16string Convert<char16_t>(const char* s, size_t maxChars) {
  return Widen(s, maxChars);
}
template <>
std::string Convert<char>(const char16_t* s, size_t maxChars) {
  return Narrow(s, maxChars);
}

// Each pass of the loop copies one literal character or parses one conversion: flags, width,
// precision, size, type. Arguments are taken from args in that order too, a '*' width first, then
// a '*' precision, then the value; changing the order would misread everything after it.
template <class C>
size_t Format(C* out, size_t cap, const C* fmt, va_list args, bool extended) {
  using O = typename Other<C>::type;
  Sink<C> sink(out, cap);
  if (!fmt) return sink.Finish();
  // The largest size_t, so that as a string limit it simply means no limit.
  const size_t kNoPrecision = static_cast<size_t>(-1);
  for (const C* p = fmt; *p;) {
    if (*p != '%') {
      sink.Put(*p++);
      continue;
    }
    ++p;
    // A lone '%' at the end of the format prints nothing.
    if (!*p) break;
    bool left = false, alt = false, zero = false, plus = false, space = false;
    // Flags may come in any order or repeat. Without extended, '+' ends the flags and is then
    // taken as the type: "%+d" prints "+d" and consumes no argument.
    for (;; ++p) {
      if (*p == '-') left = true;
      else if (*p == '#') alt = true;
      else if (*p == '0') zero = true;
      else if (extended && *p == '+') plus = true;
      else if (extended && *p == ' ') space = true;
      else break;
    }
    size_t width = 0;
    if (extended && *p == '*') {
      int w = va_arg(args, int);
      // A negative '*' width means left-justified: -8 acts as '-' with width 8.
      if (w < 0) {
        left = true;
        w = -w;
      }
      width = static_cast<size_t>(w);
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') width = width * 10 + static_cast<size_t>(*p++ - '0');
    }
    size_t precision = kNoPrecision;
    if (*p == '.') {
      ++p;
      // A '.' with no digits after it means precision 0, not a missing precision.
      precision = 0;
      if (extended && *p == '*') {
        int pr = va_arg(args, int);
        precision = pr < 0 ? kNoPrecision : static_cast<size_t>(pr);
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') precision = precision * 10 + static_cast<size_t>(*p++ - '0');
      }
    }
    Size size = Size::Default;
    bool wide = sizeof(C) == 2;  // %s/%c of this function's own width
    if (*p == 'l') {
      ++p;
      size = Size::Long;
      if (extended && *p == 'l') {
        ++p;
        size = Size::Int64;
      }
    } else if (*p == 'h') {
      ++p;
      size = Size::Short;
    } else if (*p == 'I' && p[1] == '6' && p[2] == '4') {
      p += 3;
      size = Size::Int64;
    } else if (*p == 'I' && p[1] == '3' && p[2] == '2') {
      p += 3;
      size = Size::Long;
    } else if (extended && (*p == 'z' || *p == 'I')) {
      // A bare 'I' gets here only after I64 and I32 have failed to match, so those tests must stay
      // ahead of this one.
      ++p;
      size = Size::SizeT;
    }
    C type = *p;
    // The format ended inside a conversion, as in "%5"; it is dropped without reading a value.
    if (!type) break;
    ++p;

    // The body must put exactly len characters, or the column comes out wrong. Width never cuts: 5
    // characters in width 2 are printed whole.
    auto pad = [&](size_t len, auto&& body) {
      if (!left && width > len) sink.Put(C(' '), width - len);
      body();
      if (left && width > len) sink.Put(C(' '), width - len);
    };

    switch (type) {
      case '%':
        sink.Put(C('%'));
        break;
      case 'c':
      case 'C': {
        // w tells whether the argument is wide. In the wide function %c is wide and %C narrow; in
        // the narrow one it is the reverse. An 'l' or 'h' then overrides this.
        bool w = (type == 'c') == wide;
        if (size == Size::Long) w = true;
        if (size == Size::Short) w = false;
        // Both character types arrive promoted to int through the variable arguments.
        int v = va_arg(args, int);
        std::basic_string<C> text;
        if (w == wide) {
          text = std::basic_string<C>(1, static_cast<C>(v));
        } else if constexpr (sizeof(C) == 2) {
          char ch = static_cast<char>(v);
          text = Widen(&ch, 1);
        } else {
          char16_t ch = static_cast<char16_t>(v);
          text = Narrow(&ch, 1);
        }
        // Widen and Narrow stop at a NUL and would leave the text empty.
        if (!v) text.assign(1, C(0));  // a NUL character is stored as one
        pad(text.size(), [&] { sink.Put(text.data(), text.size()); });
        break;
      }
      case 's':
      case 'S': {
        bool w = (type == 's') == wide;
        if (size == Size::Long) w = true;
        if (size == Size::Short) w = false;
        std::basic_string<C> text;
        if (w == wide) {
          const C* s = va_arg(args, const C*);
          if (!s) {
            static const char kNull[] = "(null)";
            for (const char* q = kNull; *q; ++q) text += C(*q);
          } else {
            size_t n = 0;
            while (n < precision && s[n]) ++n;
            text.assign(s, n);
          }
        } else {
          const O* s = va_arg(args, const O*);
          if (!s) {
            static const char kNull[] = "(null)";
            for (const char* q = kNull; *q; ++q) text += C(*q);
          } else {
            // Here precision limits the units read from the source.
            text = Convert<C>(s, precision);
          }
        }
        // Conversion can give more units than it read, so the limit is applied again to the
        // result. It also cuts the null text: "%.3s" of a null pointer prints "(nu".
        if (precision != kNoPrecision && text.size() > precision) text.resize(precision);
        pad(text.size(), [&] { sink.Put(text.data(), text.size()); });
        break;
      }
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'p': {
        bool isSigned = type == 'd' || type == 'i';
        unsigned long long magnitude = 0;
        bool negative = false;
        if (type == 'p') {
          magnitude = reinterpret_cast<ULONG_PTR>(va_arg(args, void*));
          // Pads a pointer with zeros to its full size, 16 digits in a 64-bit build.
          if (precision == kNoPrecision) precision = sizeof(void*) * 2;
        } else if (size == Size::Int64) {
          long long v = va_arg(args, long long);
          negative = isSigned && v < 0;
          // Negating in unsigned arithmetic also works for the most negative value, whose positive
          // counterpart does not fit in a long long.
          magnitude = isSigned ? (negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v))
                               : static_cast<unsigned long long>(v);
        } else if (size == Size::SizeT) {
          size_t v = va_arg(args, size_t);
          if (isSigned) {
            auto s = static_cast<std::ptrdiff_t>(v);
            negative = s < 0;
            magnitude = negative ? 0ULL - static_cast<unsigned long long>(s) : static_cast<unsigned long long>(s);
          } else {
            magnitude = v;
          }
        } else {
          int v = va_arg(args, int);
          // The argument was passed as an int and is cut to 16 bits here: 65535 prints as -1 with
          // %hd and as 65535 with %hu.
          if (size == Size::Short) v = isSigned ? static_cast<short>(v) : static_cast<unsigned short>(v);
          if (isSigned) {
            negative = v < 0;
            magnitude = negative ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(v))
                                 : static_cast<unsigned long long>(v);
          } else {
            // Going through unsigned int keeps the value to 32 bits, so -1 with %x gives eight f's
            // rather than sixteen.
            magnitude = static_cast<unsigned int>(v);
          }
        }
        unsigned base = (type == 'x' || type == 'X' || type == 'p') ? 16 : 10;
        const char* digitsSet = (type == 'x') ? "0123456789abcdef" : "0123456789ABCDEF";
        char digits[32];
        size_t nd = 0;
        // Digits are gathered lowest first and written out backwards below. The longest case, a
        // 64-bit value in decimal, takes 20 of the 32 places.
        for (unsigned long long m = magnitude; m; m /= base) digits[nd++] = digitsSet[m % base];
        // The loop yields no digit for zero, so one is added, except with precision 0, where zero
        // prints as nothing.
        if (nd == 0 && precision != 0) digits[nd++] = '0';
        size_t minDigits = precision == kNoPrecision ? 0 : precision;
        // Precision is a minimum digit count: "%.5d" of 42 has 2 digits and gets 3 zeros, giving
        // 00042.
        size_t zeros = minDigits > nd ? minDigits - nd : 0;
        std::basic_string<C> prefix;
        if (negative) prefix += C('-');
        else if (isSigned && plus) prefix += C('+');
        else if (isSigned && space) prefix += C(' ');
        if (alt && magnitude && (type == 'x' || type == 'X')) {
          prefix += C('0');
          prefix += C(type);
        }
        size_t len = prefix.size() + zeros + nd;
        // Zero padding gives way to '-' and to an explicit precision. The zeros go between sign
        // and digits: "%06d" of -42 has length 3, gains 3 zeros and prints -00042.
        if (zero && !left && precision == kNoPrecision && width > len) {
          zeros += width - len;
          len = width;
        }
        pad(len, [&] {
          sink.Put(prefix.data(), prefix.size());
          sink.Put(C('0'), zeros);
          for (size_t i = nd; i > 0; --i) sink.Put(C(digits[i - 1]));
        });
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (extended) {
          double v = va_arg(args, double);
          // At most 11 characters are used: '%', five flags, "*.*", the type and the NUL.
          char conv[32];
          size_t k = 0;
          conv[k++] = '%';
          if (left) conv[k++] = '-';
          if (alt) conv[k++] = '#';
          if (zero) conv[k++] = '0';
          if (plus) conv[k++] = '+';
          if (space) conv[k++] = ' ';
          conv[k++] = '*';
          conv[k++] = '.';
          conv[k++] = '*';
          conv[k++] = static_cast<char>(type);
          conv[k] = 0;
          // The limits keep the result inside buf: the longest %f is a sign, 309 digits, a point
          // and 4096 decimals, 4407 characters in all.
          int pr = precision == kNoPrecision ? 6 : static_cast<int>(precision > 4096 ? 4096 : precision);
          int wd = static_cast<int>(width > 4096 ? 4096 : width);
          char buf[8192];
          int n = std::snprintf(buf, sizeof buf, conv, wd, pr, v);
          if (n < 0) n = 0;
          // snprintf answers the length it wanted, which may exceed what it stored.
          size_t len = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
          for (size_t i = 0; i < len; ++i) sink.Put(C(buf[i]));
          break;
        }
        // Without extended, no double is read and the letter itself is printed.
        [[fallthrough]];
      default:
        // Not a conversion the formatter knows: the character stands for itself.
        sink.Put(type);
        break;
    }
  }
  return sink.Finish();
}

// wvsprintf: Win32 rules, 1024 characters at most including the NUL.
template <class C>
int Wvsprintf(C* out, const C* fmt, va_list args) {
  if (!out) return 0;
  size_t n = Format<C>(out, WSPRINTF_MAX, fmt, args, false);
  // Unlike Format, this answers the characters stored: a result of 2000 characters reports
  // WSPRINTF_MAX - 1.
  return static_cast<int>(n < WSPRINTF_MAX ? n : WSPRINTF_MAX - 1);
}

template <class C>
HRESULT StringCchVPrintf(C* dst, size_t cch, const C* fmt, va_list args) {
  // These cases leave dst untouched, as there may be no room even for a NUL.
  if (!dst || cch == 0 || cch > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  if (!fmt) {
    // The buffer is known to be usable here, so the caller gets an empty string along with the
    // error.
    dst[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  size_t n = Format<C>(dst, cch, fmt, args, true);
  // n leaves out the NUL, so n equal to cch is already too long: "abcd" with cch 4 stores "abc"
  // and reports the error. The shortened text stays in dst, terminated.
  return n < cch ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

}  // namespace

namespace tarn::detail {
// The template is local to this source, so other sources reach it through these two functions,
// which hand back the full length unclamped.
size_t FormatW(WCHAR* out, size_t cap, const WCHAR* fmt, va_list args, bool extended) {
  return Format<char16_t>(out, cap, fmt, args, extended);
}
size_t FormatA(char* out, size_t cap, const char* fmt, va_list args, bool extended) {
  return Format<char>(out, cap, fmt, args, extended);
}
}  // namespace tarn::detail

extern "C" {

// The type of out selects the character width of the template.
int WINAPI wvsprintfW(LPWSTR out, LPCWSTR fmt, va_list args) { return Wvsprintf(out, fmt, args); }

int WINAPIV wsprintfW(LPWSTR out, LPCWSTR fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = wvsprintfW(out, fmt, args);
  va_end(args);
  return n;
}

int WINAPI wvsprintfA(LPSTR out, LPCSTR fmt, va_list args) { return Wvsprintf(out, fmt, args); }

int WINAPIV wsprintfA(LPSTR out, LPCSTR fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = wvsprintfA(out, fmt, args);
  va_end(args);
  return n;
}

HRESULT StringCchVPrintfW(LPWSTR dst, size_t cch, LPCWSTR fmt, va_list args) {
  return StringCchVPrintf(dst, cch, fmt, args);
}

// The result is held in hr because va_end has to run before the function returns.
HRESULT StringCchPrintfW(LPWSTR dst, size_t cch, LPCWSTR fmt, ...) {
  va_list args;
  va_start(args, fmt);
  HRESULT hr = StringCchVPrintfW(dst, cch, fmt, args);
  va_end(args);
  return hr;
}

HRESULT StringCchVPrintfA(LPSTR dst, size_t cch, LPCSTR fmt, va_list args) {
  return StringCchVPrintf(dst, cch, fmt, args);
}

HRESULT StringCchPrintfA(LPSTR dst, size_t cch, LPCSTR fmt, ...) {
  va_list args;
  va_start(args, fmt);
  HRESULT hr = StringCchVPrintfA(dst, cch, fmt, args);
  va_end(args);
  return hr;
}

}  // extern "C"
