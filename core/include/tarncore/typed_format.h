// printf-style formatting over typed arguments. A conversion that does not
// match its argument's kind, or has no argument, is written as "?" instead of
// reading memory it was not given.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>

namespace tarncore {

class FormatArg {
 public:
  enum class Kind { kSigned, kUnsigned, kWide, kNarrow };

  template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
  FormatArg(T v) : kind_(Kind::kSigned), int_(static_cast<std::int64_t>(v)) {}  // NOLINT
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T>, int> = 0>
  FormatArg(T v) : kind_(Kind::kUnsigned), uint_(static_cast<std::uint64_t>(v)) {}  // NOLINT
  FormatArg(const char16_t* s) : kind_(Kind::kWide), wide_(s) {}  // NOLINT
  FormatArg(const std::u16string& s) : kind_(Kind::kWide), wide_(s.c_str()) {}  // NOLINT
  FormatArg(const char* s) : kind_(Kind::kNarrow), narrow_(s) {}  // NOLINT

  Kind kind() const { return kind_; }
  bool IsNumber() const { return kind_ == Kind::kSigned || kind_ == Kind::kUnsigned; }
  bool IsText() const { return !IsNumber(); }
  std::int64_t AsSigned() const { return kind_ == Kind::kSigned ? int_ : static_cast<std::int64_t>(uint_); }
  std::uint64_t AsUnsigned() const {
    return kind_ == Kind::kUnsigned ? uint_ : static_cast<std::uint64_t>(int_);
  }
  const char16_t* Wide() const { return kind_ == Kind::kWide ? wide_ : nullptr; }
  const char* Narrow() const { return kind_ == Kind::kNarrow ? narrow_ : nullptr; }

 private:
  Kind kind_;
  union {
    std::int64_t int_;
    std::uint64_t uint_;
    const char16_t* wide_;
    const char* narrow_;
  };
};

// Supports %%, flags '-' '0' '+' ' ', a width, a precision, the length
// modifiers h l ll I64 (ignored: the argument knows its own width) and the
// conversions d i u x X o c s S p. Narrow text arguments are taken as Latin-1.
// Integer conversions cut the value to 32 bits unless "ll" or "I64" is given,
// as printf does with an int argument.
std::u16string FormatTyped(const char16_t* format, std::span<const FormatArg> args);

template <typename... Args>
std::u16string Format(const char16_t* format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return FormatTyped(format, std::span<const FormatArg>(list, sizeof...(Args)));
}

}  // namespace tarncore
