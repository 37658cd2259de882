// The texts the StartDoc checks exchange with outside components, read and
// built without a DC so that hostile or broken input can be tested alone.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "tarnpjl/pjl.h"
#include "tarnplat/winbase.h"
#include "tarnui/print_checks.h"
#include "tarnui/ui_text.h"

namespace tarnui {

// Reads and builds the short texts that pass between the StartDoc checks and outside components,
// and tests a one-time fax file before it is used. The functions share no state and need no order
// of calls; only the character range list goes through several steps, using the private helpers
// for commas and hex numbers. The readers answer malformed text with false or with the part that
// could be read, never with an exception for bad digits.
bool evt_StripFaxLeadingLines(char* block, std::size_t size) {
  if (block == nullptr) return false;
  const std::size_t used = static_cast<std::size_t>(std::find(block, block + size, '\0') - block);
  const char* first = static_cast<const char*>(std::memchr(block, '\n', used));
  if (first == nullptr) return false;
  const std::size_t afterFirst = static_cast<std::size_t>(first - block) + 1;
  const char* second = static_cast<const char*>(std::memchr(block + afterFirst, '\n', used - afterFirst));
  if (second == nullptr) return false;
  const std::size_t cut = static_cast<std::size_t>(second - block) + 1;
  // Bytes behind the text move along, then the freed end is zeroed, so the rest stays terminated
  // even in a full block. "a\nb\nc" in 6 bytes has cut 4 and leaves "c" followed by NULs.
  std::memmove(block, block + cut, size - cut);
  std::memset(block + size - cut, 0, cut);
  return true;
}

// Reads NUL-terminated name=value entries and keeps only the values, so callers must go by their
// order. An empty entry or one without '=' ends the list, but values read before it stay:
// "A=1\0B=2\0\0" gives "1" and "2".
std::vector<std::string> auth_ParseComAnswer(const char* answer, std::size_t size) {
  std::vector<std::string> values;
  if (answer == nullptr) return values;
  std::size_t at = 0;
  while (values.size() < kComAnswerEntries && at < size) {
    const char* entry = answer + at;
    const char* end = static_cast<const char*>(std::memchr(entry, '\0', size - at));
    // An entry the buffer ends inside of is no answer.
    if (end == nullptr || end == entry) break;
    const char* equals = static_cast<const char*>(std::memchr(entry, '=', static_cast<std::size_t>(end - entry)));
    if (equals == nullptr) break;
    values.emplace_back(equals + 1, end);
    at += static_cast<std::size_t>(end - entry) + 1;
  }
  return values;
}

namespace {

// Eight hex digits fit a 32-bit unsigned long, so stoul cannot overflow. The digit test also
// refuses signs, blanks and "0x", which stoul would accept.
bool ParseHex(const std::string& text, unsigned long* value) {
  if (text.empty() || text.size() > 8) return false;
  for (const char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  *value = std::stoul(text, nullptr, 16);
  return true;
}

// Removes (with `skip` characters after it) or replaces the first comma and
// every second comma after it.
std::string EveryOtherComma(const std::string& text, std::size_t skip, const char* replacement) {
  std::string out;
  bool odd = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ',') {
      out.push_back(text[i]);
      continue;
    }
    if (odd) {
      if (replacement) out += replacement;
      // The loop's own ++i passes the comma, so this skips only what follows it. Commas among the
      // skipped characters do not flip `odd`.
      i += skip;
    } else {
      out.push_back(',');
    }
    odd = !odd;
  }
  return out;
}

}  // namespace

// Double-byte example: "81,40,9F,FC" first becomes "81,9F", then "81-9F". Single-byte text goes
// straight to the second step, so "20,7E" becomes "20-7E".
std::string evt_CharRangeListFromText(const std::string& joined, bool doubleByte) {
  // With double-byte ranges every trail byte is dropped: the lead bytes are the ranges.
  const std::string pairs = EveryOtherComma(doubleByte ? EveryOtherComma(joined, 2, nullptr) : joined, 0, "-");
  std::string out;
  std::size_t start = 0;
  while (start <= pairs.size()) {
    std::size_t end = pairs.find(',', start);
    if (end == std::string::npos) end = pairs.size();
    const std::string item = pairs.substr(start, end - start);
    const std::size_t dash = item.find('-');
    unsigned long lo = 0, hi = 0;
    // A bound left without a partner, a bad number or a reversed range drops that item alone; the
    // others are kept.
    if (dash != std::string::npos && ParseHex(item.substr(0, dash), &lo) && ParseHex(item.substr(dash + 1), &hi) &&
        lo <= hi) {
      if (!out.empty()) out.push_back(',');
      // A range of one value is written as a single number: "80-80" becomes "80".
      out += lo == hi ? item.substr(0, dash) : item;
    }
    start = end + 1;
  }
  return out;
}

std::u16string evt_HelperCommandLine(const std::u16string& program, DWORD jobId, const std::u16string& language,
                                     int tray, const std::u16string& printerName, int duplex) {
  auto number = [](long long v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
  };
  std::u16string line = uiu_QuoteCommandArgument(program);
  // Switch and value are quoted together, so a value with spaces stays attached to its switch.
  line += u" " + uiu_QuoteCommandArgument(u"/ID:" + number(jobId));
  line += u" " + uiu_QuoteCommandArgument(u"/LOCALE:" + language);
  line += u" " + uiu_QuoteCommandArgument(u"/TRAY:" + number(tray));
  line += u" " + uiu_QuoteCommandArgument(u"/PNAME:" + printerName);
  line += u" " + uiu_QuoteCommandArgument(u"/DUPLEX:" + number(duplex));
  return line;
}

}  // namespace tarnui

namespace tarnui {

int evt_CheckOneTimeFaxFile(const char16_t* path) {
  if (!path || !*path || !tarnpjl::IsDriverTempFile(reinterpret_cast<const WCHAR*>(path))) return kCheckStop;
  // Only reading is shared, so the open fails while another process holds the file open for
  // writing, and the check stops.
  HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kCheckStop;
  LARGE_INTEGER size{};
  const bool filled = GetFileSizeEx(file, &size) && size.QuadPart > 0;
  CloseHandle(file);
  return filled ? kCheckGoOn : kCheckStop;
}

}  // namespace tarnui
