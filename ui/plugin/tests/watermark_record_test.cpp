// The annotation record's texts and the lines printed from it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "tarnui/watermark.h"

namespace {
namespace esc = tarndraw::esc;

using Record = std::array<std::uint8_t, esc::kAnnotationRecordSize>;

void SetPositions(Record& r, std::array<std::int16_t, tarnui::kItemCount> positions) {
  std::memcpy(r.data() + esc::kRecordValuesOffset, positions.data(), sizeof positions);
}

TEST(AnnotationRecord, TextsStayInsideTheirPartsAndTheReservedBytesStayZero) {
  Record r;
  // The fill makes each byte the setter does not touch recognizable afterwards.
  r.fill(0xAB);
  const std::u16string longText(600, u'x');
  for (std::size_t p = 0; p < esc::kPartCount; ++p) {
    tarnui::wmk_SetRecordText(r.data(), static_cast<esc::AnnotationPart>(p), longText);
  }
  for (std::size_t p = 0; p < esc::kPartCount; ++p) {
    const auto part = static_cast<esc::AnnotationPart>(p);
    // A part of N bytes keeps N / 2 - 1 characters and a two-byte terminator. The time's 12 bytes
    // give 5.
    EXPECT_EQ(tarnui::wmk_RecordText(r.data(), part), longText.substr(0, esc::kPartSize[p] / 2 - 1)) << p;
    EXPECT_EQ(r[esc::kPartOffset[p] + esc::kPartSize[p] - 1], 0) << p;
    EXPECT_EQ(r[esc::kPartOffset[p] + esc::kPartSize[p] - 2], 0) << p;
  }
  // The time is five characters and its terminator at 754; 766-767 are not its.
  EXPECT_EQ(tarnui::wmk_RecordText(r.data(), esc::kPartTime).size(), 5u);
  // These fields lie outside the text parts, so the setter leaves them as found. A caller that
  // wants zeros has to clear the record first.
  EXPECT_EQ(r[esc::kRecordReservedOffset], 0xAB);
  EXPECT_EQ(r[esc::kRecordSheetNoOffset], 0xAB);
  // A short text clears the rest of its part.
  tarnui::wmk_SetRecordText(r.data(), esc::kPartHost, u"pc");
  EXPECT_EQ(tarnui::wmk_RecordText(r.data(), esc::kPartHost), u"pc");
  // "pc" and its terminator end at byte 6. Byte 10 still held part of the long text until this
  // call.
  EXPECT_EQ(r[esc::kPartOffset[esc::kPartHost] + 10], 0);
}

// Positions are in the order user, host, document, page number, date, time, and -1 switches an
// item off. Items with equal positions are joined by " : " in that order, and an empty one adds no
// separator. A position whose only item is empty still yields a line, with empty text, as the
// third case shows.
TEST(AnnotationRecord, ItemsSharingAPositionPrintOneLine) {
  Record r{};
  tarnui::wmk_SetRecordText(r.data(), esc::kPartUser, u"ann");
  tarnui::wmk_SetRecordText(r.data(), esc::kPartHost, u"");
  tarnui::wmk_SetRecordText(r.data(), esc::kPartDocument, u"report.txt");
  tarnui::wmk_SetRecordText(r.data(), esc::kPartDate, u"2026-12-15");
  tarnui::wmk_SetRecordText(r.data(), esc::kPartTime, u"07:45");
  const std::uint16_t page = 3;
  std::memcpy(r.data() + esc::kRecordSheetNoOffset, &page, 2);
  struct Case {
    std::array<std::int16_t, tarnui::kItemCount> positions;
    std::vector<std::pair<std::uint16_t, std::u16string>> lines;
  } cases[] = {
      {{0x101, -1, 0x101, -1, -1, 0x101}, {{0x101, u"ann : report.txt : 07:45"}}},
      {{0x101, 0x101, -1, 0x303, -1, -1}, {{0x101, u"ann"}, {0x303, u"3 p."}}},  // empty host left out
      {{-1, 0x202, -1, -1, 0x301, 0x301}, {{0x202, u""}, {0x301, u"2026-12-15 : 07:45"}}},
      {{-1, -1, -1, -1, -1, -1}, {}},
  };
  for (const auto& c : cases) {
    SetPositions(r, c.positions);
    const auto lines = tarnui::wmk_JoinAnnotationLines(r.data(), u" p.");
    // This has to stop the test, since the loop below indexes both lists by the same i.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].position, c.lines[i].first) << i;
      EXPECT_EQ(lines[i].text, c.lines[i].second) << i;
    }
  }
}

}  // namespace
