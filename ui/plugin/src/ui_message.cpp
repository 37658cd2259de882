// The bounded message formatter of DevQueryPrintEx.

#include <algorithm>
#include <cstring>
#include <string>

#include "tarnplat/resource.h"
#include "tarnui/plugin.h"

namespace {

// Characters of a resource string placed by "%!".
constexpr int kResourceTextChars = 256;

// Walks the format once and hands out arguments strictly in order. When they run out, take answers
// null, so a format with more conversions than arguments never reads past the span. With 3 and
// "tray" as arguments, "%d in %s" becomes "3 in tray".
std::u16string Expand(HMODULE resources, const WCHAR* format, std::span<const tarncore::FormatArg> args) {
  std::u16string text;
  std::size_t next = 0;
  auto take = [&]() -> const tarncore::FormatArg* { return next < args.size() ? &args[next++] : nullptr; };
  for (const WCHAR* p = format; *p; ++p) {
    // A percent sign that ends the format is copied as plain text; without the look at p[1] the
    // step below would land on the terminator and the loop would run past it.
    if (*p != u'%' || p[1] == 0) {
      text.push_back(*p);
      continue;
    }
    const WCHAR conversion = *++p;
    switch (conversion) {
      case u's': {
        const tarncore::FormatArg* arg = take();
        const char16_t* wide = arg ? arg->Wide() : nullptr;
        // A missing or non-text argument prints as one space, whereas the numeric conversions
        // print nothing in that case.
        text += wide ? std::u16string(wide) : std::u16string(u" ");
        break;
      }
      case u'd': case u'u': case u'x': case u'X': {
        const tarncore::FormatArg* arg = take();
        if (arg && arg->IsNumber()) {
          const char16_t spec[] = {u'%', conversion, 0};
          text += tarncore::Format(spec, *arg);
        }
        break;
      }
      case u'c': {
        const tarncore::FormatArg* arg = take();
        if (arg && arg->IsNumber()) text.push_back(static_cast<char16_t>(arg->AsUnsigned()));
        break;
      }
      case u'!': {
        const tarncore::FormatArg* arg = take();
        WCHAR loaded[kResourceTextChars + 1] = {};
        // LoadStringW cuts longer strings to the 256 characters the buffer holds; an id without a
        // string adds nothing.
        if (arg && arg->IsNumber() && resources &&
            LoadStringW(resources, static_cast<UINT>(arg->AsUnsigned()), loaded, kResourceTextChars + 1) > 0)
          text += loaded;
        break;
      }
      default:
        // No argument is used up here: "%%" prints one percent sign, and an unknown letter prints
        // as itself.
        text.push_back(conversion);
        break;
    }
  }
  return text;
}

}  // namespace

// Returns the characters written without the terminator, while needed receives the full length
// with it. For the text "Hello" and size 4, needed is 6, "Hel" is written and 3 comes back, so a
// caller detects a cut by comparing needed with size.
int ui_FormatMessage(HMODULE resources, WCHAR* buffer, DWORD size, DWORD* needed, const WCHAR* format,
                     std::span<const tarncore::FormatArg> args) {
  const std::u16string text = format ? Expand(resources, format, args) : std::u16string();
  if (needed) *needed = static_cast<DWORD>(text.size() + 1);
  // Without a buffer or room for more than the terminator nothing is
  // written beyond what fits.
  if (!buffer || size == 0) return 0;
  const std::size_t written = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), written * sizeof(WCHAR));
  buffer[written] = 0;
  buffer[size - 1] = 0;
  return static_cast<int>(written);
}
