// Shared pieces of the job-ticket sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tarncore/fid.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnpjl/pjl.h"

namespace tarnpjl {

// Placeholders that the graphics driver fills in later at the offsets the
// header records: whole lines with a five-digit field (the value known so
// far, blank-padded), and the booklet's line of blanks, as wide as the
// command set's booklet attribute can grow.
struct PlaceholderLine {
  const char* lead;
  const char* tail;
};
inline constexpr int kPlaceholderDigits = 5;
inline constexpr PlaceholderLine kSide2StartLine{"@PJL SET IWASIDE2START=", ""};
inline constexpr PlaceholderLine kHcpnLine{"@PJL SET JOBATTR=\"@HCPN=", "\""};
constexpr std::size_t Width(const PlaceholderLine& line) {
  return std::char_traits<char>::length(line.lead) + kPlaceholderDigits + std::char_traits<char>::length(line.tail);
}
inline constexpr std::size_t kBookletBlanksQuoted = 38;
inline constexpr std::size_t kBookletBlanksPlain = 20;

// The texts of the placeholders for a known value: a line's lead, the value
// in its five-digit field and its tail; the booklet attribute of the
// command set (`jobattr`: the quoted form).
std::string PlaceholderLineText(const PlaceholderLine& line, unsigned value);
std::string BookletText(bool jobattr, unsigned value);

std::size_t WideLength(const WCHAR* s);

// One header build: the model, the context, the output and what the writers share.
struct Build {
  DddContext* model = nullptr;
  PjlJobContext* context = nullptr;
  PjlOutput* out = nullptr;
  ModelFeatureBits features;
  std::uint32_t w0 = 0;
  bool jobattr = false;
  int modelKind = 0;
  HMODULE qjcl = nullptr;  // job-attribute library, loaded on first use
  // A settings-named file read into the header (the fax job text): deleted
  // only once the header is built, so that a failed build can be tried again.
  std::u16string readFile;
};

int AppendLineEnd(PjlOutput* out);
// A value (cleaned as pjl_AppendValue cleans it) in at most `maxBytes`
// bytes and the room left: cut at a whole character, never inside a UTF-8
// sequence or a double-byte character.
int AppendValueWithin(const WCHAR* text, std::size_t maxBytes, PjlOutput* out);

// A copy of the text of a string setting, at most as long as its field
// (empty when unreadable). Texts inside a DEVMODE need not be aligned, so
// they are always copied bytewise.
std::u16string SettingTextIn(void* settings, void* printerData, std::uint16_t id);
std::u16string CopyUnaligned(const void* text, std::size_t maxChars = 4096);

// The job's settings through any context that carries them (`settings` and
// `printerData`: the header's, the document monitor's). Setting reads a
// value (0 when it cannot be read or its size differs).
template <typename Context>
std::uint64_t Setting(const Context* c, std::uint16_t id, std::uint16_t type) {
  return c == nullptr ? 0 : fid_GetValueOfType(c->settings, c->printerData, id, type);
}
template <typename Context>
std::u16string SettingText(const Context* c, std::uint16_t id) {
  return c == nullptr ? std::u16string() : SettingTextIn(c->settings, c->printerData, id);
}

// A wide text in the ANSI code page, cut at a whole character so that it
// fits `capacity` bytes with its NUL (unbounded by default).
std::string AnsiText(const WCHAR* text, std::size_t capacity = SIZE_MAX);

// Marker record blocks.
int WriteBookletPlaceholder(Build* b);
int WriteQjclGroup(Build* b);
int WriteFaxDestinations(Build* b);
void ReleaseQjcl(Build* b);

}  // namespace tarnpjl
