// Bounded appending to a job header, the output encoding, and the cleaning of
// values that go into PJL lines.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <string>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/winnls.h"
#include "pjl_internal.h"

namespace {
// -1 means no mode has been settled yet. The first read turns it into 0 and pjl_SetUtf8Mode stores
// 1; after that, only the test reset brings -1 back.
std::atomic<std::int16_t> g_encoding{-1};

void LocalClock(SYSTEMTIME* t) { GetLocalTime(t); }
// Null selects LocalClock, so SetClock(nullptr) goes back to the system's local time.
std::atomic<tarnpjl::ClockFn> g_clock{nullptr};
std::atomic<std::int32_t> g_clockSlot{4};

// Appends `n` bytes and the NUL behind them, or fails without writing.
int PutBytes(const char* bytes, std::size_t n, PjlOutput* out) {
  if (out == nullptr || out->base == nullptr) return kPjlErrNoOutput;
  // `n` leaves out the NUL, so one more byte is asked for: with Remaining() at 10 the 9 bytes of
  // pjl_WriteUel fit, at 9 they fail.
  if (n + 1 > out->Remaining()) return kPjlErrNoRoom;
  std::memcpy(out->End(), bytes, n);
  out->length += n;
  out->base[out->length] = 0;
  return static_cast<int>(n);
}

// The second range takes in DEL and 0x80 to 0x9F, which are control characters as UTF-16 units.
// pjl_CleanAnsiValue can't share this test, because there the same numbers may be parts of
// characters.
bool IsControl(std::uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

UINT OutputCodePage() { return pjl_GetEncodingMode() == 1 ? CP_UTF8 : CP_ACP; }
}  // namespace

namespace tarnpjl {

std::size_t WideLength(const WCHAR* s) {
  std::size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

int AppendLineEnd(PjlOutput* out) { return PutBytes("\n", 1, out); }

// The limit counts converted bytes, not characters, since one character can take several bytes in
// UTF-8. Cleaning and conversion work on local copies and only the result reaches PutBytes, so a
// failed conversion leaves the header untouched. With maxBytes 5 and Remaining() 100, the local
// buffer has 6 bytes, the last for the NUL.
int AppendValueWithin(const WCHAR* text, std::size_t maxBytes, PjlOutput* out) {
  if (out == nullptr || out->base == nullptr) return kPjlErrNoOutput;
  std::u16string clean = text ? std::u16string(text) : std::u16string();
  pjl_CleanValue(clean.data());
  // Without the test, 0 - 1 would turn into an enormous room in std::size_t.
  const std::size_t room = out->Remaining() > 0 ? out->Remaining() - 1 : 0;  // the NUL stays
  // INT_MAX - 1 keeps bound + 1 within the int that the converter takes.
  const std::size_t bound = std::min({maxBytes, room, static_cast<std::size_t>(INT_MAX - 1)});
  std::string bytes(bound + 1, '\0');
  if (utl_WideToMultiByteBuf(OutputCodePage(), clean.c_str(), bytes.data(), static_cast<int>(bound + 1)) <= 0)
    return kPjlErrConvert;
  return PutBytes(bytes.c_str(), std::strlen(bytes.c_str()), out);
}

void SetClock(ClockFn fn) { g_clock = fn; }
void ReadLocalTime(SYSTEMTIME* local) {
  // Loaded once, so a SetClock(nullptr) from another thread can't slip in between the null test
  // and the call.
  ClockFn fn = g_clock.load();
  (fn ? fn : LocalClock)(local);
}
void SetClockSlot(std::int32_t slot) { g_clockSlot = slot; }
std::int32_t ClockSlot() { return g_clockSlot; }

std::u16string CopyUnaligned(const void* text, std::size_t maxChars) {
  std::u16string s;
  if (text == nullptr) return s;
  const auto* p = static_cast<const std::uint8_t*>(text);
  for (std::size_t i = 0; i < maxChars; ++i) {
    char16_t ch;
    // The text may start at an odd address, where reading a char16_t directly would be undefined;
    // copying two bytes works at any address.
    std::memcpy(&ch, p + 2 * i, 2);
    if (ch == 0) break;
    s.push_back(ch);
  }
  return s;
}

std::u16string SettingTextIn(void* settings, void* printerData, std::uint16_t id) {
  tarncore::FidValueHolder h;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  // A failed read and a setting of another type both give an empty string, so callers can't tell
  // them from an empty text.
  if (fid_GetValue(id, settings, printerData, &type, &size, &h) != tarndm::kDmaOk || type != 6) return {};
  // The size is in bytes: 7 allows 3 whole characters, and zero or less allows none.
  return CopyUnaligned(h.Pointer(), size > 0 ? static_cast<std::size_t>(size) / 2 : 0);
}

std::string AnsiText(const WCHAR* text, std::size_t capacity) {
  if (text == nullptr || *text == 0 || capacity == 0) return {};
  const int need = utl_WideToMultiByteBuf(CP_ACP, text, nullptr, 0);  // bytes and the NUL
  if (need <= 0) return {};
  // Both numbers include the NUL. "Tray" needs 5, so a capacity of 260 still gives size 5, and the
  // resize below brings the string to 4.
  const int size = capacity < static_cast<std::size_t>(need) ? static_cast<int>(capacity) : need;
  std::string s(static_cast<std::size_t>(size), '\0');
  utl_WideToMultiByteBuf(CP_ACP, text, s.data(), size);
  s.resize(std::strlen(s.c_str()));
  return s;
}

}  // namespace tarnpjl

namespace tarnpjl::testing {
void ResetEncodingMode() { g_encoding = -1; }
}  // namespace tarnpjl::testing

// The exchange succeeds only while the mode is -1, so a 1 stored earlier survives. A mode settled
// at 0 by this read can still be changed by a later pjl_SetUtf8Mode.
std::int16_t pjl_GetEncodingMode() {
  std::int16_t expected = -1;
  g_encoding.compare_exchange_strong(expected, 0);
  return g_encoding.load();
}

void pjl_SetUtf8Mode() { g_encoding = 1; }

// Each character is replaced by exactly one other, so the text keeps its length and can be changed
// in place. A line feed would end the PJL line and a double quote would end a quoted value. The
// text a"b becomes a'b and the result is 1.
int pjl_CleanValue(WCHAR* text) {
  int changed = 0;
  if (text == nullptr) return 0;
  for (; *text; ++text) {
    if (IsControl(*text)) {
      *text = u' ';
      ++changed;
    } else if (*text == u'"') {
      *text = u'\'';
      ++changed;
    }
  }
  return changed;
}

int pjl_CleanAnsiValue(char* text) {
  int changed = 0;
  if (text == nullptr) return 0;
  for (; *text; ++text) {
    const auto c = static_cast<unsigned char>(*text);
    // Only the 7-bit controls: bytes from 0x80 up may be halves of
    // double-byte characters in an ANSI text.
    if (c < 0x20 || c == 0x7F) {
      *text = ' ';
      ++changed;
    } else if (c == '"') {
      *text = '\'';
      ++changed;
    }
  }
  return changed;
}

int pjl_AppendWide(const WCHAR* text, PjlOutput* out) {
  if (out == nullptr || out->base == nullptr) return kPjlErrNoOutput;
  // Empty text still goes through PutBytes, so an output without room for even the NUL reports an
  // error instead of 0.
  if (text == nullptr || *text == 0) return PutBytes("", 0, out);
  const UINT cp = OutputCodePage();
  const int need = WideCharToMultiByte(cp, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (need <= 0) return kPjlErrConvert;
  // `need` already counts the NUL, so nothing is added here: "A4" needs 3 bytes, fits a
  // Remaining() of 3 and lengthens the header by 2.
  if (static_cast<std::size_t>(need) > out->Remaining()) return kPjlErrNoRoom;
  const int got = WideCharToMultiByte(cp, 0, text, -1, out->End(), need, nullptr, nullptr);
  if (got != need) {
    // The failed conversion may have overwritten the old NUL; putting it back ends the header at
    // its unchanged length.
    out->base[out->length] = 0;
    return kPjlErrConvert;
  }
  out->length += static_cast<std::size_t>(need - 1);
  return need - 1;
}

int pjl_AppendAnsi(const char* text, PjlOutput* out) {
  if (out == nullptr || out->base == nullptr) return kPjlErrNoOutput;
  if (text == nullptr) text = "";
  // Outside mode 1 the bytes pass through as they are. In mode 1 they go through UTF-16 to UTF-8,
  // which can change their number, so the room check is left to pjl_AppendWide.
  if (pjl_GetEncodingMode() != 1) return PutBytes(text, std::strlen(text), out);
  const int chars = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (chars <= 0) return kPjlErrConvert;
  std::u16string wide(static_cast<std::size_t>(chars), u'\0');
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), chars) != chars) return kPjlErrConvert;
  return pjl_AppendWide(wide.c_str(), out);
}

