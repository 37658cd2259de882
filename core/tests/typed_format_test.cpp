/*
 * Pins the exact text the typed printf-style formatter yields for widths, padding, precision,
 * narrowing and arguments that don't match their conversion.
 */
#include "tarncore/typed_format.h"

#include <gtest/gtest.h>

using tarncore::Format;

namespace {

TEST(TypedFormat, Conversions) {
  EXPECT_EQ(Format(u"%d|%5d|%-4d|%05d", -12, 42, 7, -3), u"-12|   42|7   |-0003");
  EXPECT_EQ(Format(u"%x %X %08x %04x", 255u, 255u, 0xABCDu, 0x1427), u"ff FF 0000abcd 1427");
  EXPECT_EQ(Format(u"%u %ld %c", 4000000000u, -5L, u'Z'), u"4000000000 -5 Z");
  EXPECT_EQ(Format(u"%s/%s/%S", u"wide", "narrow", std::u16string(u"str")), u"wide/narrow/str");
  EXPECT_EQ(Format(u"100%% %02d-%02d-%04d", 3, 9, 2026), u"100% 03-09-2026");
  EXPECT_EQ(Format(u"%.2s|%3s", u"abcdef", u"a"), u"ab|  a");
}

TEST(TypedFormat, IntegersAreCutToThirtyTwoBitsUnlessAskedWider) {
  // Only the low 32 bits, 0xFFFFFFFF, survive a plain %d, and read as signed they are -1; %lld
  // keeps all 33 bits.
  EXPECT_EQ(Format(u"%d", 0x1FFFFFFFFLL), u"-1");
  EXPECT_EQ(Format(u"%lld", 0x1FFFFFFFFLL), u"8589934591");
  EXPECT_EQ(Format(u"%x", -1), u"ffffffff");
}

TEST(TypedFormat, MismatchedOrMissingArgumentsAreNeverRead) {
  EXPECT_EQ(Format(u"[%s]", 5), u"[?]");
  EXPECT_EQ(Format(u"[%d]", u"text"), u"[?]");
  // The single argument goes to %d, so %s finds none left and prints the same "?" as a type
  // mismatch.
  EXPECT_EQ(Format(u"[%d][%s]", 1), u"[1][?]");
  EXPECT_EQ(Format(u"[%s]", static_cast<const char16_t*>(nullptr)), u"[(null)]");
  // Unknown conversions and a trailing '%' stay as text and take no argument.
  EXPECT_EQ(Format(u"%q %d %", 9), u"%q 9 %");
}

}  // namespace
