// The annotation record's texts and the lines they are printed as.
#include <algorithm>
#include <cstring>
#include <string>

#include "tarnui/watermark.h"

namespace tarnui {
namespace esc = tarndraw::esc;

namespace {

// Uses the same layout as SetPosition in the annotation code: 16-bit values, two bytes apart, in
// item order. The two must change together.
std::int16_t Position(const std::uint8_t* record, int item) {
  std::int16_t v;
  std::memcpy(&v, record + esc::kRecordValuesOffset + 2 * item, sizeof v);
  return v;
}

std::uint16_t PageNumber(const std::uint8_t* record) {
  std::uint16_t v;
  std::memcpy(&v, record + esc::kRecordSheetNoOffset, sizeof v);
  return v;
}

// The record part an item's text lives in (the page number has none).
esc::AnnotationPart PartOf(int item) {
  // The default covers the time item. The page item would end up there as well, so callers have to
  // deal with it before asking.
  switch (item) {
    case kItemUser: return esc::kPartUser;
    case kItemHost: return esc::kPartHost;
    case kItemDocument: return esc::kPartDocument;
    case kItemDate: return esc::kPartDate;
    default: return esc::kPartTime;
  }
}

}  // namespace

// Keeps one character of the part for the terminator: a part of 32 bytes takes 15 characters and
// longer text is cut. The whole part is cleared first, so a short text leaves no rest of a longer
// one.
void wmk_SetRecordText(std::uint8_t* record, esc::AnnotationPart part, const std::u16string& text) {
  std::uint8_t* at = record + esc::kPartOffset[part];
  const std::size_t room = esc::kPartSize[part] / sizeof(char16_t) - 1;
  const std::size_t chars = std::min(text.size(), room);
  std::memset(at, 0, esc::kPartSize[part]);
  std::memcpy(at, text.data(), chars * sizeof(char16_t));
}

std::u16string wmk_RecordText(const std::uint8_t* record, esc::AnnotationPart part) {
  const std::uint8_t* at = record + esc::kPartOffset[part];
  std::u16string text;
  // Stops at the part's end even without a terminator, so it cannot run into the next part.
  for (std::size_t i = 0; i + 1 < esc::kPartSize[part]; i += 2) {
    char16_t c;
    std::memcpy(&c, at + i, sizeof c);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// Items that share a position become one line, joined by " : " in item order. If user and host are
// both at 2 and the page at 5, the result is "guest : guest\PC7" at 2 and the page number with its
// suffix at 5. Lines come in the order of their first item.
std::vector<AnnotationLine> wmk_JoinAnnotationLines(const std::uint8_t* record, const std::u16string& pageSuffix) {
  std::int16_t positions[kItemCount];
  for (int i = 0; i < kItemCount; ++i) positions[i] = Position(record, i);
  auto textOf = [&](int item) {
    if (item == kItemPage) {
      const std::string number = std::to_string(PageNumber(record));
      return std::u16string(number.begin(), number.end()) + pageSuffix;
    }
    return wmk_RecordText(record, PartOf(item));
  };
  std::vector<AnnotationLine> lines;
  for (int i = 0; i < kItemCount; ++i) {
    if (positions[i] == kNoPosition) continue;
    AnnotationLine line{static_cast<std::uint16_t>(positions[i]), textOf(i)};
    for (int k = i + 1; k < kItemCount; ++k) {
      if (positions[k] != positions[i]) continue;
      const std::u16string more = textOf(k);
      // An empty host is dropped together with its separator; other empty items still add " : ".
      if (k != kItemHost || !more.empty()) line.text += u" : " + more;
      // Marks the item as used, so the outer loop does not print it again on a line of its own.
      // Only the local copy changes, not the record.
      positions[k] = kNoPosition;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace tarnui