int pjl_AppendPair(const WCHAR* keyword, const WCHAR* value, PjlOutput* out) {
  const std::size_t mark = out ? out->length : 0;
  const int a = pjl_AppendWide(keyword, out);
  if (a < 0) return a;
  const int b = pjl_AppendWide(value, out);
  if (b < 0) {
    // Takes the keyword back out, so a pair is written whole or not at all. `out` can't be null
    // here, because the keyword's append would have failed first.
    out->length = mark;
    out->base[mark] = 0;
    return b;
  }
  return a + b;
}

int pjl_AppendValue(const WCHAR* text, PjlOutput* out) {
  std::u16string clean = text ? std::u16string(text) : std::u16string();
  pjl_CleanValue(clean.data());
  return pjl_AppendWide(clean.c_str(), out);
}

int pjl_AppendAnsiValue(const char* text, PjlOutput* out) {
  std::string clean = text ? std::string(text) : std::string();
  pjl_CleanAnsiValue(clean.data());
  return pjl_AppendAnsi(clean.c_str(), out);
}

int pjl_WriteUel(PjlOutput* out) { return PutBytes("\x1b%-12345X", 9, out); }

// Writes a single byte without a NUL; the caller has to go by the returned count.
int pjl_GetLineEnd(char* buffer) {
  if (buffer == nullptr) return kPjlErrNoOutput;
  buffer[0] = '\n';
  return 1;
}

