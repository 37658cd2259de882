// The per-copy header set with its placeholders, on a variant of the
// sample (its own command records) that has the booklet feature (word 0 bit
// 0x4000000) and feature bits 55 and 62.
#include <cstring>

#include "pjl_support.h"

using namespace pjltest;

namespace {

std::uint32_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

class HeaderSetTest : public PjlTest {};

// A set of one header written by hand, with the three offset words.
std::vector<std::uint8_t> OneHeaderSet(const std::string& text, std::uint32_t booklet, std::uint32_t side2Start,
                                       std::uint32_t hcpn) {
  const auto stride = static_cast<std::uint32_t>(text.size() + 5);  // length word, text, NUL
  std::vector<std::uint8_t> set(pjl_HeaderSetSize(1, stride), 0);
  const std::uint32_t a = 24 + stride;
  const std::uint32_t words[] = {1, stride, 24, a, a + 4, a + 8};
  std::memcpy(set.data(), words, sizeof words);
  const auto length = static_cast<std::uint32_t>(text.size());
  std::memcpy(set.data() + 24, &length, 4);
  std::memcpy(set.data() + 28, text.data(), text.size());
  for (std::uint32_t k = 0; k < 3; ++k) {
    const std::uint32_t offset = k == 0 ? booklet : k == 1 ? side2Start : hcpn;
    std::memcpy(set.data() + a + 4 * k, &offset, 4);
  }
  return set;
}

TEST_F(HeaderSetTest, TheReceiverRefusesOffsetsWhosePlaceholderIsNotInsideTheHeader) {
  // The three placeholders at 9 (second-side start, 28 bytes), 38 (HCPN, 30
  // bytes), 69 (booklet, quoted set: 38 blanks) and 108 (booklet, plain set:
  // 20 blanks); 148 bytes in all.
  const std::string header = "\x1b%-12345X"
                              "@PJL SET IWASIDE2START=    0\n"
                              "@PJL SET JOBATTR=\"@HCPN=    0\"\n" +
                              std::string(38, ' ') + "\n" + std::string(20, ' ') + "\n" + "@PJL SET DUPLEX=ON\n";
  ASSERT_EQ(header.size(), 148u);
  const std::string tiny = "abc";
  const std::string blanksAtTheEnd = "@PJL X\n" + std::string(20, ' ');  // no line end after the blanks
  struct Case {
    const char* name;
    const std::string* text;
    std::uint32_t booklet, side2Start, hcpn;
    bool accepted;
  } cases[] = {
      {"the placeholders where they stand", &header, 69, 9, 38, true},
      {"the plain set's booklet line", &header, 108, 9, 38, true},
      {"no placeholders", &header, 0, 0, 0, true},
      {"the lines end exactly at the header's end", &header, 0, 148 - 28, 148 - 30, true},
      {"second-side start one byte further", &header, 0, 148 - 27, 0, false},
      {"HCPN one byte further", &header, 0, 0, 148 - 29, false},
      {"booklet inside its blanks", &header, 70, 0, 0, false},
      {"booklet on a line that is no placeholder", &header, 129, 0, 0, false},
      {"booklet blanks without their line end", &blanksAtTheEnd, 7, 0, 0, false},
      {"booklet beyond the header", &header, 1000, 0, 0, false},
      {"second-side start beyond the header", &header, 0, 1000, 0, false},
      {"HCPN beyond the header", &header, 0, 0, 1000, false},
      {"booklet near 2^32", &header, 0xFFFFFFF0u, 0, 0, false},
      {"second-side start wrapping to 0 in 32 bits", &header, 0, 0xFFFFFFE4u, 0, false},
      {"HCPN wrapping to 4 in 32 bits", &header, 0, 0, 0xFFFFFFE6u, false},
      {"3-byte header: booklet at 1000", &tiny, 1000, 0, 0, false},
      {"3-byte header: second-side start near 2^32", &tiny, 0, 0xFFFFFFF0u, 0, false},
      {"3-byte header: HCPN at 1", &tiny, 0, 0, 1, false},
      {"3-byte header: second-side start at 1", &tiny, 0, 1, 0, false},
      {"3-byte header: booklet at 1", &tiny, 1, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> set = OneHeaderSet(*c.text, c.booklet, c.side2Start, c.hcpn);
    PjlHeaderView view;
    ASSERT_EQ(pjl_HeaderSetEntry(set.data(), set.size(), 0, &view), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(std::string(view.text, view.length), *c.text);
    EXPECT_EQ(view.bookletOffset, c.booklet);
    EXPECT_EQ(view.side2StartOffset, c.side2Start);
    EXPECT_EQ(view.hcpnOffset, c.hcpn);
  }
}

// The driver's values written over the placeholders: the text the builder
// writes for a known value, never past the placeholder.
TEST_F(HeaderSetTest, PlaceholdersTakeTheirValueWithinTheirRoom) {
  // The second-side start at 9, HCPN at 38, booklet blanks at 69 (quoted
  // set: 38) and at 108 (plain set: 20).
  const std::string header = "\x1b%-12345X"
                             "@PJL SET IWASIDE2START=    0\n"
                             "@PJL SET JOBATTR=\"@HCPN=    0\"\n" +
                             std::string(38, ' ') + "\n" + std::string(20, ' ') + "\n" + "@PJL SET DUPLEX=ON\n";
  const std::string quoted(38, ' '), plain(20, ' ');
  struct Case {
    const char* name;
    PjlPlaceholder which;
    bool jobattr;
    std::uint16_t value;
    std::uint32_t offset, length;
    int rc;
    std::string before, after;  // the bytes at the offset
  } cases[] = {
      {"second-side start", PjlPlaceholder::kSide2Start, false, 5, 9, 148, 28, "@PJL SET IWASIDE2START=    0",
       "@PJL SET IWASIDE2START=    5"},
      {"second-side start, largest value", PjlPlaceholder::kSide2Start, true, 65535, 9, 148, 28,
       "@PJL SET IWASIDE2START=    0", "@PJL SET IWASIDE2START=65535"},
      {"total pages", PjlPlaceholder::kTotalPages, false, 12, 38, 148, 30, "@PJL SET JOBATTR=\"@HCPN=    0\"",
       "@PJL SET JOBATTR=\"@HCPN=   12\""},
      {"booklet, quoted set", PjlPlaceholder::kBookletSides, true, 8, 69, 148, 26, quoted,
       "@PJL SET JOBATTR=\"@BKTP=8\"" + std::string(12, ' ')},
      {"booklet, plain set", PjlPlaceholder::kBookletSides, false, 65535, 108, 148, 11, plain,
       "@BKTP=65535" + std::string(9, ' ')},
      {"no placeholder", PjlPlaceholder::kSide2Start, false, 5, 0, 148, 0, "\x1b%-12345X", "\x1b%-12345X"},
      // A quoted booklet text would run over the plain set's 20 blanks and its line end.
      {"booklet wider than its blanks", PjlPlaceholder::kBookletSides, true, 8, 108, 148, kPjlErrNoRoom, plain, plain},
      {"booklet on a line that is no placeholder", PjlPlaceholder::kBookletSides, false, 1, 129, 148,
       kPjlErrNoRoom, "@PJL", "@PJL"},
      {"line past the header's end", PjlPlaceholder::kTotalPages, false, 1, 38, 60, kPjlErrNoRoom,
       "@PJL SET JOBATTR=\"@HCPN=    0\"", "@PJL SET JOBATTR=\"@HCPN=    0\""},
      {"offset at the header's end", PjlPlaceholder::kSide2Start, false, 1, 148, 148, kPjlErrNoRoom, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = header;
    ASSERT_EQ(bytes.compare(c.offset, c.before.size(), c.before), 0);
    EXPECT_EQ(pjl_PatchPlaceholder(c.which, c.jobattr, c.value, bytes.data(), c.length, c.offset), c.rc);
    EXPECT_EQ(bytes.compare(c.offset, c.after.size(), c.after), 0) << bytes.substr(c.offset, c.after.size());
    // Nothing else changes.
    std::string rest = bytes;
    if (c.offset < rest.size()) rest.replace(c.offset, c.after.size(), c.before);
    EXPECT_EQ(rest, header);
  }
  EXPECT_EQ(pjl_PatchPlaceholder(PjlPlaceholder::kSide2Start, false, 1, nullptr, 148, 9), kPjlErrNoOutput);
}

TEST_F(HeaderSetTest, TwoCopiesWithTheirPlaceholderOffsets) {
  Model m(SampleVariant({{26, "0x0445001E"}, {39, "0x40800483 0x00000001"}}), scratch_ + "/set");
  ASSERT_TRUE(m.ok()) << m.errors;
  // 600 + 10603 + 20 (quoted set) + 41 (booklet) + 37 (N-up) + 67 (host address) + 66
  const int stride = pjl_HeaderBufferSize(m.get());
  ASSERT_EQ(stride, 11434);

  Job job;
  job.Set(410, 3, 9);
  job.Set(14, 5, 0x02580258);  // 600 dpi
  job.Set(16, 2, 2);     // duplex, so the second-side start is asked for
  job.Set(1365, 1, 1);
  job.Set(4359, 8, 1);   // HCPN: 1344 is 0, collated, more than one copy
  job.Set(18, 2, 1);
  job.Set(12, 2, 2);
  job.Set(321, 3, 2);    // booklet layout ...
  job.Set(446, 8, 1);
  job.Set(1328, 1, 1);   // ... switched on (feature bit 45 is clear)
  PjlJobContext base = job.Context();
  base.monitorFlag = 1;
  const char ids[2][64] = {"CL0001.J7", "CL0001.J1000"};

  const std::size_t size = pjl_HeaderSetSize(2, static_cast<std::uint32_t>(stride));
  ASSERT_EQ(size, 24u + 2u * (11434u + 12u));
  std::vector<std::uint8_t> set(size, 0xEE);
  ASSERT_EQ(pjl_BuildHeaderSet(m.get(), &base, 2, ids, false, nullptr, set.data(), set.size()),
            static_cast<int>(size));

  const std::uint32_t a = 24 + 2 * 11434;
  EXPECT_EQ(Word(set, 0), 2u);
  EXPECT_EQ(Word(set, 4), 11434u);
  EXPECT_EQ(Word(set, 8), 24u);
  EXPECT_EQ(Word(set, 12), a);
  EXPECT_EQ(Word(set, 16), a + 8);
  EXPECT_EQ(Word(set, 20), a + 16);

  // Copy 1, line by line with the offsets where each starts.
  const std::string copy1 =
      "\x1b%-12345X"                              //   0
      "@PJL JOB MODE=PRINTER\n"                   //   9
      "@PJL SET STRINGCODESET=UTF8\n"             //  31
      "@PJL COMMENT DATE=12/14/2026\n"            //  59
      "@PJL COMMENT TIME=09:30:05\n"              //  88
      "@PJL SET IWASIDE2START=    0\n"            // 115
      "@PJL SET JOBATTR=\"@HCPN=    0\"\n"        // 144
      "@PJL SET JOBATTR=\"@LUNA=alice\"\n"        // 175
      "@PJL SET JOBATTR=\"@JCID=CL0001.J7\"\n"    // 206
      "@PJL SET COPIES=1\n"                       // 241: the driver writes the 2 collated copies
      "@PJL SET COLLATE=ON\n"                     // 259
      "@PJL SET PAPER=A4\n"                       // 279
      "@PJL SET FEEDDIRECTION=LEF\n"              // 297
      "                                      \n"  // 324: 38 blanks for the booklet value
      "@PJL SET JOBATTR=\"@NUPL=1\"\n"            // 363
      "@PJL SET JOBATTR=\"@HOAD=192.0.2.10\"\n"   // 390
      "@PJL SET DUPLEX=ON\n"                      // 426
      "@PJL SET BINDING=LONGEDGE\n"               // 445
      "@PJL SET RESOLUTION=600\n"                 // 471
      "@PJL SET FOLD=HALF\n"                      // 495: the booklet folded and stapled
      "@PJL SET STAPLE=SADDLE\n";                 // 514, ends at 537
  ASSERT_EQ(copy1.size(), 537u);
  std::string copy2 = copy1;
  copy2.replace(copy2.find("J7"), 2, "J1000");

  PjlHeaderView v0, v1;
  ASSERT_TRUE(pjl_HeaderSetEntry(set.data(), set.size(), 0, &v0));
  ASSERT_TRUE(pjl_HeaderSetEntry(set.data(), set.size(), 1, &v1));
  EXPECT_EQ(Word(set, 24), 537u);
  EXPECT_EQ(Word(set, 24 + 11434), 540u);
  EXPECT_EQ(std::string(v0.text, v0.length), copy1);
  EXPECT_EQ(std::string(v1.text, v1.length), copy2);
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(v1.text), set.data() + 24 + 11434 + 4);
  // tables A (booklet), B (second-side start), C (HCPN)
  EXPECT_EQ(Word(set, a), 324u);
  EXPECT_EQ(Word(set, a + 4), 327u);
  EXPECT_EQ(Word(set, a + 8), 115u);
  EXPECT_EQ(Word(set, a + 12), 115u);
  EXPECT_EQ(Word(set, a + 16), 144u);
  EXPECT_EQ(Word(set, a + 20), 144u);
  EXPECT_EQ(v1.bookletOffset, 327u);
  EXPECT_EQ(v1.side2StartOffset, 115u);
  EXPECT_EQ(v1.hcpnOffset, 144u);
  // each block ends with the NUL inside its stride
  EXPECT_EQ(set[24 + 4 + 537], 0);

  // the receiver refuses a set whose words do not fit its size
  EXPECT_FALSE(pjl_HeaderSetEntry(set.data(), set.size() - 1, 0, &v0));
  EXPECT_FALSE(pjl_HeaderSetEntry(set.data(), set.size(), 2, &v0));
  EXPECT_EQ(pjl_BuildHeaderSet(m.get(), &base, 2, ids, false, nullptr, set.data(), set.size() - 1), kPjlErrNoRoom);
}

TEST_F(HeaderSetTest, KnownBookletValueAndAFailingCopyDropsTheSet) {
  Model m(SampleVariant({{26, "0x0445001E"}}), scratch_ + "/set");
  ASSERT_TRUE(m.ok()) << m.errors;
  Job job;
  job.Set(410, 3, 9);
  job.Set(321, 3, 2);
  job.Set(446, 8, 1);
  job.Set(1328, 1, 1);
  PjlJobContext ctx = job.Context();
  ctx.bookletValue = 7;  // the graphics driver knows it: no placeholder
  std::vector<char> out(static_cast<std::size_t>(pjl_HeaderBufferSize(m.get())));
  ASSERT_GT(pjl_BuildJobHeader(m.get(), &ctx, out.data(), out.size()), 0);
  EXPECT_NE(std::string(out.data()).find("\n@PJL SET JOBATTR=\"@BKTP=7\"\n"), std::string::npos);
  EXPECT_EQ(ctx.bookletOffset, 0u);

  // a mailbox job (feature bit 42 of the sample, job type 3) has no booklet block
  job.Set(334, 3, 3);
  PjlJobContext mailbox = job.Context();
  ASSERT_GT(pjl_BuildJobHeader(m.get(), &mailbox, out.data(), out.size()), 0);
  EXPECT_EQ(std::string(out.data()).find("    \n"), std::string::npos);
  EXPECT_EQ(mailbox.bookletOffset, 0u);

  // one copy fails (unknown paper in the plain set): the whole set is cleared
  Model plain(SampleVariant({{26, "0x0001001E"}}), scratch_ + "/plain");
  ASSERT_TRUE(plain.ok());
  Job bad;
  bad.Set(410, 3, 77);
  PjlJobContext b = bad.Context();
  const std::size_t size = pjl_HeaderSetSize(1, static_cast<std::uint32_t>(pjl_HeaderBufferSize(plain.get())));
  std::vector<std::uint8_t> set(size, 0xEE);
  EXPECT_EQ(pjl_BuildHeaderSet(plain.get(), &b, 1, nullptr, false, nullptr, set.data(), set.size()),
            kPjlErrNotFound);
  for (std::uint8_t byte : set) ASSERT_EQ(byte, 0);
}

}  // namespace
