// printf-style formatting over typed arguments.
#include "tarncore/typed_format.h"

namespace tarncore {

namespace {

// The digits are written from the end of the buffer backwards, so they need no reversal, and 64
// units would hold a 64-bit value even in base 2. The do loop runs once for zero, which yields "0"
// instead of an empty string.
std::u16string Digits(std::uint64_t v, unsigned base, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char16_t buffer[64];
  std::size_t n = sizeof buffer / sizeof buffer[0];
  do {
    buffer[--n] = static_cast<char16_t>(set[v % base]);
    v /= base;
  } while (v != 0);
  return std::u16string(buffer + n, buffer + sizeof buffer / sizeof buffer[0]);
}

}  // namespace

// Conversions take their arguments in order, and a missing or unsuitable argument prints as "?".
// Width and precision are read as digits, so a '*' falls into the default case and stays as text.
std::u16string FormatTyped(const char16_t* format, std::span<const FormatArg> args) {
  std::u16string out;
  if (format == nullptr) return out;
  std::size_t next = 0;
  for (const char16_t* p = format; *p != 0; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    const char16_t* start = p;
    ++p;
    if (*p == u'%') {
      out.push_back(u'%');
      continue;
    }
    bool left = false, zero = false, plus = false, space = false;
    for (;; ++p) {
      if (*p == u'-') left = true;
      else if (*p == u'0') zero = true;
      else if (*p == u'+') plus = true;
      else if (*p == u' ') space = true;
      else break;
    }
    std::size_t width = 0;
    while (*p >= u'0' && *p <= u'9') width = width * 10 + static_cast<std::size_t>(*p++ - u'0');
    if (width > 4096) width = 4096;
    int precision = -1;
    if (*p == u'.') {
      ++p;
      precision = 0;
      while (*p >= u'0' && *p <= u'9' && precision < 4096) precision = precision * 10 + (*p++ - u'0');
    }
    bool wide64 = false;
    // An h or a single l is consumed without changing the result. Only ll and I64 select 64 bits.
    if (*p == u'h') {
      ++p;
    } else if (*p == u'l') {
      ++p;
      if (*p == u'l') {
        ++p;
        wide64 = true;
      }
    } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
      p += 3;
      wide64 = true;
    }
    const char16_t conv = *p;
    if (conv == 0) {  // a format ending inside a conversion: keep it as text
      out.append(start);
      // p already stands on the terminator, so leaving the loop here keeps its ++p from stepping
      // past the end.
      break;
    }
    const FormatArg* arg = next < args.size() ? &args[next] : nullptr;
    ++next;
    std::u16string body;
    std::u16string sign;
    bool numeric = true;
    bool ok = arg != nullptr;
    switch (conv) {
      case u'd': case u'i':
        if (ok && arg->IsNumber()) {
          std::int64_t v = arg->AsSigned();
          // Without a 64-bit prefix only the low 32 bits count, so 0xFFFFFFFF prints as -1.
          if (!wide64) v = static_cast<std::int32_t>(static_cast<std::uint32_t>(arg->AsUnsigned()));
          // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose
          // magnitude does not fit the signed type.
          const std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
          if (v < 0) sign = u"-";
          else if (plus) sign = u"+";
          else if (space) sign = u" ";
          body = Digits(mag, 10, false);
        } else {
          ok = false;
        }
        break;
      case u'u': case u'x': case u'X': case u'o':
        if (ok && arg->IsNumber()) {
          std::uint64_t v = arg->AsUnsigned();
          if (!wide64) v &= 0xFFFFFFFFu;
          body = Digits(v, conv == u'u' ? 10 : conv == u'o' ? 8 : 16, conv == u'X');
        } else {
          ok = false;
        }
        break;
      case u'p':
        if (ok && arg->IsNumber()) body = Digits(arg->AsUnsigned(), 16, true);
        else ok = false;
        break;
      case u'c':
        numeric = false;
        if (ok && arg->IsNumber()) body.push_back(static_cast<char16_t>(arg->AsUnsigned()));
        else ok = false;
        break;
      case u's': case u'S':
        numeric = false;
        if (ok && arg->IsText()) {
          if (arg->Wide() != nullptr) {
            body = arg->Wide();
          } else if (arg->Narrow() != nullptr) {
            // Bytes are widened one by one without a code page, so 0xE9 becomes U+00E9.
            for (const char* s = arg->Narrow(); *s != 0; ++s)
              body.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
          } else {
            body = u"(null)";
          }
          // Precision cuts the text after it was copied up to its terminator, so even "%.3s" needs
          // a terminated argument.
          if (precision >= 0 && body.size() > static_cast<std::size_t>(precision)) body.resize(precision);
        } else {
          ok = false;
        }
        break;
      default:  // not a conversion: keep the text as it stands
        out.append(start, p + 1);
        // The argument goes back to the next conversion: "%y %d" with the single argument 5 gives
        // "%y 5".
        --next;
        continue;
    }
    // Clearing numeric keeps precision and zero fill away from the placeholder, so a failed "%05d"
    // gives four spaces and "?".
    if (!ok) {
      body = u"?";
      sign.clear();
      numeric = false;
    }
    // The sign is not counted as a digit: "%.3d" of -7 gives "-007". A precision also turns off
    // zero fill to the width below.
    if (numeric && precision >= 0 && body.size() < static_cast<std::size_t>(precision))
      body = std::u16string(static_cast<std::size_t>(precision) - body.size(), u'0') + body;
    const std::size_t len = sign.size() + body.size();
    if (len >= width) {
      out += sign;
      out += body;
    } else if (left) {
      out += sign;
      out += body;
      out.append(width - len, u' ');
    } else if (zero && numeric && precision < 0) {
      // The sign goes before the zeros, so "%05d" of -42 gives "-0042".
      out += sign;
      out.append(width - len, u'0');
      out += body;
    } else {
      out.append(width - len, u' ');
      out += sign;
      out += body;
    }
  }
  return out;
}

}  // namespace tarncore