int pjl_GetSetting(std::uint16_t id, const PjlJobContext* context, std::uint16_t type, void* out) {
  if (context == nullptr || out == nullptr) return kPjlErrRead;
  tarncore::FidValueHolder holder;
  std::uint16_t got = 0;
  std::int32_t size = 0;
  const std::uint16_t rc = fid_GetValue(id, context->settings, context->printerData, &got, &size, &holder);
  if (rc == tarndm::kDmaNoRange) return kPjlErrUnavailable;
  if (rc != tarndm::kDmaOk) return kPjlErrRead;
  switch (type) {
    case 1: case 4: case 5: case 10: {
      const std::uint32_t v = holder.Low32();
      std::memcpy(out, &v, 4);
      return 1;
    }
    case 2: case 3: std::memcpy(out, holder.bytes, 2); return 1;
    case 6: {
      // The value is about to be used as a pointer, so the stored type must be text as well as the
      // requested one.
      if (got != 6) return kPjlErrRead;
      const void* p = holder.Pointer();
      std::memcpy(out, &p, sizeof p);
      return 1;
    }
    case 8: std::memcpy(out, holder.bytes, 1); return 1;
    default: return kPjlErrRead;
  }
}

int pjl_SettingDiffers(std::uint16_t id, const PjlJobContext* context, std::uint16_t type, const void* reference) {
  if (reference == nullptr) return kPjlErrRead;
  alignas(8) std::uint8_t slot[8] = {};
  const int rc = pjl_GetSetting(id, context, type, slot);
  // Error codes pass through unchanged, so a caller must compare with 1 and not just test for
  // nonzero.
  if (rc != 1) return rc;
  switch (type) {
    case 1: case 4: case 5: case 10: return std::memcmp(slot, reference, 4) != 0;
    case 2: case 3: return std::memcmp(slot, reference, 2) != 0;
    case 8: return slot[0] != *static_cast<const std::uint8_t*>(reference);
    case 6: {
      const WCHAR* a;
      std::memcpy(&a, slot, sizeof a);
      // CopyUnaligned turns null into an empty string, so without this line a missing text would
      // equal an empty reference.
      if (a == nullptr) return 1;
      return tarnpjl::CopyUnaligned(a) != tarnpjl::CopyUnaligned(reference);
    }
    default: return kPjlErrRead;
  }
}
