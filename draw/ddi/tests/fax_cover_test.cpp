// Fax recipients and cover sheets: the fax settings, recipient records,
// the cover layout (a table of cases), wrapping by ANSI bytes (also under
// code page 932), the encoded cover records against a golden file, the
// cover image and template, and the fax job's one-time file.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fax_test_support.h"
#include "pdev_fixture.h"
#include "tarndraw/fax.h"
#include "tarndraw/page_place.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarndraw/setting_ids.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/tarnplat.h"

namespace fid = tarndraw::fid;
namespace fx = tarndraw::fax;

namespace {

// --- fixtures -------------------------------------------------------------------------------

// Labels of the layout tests: "L<number>".
int FakeLabel(int number, WCHAR* out, int capacity) {
  // Widening digit by digit is enough because decimal digits are ASCII. The capacity must leave
  // room for the terminator, so "L1778" (5 characters) needs a capacity of at least 6; with 5 the
  // function returns 0 and leaves the buffer untouched.
  const std::string digits = std::to_string(number);
  const std::u16string text = u"L" + std::u16string(digits.begin(), digits.end());
  if (capacity <= static_cast<int>(text.size())) return 0;
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return static_cast<int>(text.size());
}

// Holds the fake label reader for one test body. The reader is set through a global call, so the
// destructor takes it out again even when an ASSERT leaves the test early; otherwise later tests
// would see "L1774" in place of the resource texts.
class LabelScope {
 public:
  LabelScope() { fax_SetLabelReader(FakeLabel); }
  ~LabelScope() { fax_SetLabelReader(nullptr); }
};

// The field size counts the terminator, so the text must be strictly shorter than the field.
// ASSERT needs a void function and returns only from Put itself: on a text that is too long the
// field stays unwritten, the test is marked failed, and the caller goes on.
void Put(WCHAR* field, std::size_t chars, const std::u16string& text) {
  ASSERT_LT(text.size(), chars);
  std::memcpy(field, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
}

// The kind decides how the destination is treated: the cases below use 2 for a fax number and 1
// for a literal address, which is not printed. The fixed 2 in setting0704 is the line selector
// that the prefix test relies on. Everything else starts at zero, so subject and comment are empty
// until a test fills them.
FaxRecipient Recipient(WORD kind = 2, const std::u16string& destination = u"0123456789",
                       const std::u16string& name = u"Ann Lee") {
  FaxRecipient r{};
  r.entry.setting0702 = kind;
  r.entry.setting0704 = 2;
  Put(r.entry.text0703, 129, destination);
  Put(r.entry.text0705, 41, name);
  return r;
}

// Widens and narrows one character at a time, which holds only for ASCII. Tests with kanji compare
// the UTF-16 text directly for that reason.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string Narrow(const WCHAR* w) {
  std::string s;
  for (; *w != 0; ++w) s += static_cast<char>(*w);
  return s;
}

// fax_LayoutCoverSheet is given no capacity, so the buffer has to offer all kMaxCoverLines records
// before the call; the count it reports then trims the vector. The check is an EXPECT because a
// function that returns a value cannot use ASSERT.
std::vector<CoverTextRecord> Layout(const FaxRecipient& r, const CoverSettings& c, const PrefixSettings& p = {}) {
  std::vector<CoverTextRecord> records(fx::kMaxCoverLines);
  std::size_t count = 0;
  EXPECT_EQ(0, fax_LayoutCoverSheet(r, c, p, records.data(), &count));
  records.resize(count);
  return records;
}

// Compares whole record texts, not parts of them. A line of 50 letters therefore does not count as
// the line of 40, and this is what lets the wrap and cut cases prove where a text ends.
bool HasText(const std::vector<CoverTextRecord>& records, const std::string& text) {
  for (const auto& r : records)
    if (Narrow(r.text) == text) return true;
  return false;
}

// --- layout ---------------------------------------------------------------------------------

struct CoverCase {
  // Shown through SCOPED_TRACE when a check fails, since the checks are lambdas and their line
  // alone would not tell which layout was at fault.
  const char* name;
  FaxRecipient recipient;
  CoverSettings cover;
  // What must hold of the laid-out records.
  void (*check)(const std::vector<CoverTextRecord>&);
};

// Each case lays out one recipient with one set of cover settings and hands the records to its own
// check. The checks are plain function pointers, so their lambdas may not capture anything;
// expected texts have to be built inside them.
TEST(FaxLayout, CoverCases) {
  LabelScope labels;
  CoverSettings plain{};
  FaxRecipient longDestination = Recipient(2, U(std::string(60, '7')));
  FaxRecipient longComment = Recipient();
  {
    std::u16string comment;
    // Line i consists of 30 copies of the letter 'a' + i, so a line's letter tells its number. At
    // 30 bytes the lines stay below the 40-byte wrap, and only the limit on the number of lines
    // can drop any.
    for (int i = 0; i < 20; ++i) comment += U(std::string(30, static_cast<char>('a' + i))) + u"\r\n";
    Put(longComment.comment, fx::kCommentChars, comment);
  }
  FaxRecipient wideComment = Recipient();
  Put(wideComment.comment, fx::kCommentChars, U(std::string(50, 'w')));
  CoverSettings common{};
  common.commonRecipient = 1;
  Put(common.commonText, fx::kCommonRecipientChars, u"All staff");

  const CoverCase cases[] = {
      {"a destination of 60 bytes is set at the size that fills 107 mm", longDestination, plain,
       [](const std::vector<CoverTextRecord>& r) {
         bool seen = false;
         for (const auto& rec : r)
           if (Narrow(rec.text) == std::string(60, '7')) {
             // Sizes are tenths of a point, and a byte counts as half an em. 60 bytes are 30 em,
             // and 107 mm / 30 * 72 / 25.4 gives 10.11 pt, hence 101.
             EXPECT_EQ(101, rec.size);
             seen = true;
           }
         EXPECT_TRUE(seen);
       }},
      {"a comment of 20 lines keeps 16", longComment, plain,
       [](const std::vector<CoverTextRecord>& r) {
         int comment = 0;
         // Comment lines are told apart by position. The subject shares the x of 680 but sits at y
         // 1640, so the lower bound on y keeps it out of the count.
         for (const auto& rec : r)
           if (rec.y >= 1744 && rec.x == 680) ++comment;
         EXPECT_EQ(16, comment);
         EXPECT_TRUE(HasText(r, std::string(30, 'p')));   // line 16
         EXPECT_FALSE(HasText(r, std::string(30, 'q')));  // line 17 dropped
       }},
      {"a comment line of 50 bytes is split after 40", wideComment, plain,
       [](const std::vector<CoverTextRecord>& r) {
         // Both pieces are checked, so the bytes after the break must move to a line of their own
         // instead of being lost.
         EXPECT_TRUE(HasText(r, std::string(40, 'w')));
         EXPECT_TRUE(HasText(r, std::string(10, 'w')));
       }},
      {"a literal address gets neither the number label nor the number", Recipient(1), plain,
       [](const std::vector<CoverTextRecord>& r) {
         // Label and number are checked separately because they are separate records; dropping one
         // of them would leave a label without a value or the reverse.
         EXPECT_FALSE(HasText(r, "L1778"));
         EXPECT_FALSE(HasText(r, "0123456789"));
         EXPECT_TRUE(HasText(r, "Ann Lee"));
       }},
      {"a fax number gets its label and its line", Recipient(2), plain,
       [](const std::vector<CoverTextRecord>& r) {
         EXPECT_TRUE(HasText(r, "L1778"));
         EXPECT_TRUE(HasText(r, "0123456789"));
       }},
      {"a common recipient replaces the name and drops the number", Recipient(2), common,
       [](const std::vector<CoverTextRecord>& r) {
         EXPECT_TRUE(HasText(r, "All staff"));
         EXPECT_FALSE(HasText(r, "Ann Lee"));
         EXPECT_FALSE(HasText(r, "0123456789"));
       }},
      {"a single line over 128 characters is cut to 127", Recipient(2, U(std::string(128, '5'))), plain,
       [](const std::vector<CoverTextRecord>& r) {
         // 128 digits are the longest destination Put accepts for the field of 129. If the line
         // were left uncut, the exact comparison in HasText would fail.
         EXPECT_TRUE(HasText(r, std::string(127, '5')));
       }},
  };
  for (const CoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(Layout(c.recipient, c.cover));
  }
}

// Lays out the same recipient under two variants, with different switches set, and looks for the
// label numbers that each combination must bring in or leave out.
TEST(FaxLayout, VariantsAndSwitchesChooseTheLabels) {
  LabelScope labels;
  CoverSettings v1{};
  v1.variant = 1;
  v1.honorificSwitch = 1;
  const auto r1 = Layout(Recipient(), v1);
  EXPECT_TRUE(HasText(r1, "L1777"));
  EXPECT_TRUE(HasText(r1, "L1779"));
  EXPECT_FALSE(HasText(r1, "L1770"));  // variant 1 has no title row
  CoverSettings v0{};
  v0.honorificSwitch = 2;
  v0.suffixSwitch = 1;
  v0.prefixSwitch = 1;
  PrefixSettings prefixes{};
  // The prefix is joined directly to the number, with no separator: "9" and "0123456789" become
  // "90123456789". The test sets prefixSwitch as well as the prefix text.
  Put(prefixes.prefix1, fx::kPrefixChars, u"9");
  const auto r0 = Layout(Recipient(), v0, prefixes);
  EXPECT_TRUE(HasText(r0, "L1771"));
  EXPECT_TRUE(HasText(r0, "L1772"));
  EXPECT_TRUE(HasText(r0, "90123456789"));  // line selector 2 takes the first prefix
}

TEST(FaxLayout, RightAlignedRowsEndAtTheirX) {
  LabelScope labels;
  CoverSettings c{};
  Put(c.date, fx::kDateChars, u"1215");
  const auto r = Layout(Recipient(), c);
  // Stops before the indexing below if the layout came out short. The test also fixes the order:
  // the title is the first record and the date the second.
  ASSERT_GE(r.size(), 2u);
  // The title "L1774" (5 bytes at 10 pt): 1750 - trunc(10 * 25.4 / 72 * 2.5 * 10).
  EXPECT_EQ("L1774", Narrow(r[0].text));
  // The product is 88.19 tenths of a millimetre, truncated to 88, so the title starts at 1662. The
  // 2.5 is five bytes at half an em each.
  EXPECT_EQ(1750 - 88, r[0].x);
  EXPECT_EQ("1215", Narrow(r[1].text));
  // Four bytes are 2 em: 10 * 25.4 / 72 * 2 * 10 = 70.55, truncated to 70, so the date starts at
  // 1327.
  EXPECT_EQ(1397 - 70, r[1].x);
}

TEST(FaxLayout, WrapsDoubleByteCharactersWhole) {
  ASSERT_TRUE(tarn_SetAnsiCodePage(932));
  // 21 kanji: 42 bytes; the 21st does not fit after 40 bytes and starts the
  // next line; a half-width letter before them shifts the break.
  std::u16string kanji(21, u'\u6F22');
  FaxLines lines{};
  ASSERT_EQ(0, fax_WrapText(kanji.c_str(), 40, 4, &lines));
  ASSERT_EQ(2u, lines.count);
  EXPECT_EQ(std::u16string(20, u'\u6F22'), std::u16string(lines.text[0]));
  EXPECT_EQ(std::u16string(1, u'\u6F22'), std::u16string(lines.text[1]));
  // The letter takes 1 byte and 19 kanji take 38, together 39. A twentieth would end at byte 41,
  // so it moves down whole and the first line stays one byte short of the limit.
  const std::u16string mixed = u"a" + kanji;
  ASSERT_EQ(0, fax_WrapText(mixed.c_str(), 40, 4, &lines));
  ASSERT_EQ(2u, lines.count);
  EXPECT_EQ(u"a" + std::u16string(19, u'\u6F22'), std::u16string(lines.text[0]));
  EXPECT_EQ(std::u16string(2, u'\u6F22'), std::u16string(lines.text[1]));
  // A single line of 64 kanji (128 bytes) is cut to 63 whole characters.
  const std::u16string longLine(64, u'\u6F22');
  // The limit of 200 bytes is wider than the text, so the cut comes from the length a single line
  // may have. Cutting at 127 bytes would split the last kanji; 63 of them end at byte 126.
  ASSERT_EQ(0, fax_WrapText(longLine.c_str(), 200, 1, &lines));
  ASSERT_EQ(1u, lines.count);
  EXPECT_EQ(std::u16string(63, u'\u6F22'), std::u16string(lines.text[0]));
  ASSERT_TRUE(tarn_SetAnsiCodePage(1252));
}

TEST(FaxLayout, CrLfEndsALineAndTheMaximumDropsTheRest) {
  FaxLines lines{};
  // Text past the maximum is dropped silently: the call still returns 0, so a caller cannot tell
  // from the result that "three" is missing.
  ASSERT_EQ(0, fax_WrapText(u"one\r\ntwo\r\nthree", 40, 2, &lines));
  ASSERT_EQ(2u, lines.count);
  EXPECT_EQ(u"one", std::u16string(lines.text[0]));
  EXPECT_EQ(u"two", std::u16string(lines.text[1]));
}

// --- PDEV of the fax model ------------------------------------------------------------------

class FaxCoverTest : public ddtest::PdevTest {
 protected:
  // The base fixture comes first because the printer is added to what it sets up. The faxModel
  // check makes sure the model source was read as a fax model, and the resolution is fixed at 600
  // dpi because the expected floats and the golden bytes are computed for it. A failed ASSERT here
  // keeps the test body from running.
  void SetUp() override {
    PdevTest::SetUp();
    HANDLE printer = AddModelPrinter(faxtest::FaxModelSource("VTQFAX.CVT"), "VTQFAX", u"Fax TQ820");
    ASSERT_NE(nullptr, printer);
    UsePrinter(printer);
    ASSERT_NE(nullptr, pdev_);
    ASSERT_EQ(1u, pdev_->fax.faxModel);
    ddtest::SetSetting(pdev_, fid::kResolution, 600);
    ddtest::SetSetting(pdev_, fid::kResolutionY, 600);
  }
  // Some tests install NoLabel without a scope object, so the reader is reset here for all tests
  // of the fixture.
  void TearDown() override {
    fax_SetLabelReader(nullptr);
    PdevTest::TearDown();
  }

};

// Installs no label reader, so the texts must come from the driver's own source and not from
// FakeLabel.
TEST_F(FaxCoverTest, LabelsComeFromTheResourceFile) {
  const auto records = Layout(Recipient(), CoverSettings{});
  EXPECT_TRUE(HasText(records, "FAX COVER SHEET"));
  EXPECT_TRUE(HasText(records, "Fax number:"));
}

TEST_F(FaxCoverTest, CopiesStopAt99InTheCopiesVariant) {
  HANDLE printer = AddModelPrinter(faxtest::FaxModelSourceCopies99("VTQFAX.CVT"), "VTQFAX99", u"Fax 99");
  ASSERT_NE(nullptr, printer);
  // Switches the fixture to the second printer; pdev_ is checked again because the checks in SetUp
  // covered the first one.
  UsePrinter(printer);
  ASSERT_NE(nullptr, pdev_);
  EXPECT_EQ(1u, pdev_->fax.faxModel);
  EXPECT_EQ(99, ddd_GetMaxCopies(pdev_->dddContext));
}

// Every row sets all four settings, so nothing carries over from the row before. The flags under
// test are derived by fax_ReadFaxSettings, which has to run after the settings change. In the last
// row the cover stays on while the separate jobs are switched off, which shows that coverOn and
// perRecipientJobs are decided independently.
TEST_F(FaxCoverTest, PerRecipientJobsNeedTwoRecipientsACoverAndNoCommonJob) {
  struct Case {
    const char* name;
    int recipients, common, cover, coverOnly;
    std::uint32_t perRecipient;
  } cases[] = {
      {"two recipients, a cover, separate jobs", 2, 0, 1, 0, 1},
      {"one recipient", 1, 0, 1, 0, 0},
      {"one job for all", 2, 1, 1, 0, 0},
      {"no cover", 2, 0, 0, 0, 0},
      {"the cover alone", 2, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ddtest::SetSetting(pdev_, fid::kFaxRecipientCount, c.recipients);
    ddtest::SetSetting(pdev_, fid::kFaxCommonRecipient, c.common);
    ddtest::SetSetting(pdev_, fid::kFaxCoverSheet, c.cover);
    ddtest::SetSetting(pdev_, fid::kFaxCoverOnly, c.coverOnly);
    ASSERT_EQ(0, fax_ReadFaxSettings(pdev_));
    EXPECT_EQ(c.perRecipient, pdev_->fax.perRecipientJobs);
    EXPECT_EQ(static_cast<std::uint32_t>(c.cover), pdev_->fax.coverOn);
  }
}

TEST_F(FaxCoverTest, SendListGivesTheRecipientsAndRefusesIndexesPastIt) {
  const auto block = faxtest::Block(2);
  ASSERT_EQ(0, fax_SetSendList(pdev_, static_cast<std::uint32_t>(block.size()), block.data()));
  FaxRecipient r;
  // Indexes start at zero, so 1 is the second and last recipient of the block of two, and 2 is the
  // first index that must be refused.
  ASSERT_EQ(0, fax_GetRecipient(pdev_, 1, &r));
  EXPECT_EQ(u'2', r.entry.text0703[0]);
  EXPECT_EQ(u"Quarterly", std::u16string(r.subject));
  EXPECT_EQ(u"See attached", std::u16string(r.comment));
  EXPECT_EQ(-1, fax_GetRecipient(pdev_, 2, &r));
  // A block shorter than its count is refused and leaves the list before.
  void* before = pdev_->fax.recipients;
  // One byte short is the tightest wrong size. The same pointer and a recipient that can still be
  // read show that the block was checked before the stored list was replaced.
  ASSERT_EQ(-1, fax_SetSendList(pdev_, static_cast<std::uint32_t>(block.size() - 1), block.data()));
  EXPECT_EQ(before, pdev_->fax.recipients);
  EXPECT_EQ(0, fax_GetRecipient(pdev_, 1, &r));
  EXPECT_EQ(0, fax_ReleaseSendList(pdev_));
  EXPECT_EQ(nullptr, pdev_->fax.recipients);
  // After the release even index 0 is refused, so a caller gets -1 instead of a read through the
  // null list.
  EXPECT_EQ(-1, fax_GetRecipient(pdev_, 0, &r));
}

TEST_F(FaxCoverTest, CoverPaperIsTheModelsA4) {
  PaperRecord paper;
  std::uint8_t code = 0;
  float custom[2] = {1, 1};
  // The custom size goes in as 1 by 1, so the zeros checked at the end show that the call wrote
  // them.
  ASSERT_EQ(0, fax_CoverPaperRecord(pdev_, &paper, &code, custom));
  // 9 is the Windows paper code of A4 (DMPAPER_A4); the sizes are in tenths of a millimetre, 2100
  // by 2970.
  EXPECT_EQ(9, paper.code);
  EXPECT_EQ(2100, paper.width);
  EXPECT_EQ(2970, paper.length);
  EXPECT_EQ(paper.width - paper.marginLeft - paper.marginRight, paper.printableWidth);
  // The printable area is centred, with the half rounded up: margins that add up to 85 would give
  // a left edge of 43.
  EXPECT_EQ((paper.width - paper.printableWidth + 1) / 2, paper.printableLeft);
  EXPECT_EQ(2, code);
  EXPECT_EQ(0.0f, custom[0]);
  EXPECT_EQ(0.0f, custom[1]);
}

TEST_F(FaxCoverTest, CoverPaperOfPerRecipientJobsIsTheJobsMedia) {
  const PaperRecord before = pdev_->pageRecord.mediaPaper;
  // The cover paper is prepared before the job builds its own media paper, so it cannot simply be
  // a copy of a finished record. The two are then compared byte for byte, and preparing the cover
  // may not disturb the page record.
  ASSERT_EQ(0, fax_PrepareCoverPaper(pdev_));
  EXPECT_EQ(0, std::memcmp(&before, &pdev_->pageRecord.mediaPaper, sizeof before));  // left as it was
  ASSERT_EQ(0, job_BuildMediaPaper(pdev_));
  EXPECT_EQ(0, std::memcmp(&pdev_->pageRecord.mediaPaper, &pdev_->fax.coverPaper, sizeof before));
  // The sample's default paper is A4: its media size code, no custom size.
  EXPECT_EQ(2100, pdev_->fax.coverPaper.width);
  EXPECT_EQ(2, pdev_->fax.coverSizeCode);
  EXPECT_EQ(0.0f, pdev_->fax.coverCustomSize[0]);
}

// Puts the four bytes together with the highest first, whatever the byte order of the machine, and
// reads the bits as an IEEE float. The caller must know that four bytes follow the offset, since
// the vector access is unchecked.
float F32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  const std::uint32_t v = (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
                          (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
  return std::bit_cast<float>(v);
}

// The cover records walked one by one: how many of each, and where each
// text record starts; false when a record does not end inside the bytes.
struct RecordWalk {
  // ok starts as false, so each early return of Walk reports a failure without setting anything;
  // the counts then cover only the records read up to that point.
  int fonts = 0, sizes = 0, texts = 0;
  std::vector<std::size_t> textAt;
  bool ok = false;
};
RecordWalk Walk(const std::vector<std::uint8_t>& b) {
  RecordWalk w;
  // The header is 5 bytes for ARAK and its version byte plus 7 for AL, and AM adds 7 more: 19.
  std::size_t at = 19;  // header and AM
  const auto u16 = [&b](std::size_t i) { return static_cast<std::size_t>((b[i] << 8) | b[i + 1]); };
  while (at < b.size()) {
    if (at + 2 > b.size()) return w;
    const char k0 = static_cast<char>(b[at]), k1 = static_cast<char>(b[at + 1]);
    if (k0 == 'D' && k1 == 'A') {
      ++w.fonts;
      at += 4;
    } else if (k0 == 'D' && k1 == 'b') {
      ++w.sizes;
      // Two letters and six floats of four bytes.
      at += 26;
    } else if (k0 == 'D' && k1 == 'd') {
      if (at + 13 > b.size()) return w;
      ++w.texts;
      w.textAt.push_back(at);
      const std::size_t n = u16(at + 11);
      // The byte length sits behind the n widths, so the bounds check has to come before it is
      // read. For "Hi", n is 2: 13 bytes up to the widths, 8 of widths, 2 for the length and 2 of
      // text make a record of 25.
      if (at + 13 + 4 * n + 2 > b.size()) return w;
      at += 13 + 4 * n + 2 + u16(at + 13 + 4 * n);
    } else {
      return w;
    }
  }
  // The last record has to end exactly at the end of the buffer. A text length that points past it
  // also leaves the loop, but with a larger offset, and counts as a failure.
  w.ok = at == b.size();
  return w;
}

// No labels: only the texts of the recipient and the settings are laid out.
int NoLabel(int, WCHAR*, int) { return 0; }

// Allocates what fax_CoverTextSize asks for and trims to the bytes actually written. The max keeps
// a result of -1 from turning into a huge size when it is cast; a failure gives an empty vector
// and a failed EXPECT.
std::vector<std::uint8_t> Encode(DriverPdev* pdev, const FaxRecipient& r, const CoverSettings& c) {
  PrefixSettings p{};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(fax_CoverTextSize(r, c, p)));
  const int n = fax_EncodeCoverText(r, c, p, pdev, out.data(), out.size());
  EXPECT_GT(n, 0);
  out.resize(static_cast<std::size_t>(std::max(n, 0)));
  return out;
}

// With no labels, no name and a literal address, the subject is the only text left, so every
// offset can be worked out by hand.
TEST_F(FaxCoverTest, OneLineCoverEncodesBigEndianRecords) {
  fax_SetLabelReader(NoLabel);
  FaxRecipient r = Recipient(1, u"", u"");
  Put(r.subject, fx::kSubjectChars, u"Hi");
  const auto out = Encode(pdev_, r, CoverSettings{});
  const std::uint8_t head[] = {'A', 'R', 'A', 'K', 2, 'A', 'L', 1, 0, 0, 0, 13, 'A', 'M', 2, 4, 0, 0, 0};
  // 19 bytes of header and AM, 4 for the font, 26 for the size, and 15 fixed bytes, two widths and
  // two characters for the text: 74.
  ASSERT_EQ(sizeof head + 4 + 26 + 15 + 4 * 2 + 2, out.size());
  EXPECT_EQ(0, std::memcmp(out.data(), head, sizeof head));
  // The regular font (record 1) with bit 1 set.
  const std::uint8_t font[] = {'D', 'A', 0, 3, 'D', 'b'};
  EXPECT_EQ(0, std::memcmp(out.data() + 19, font, sizeof font));
  // The subject's 13 pt at 600 dpi.
  EXPECT_FLOAT_EQ(600.0f * 130 / 720, F32At(out, 25));
  EXPECT_FLOAT_EQ(0.0f, F32At(out, 29));
  EXPECT_FLOAT_EQ(-600.0f * 130 / 720, F32At(out, 25 + 12));
  // Position 680 x 1640 tenths of a millimetre at 600 dpi.
  const std::size_t text = 25 + 24;
  EXPECT_EQ('D', out[text]);
  EXPECT_EQ('d', out[text + 1]);
  EXPECT_FLOAT_EQ(680.0f * 600 / 254, F32At(out, text + 2));
  EXPECT_FLOAT_EQ(1640.0f * 600 / 254, F32At(out, text + 6));
  EXPECT_EQ(2, out[text + 10]);
  // The number of widths, one for each character; the byte length of the text follows the widths
  // as a count of its own.
  EXPECT_EQ(2, (out[text + 11] << 8) | out[text + 12]);
  // 'H' (0x48) is 400 + 40 * 4 thousandths of an em wide, 'i' (0x69) 400 + 73 * 4.
  EXPECT_FLOAT_EQ(560.0f * 130 / 1000 * 600 / 72 / 10, F32At(out, text + 13));
  EXPECT_FLOAT_EQ(692.0f * 130 / 1000 * 600 / 72 / 10, F32At(out, text + 17));
  EXPECT_EQ(2, (out[text + 21] << 8) | out[text + 22]);
  EXPECT_EQ('H', out[text + 23]);
  EXPECT_EQ('i', out[text + 24]);
}

TEST_F(FaxCoverTest, RecordsOfTheSameStyleAndSizeShareTheirFontAndSize) {
  fax_SetLabelReader(NoLabel);
  FaxRecipient r = Recipient(1, u"", u"");
  // The three lines have the same style and size, so one font and one size record serve them all.
  // With the subject in front the size changes once, which adds a size and a text record but no
  // second font.
  Put(r.comment, fx::kCommentChars, u"first\r\nsecond\r\nthird");
  auto w = Walk(Encode(pdev_, r, CoverSettings{}));
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(1, w.fonts);
  EXPECT_EQ(1, w.sizes);
  EXPECT_EQ(3, w.texts);
  // With the subject in front (13 pt), the comment needs its own size.
  Put(r.subject, fx::kSubjectChars, u"Hi");
  w = Walk(Encode(pdev_, r, CoverSettings{}));
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(1, w.fonts);
  EXPECT_EQ(2, w.sizes);
  EXPECT_EQ(4, w.texts);
}

TEST_F(FaxCoverTest, CoverBytesMatchTheGolden) {
  // Fake labels keep the golden file independent of the wording in the resource file.
  LabelScope labels;
  FaxRecipient r = Recipient(2, u"0312345678", u"Ann Lee");
  Put(r.entry.text0706, 83, u"Sales department");
  Put(r.subject, fx::kSubjectChars, u"Quarterly report");
  Put(r.comment, fx::kCommentChars, u"Figures attached.\r\nCall me.");
  CoverSettings c{};
  Put(c.date, fx::kDateChars, u"1215");
  c.honorificSwitch = 1;
  Put(c.senderName, fx::kSenderNameChars, u"Tom Ode");
  Put(c.senderPhone, fx::kSenderPhoneChars, u"555-0100");
  PrefixSettings p{};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(fax_CoverTextSize(r, c, p)));
  const int n = fax_EncodeCoverText(r, c, p, pdev_, out.data(), out.size());
  ASSERT_GT(n, 0);
  out.resize(static_cast<std::size_t>(n));
  const RecordWalk w = Walk(out);
  EXPECT_TRUE(w.ok);
  // Counted apart from the golden comparison, so a lost line shows up as a number and not only as
  // differing hex.
  EXPECT_EQ(18, w.texts);  // every label and text of the cover
  std::string hex;
  static const char* kHex = "0123456789abcdef";
  for (std::size_t i = 0; i < out.size(); ++i) {
    hex += kHex[out[i] >> 4];
    hex += kHex[out[i] & 15];
    // 32 bytes to a row. The trailing space of a partly filled last row becomes a newline below,
    // so the text ends in a newline whatever its length.
    hex += (i % 32 == 31) ? '\n' : ' ';
  }
  if (!hex.empty() && hex.back() == ' ') hex.back() = '\n';
  const std::string golden = TARN_SOURCE_DIR "/draw/ddi/tests/golden/fax_cover_text.hex";
  // With the variable set the file is rewritten first, and the comparison that follows reads back
  // what was just written. The new bytes then have to be judged from the difference in the golden
  // file.
  if (std::getenv("TARN_UPDATE_GOLDEN") != nullptr) tarn::testing::WriteTextFile(golden, hex);
  EXPECT_EQ(tarn::testing::ReadTextFile(golden), hex);
}

TEST_F(FaxCoverTest, AnUnmappedCharacterFailsTheCover) {
  LabelScope labels;
  FaxRecipient r = Recipient(1, u"", u"");
  Put(r.subject, fx::kSubjectChars, u"caf\u00e9");  // 0xE9: neither in the direct range nor the tables
  CoverSettings c{};
  PrefixSettings p{};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(fax_CoverTextSize(r, c, p)));
  // One character without a mapping fails the whole cover; it is not skipped or replaced.
  EXPECT_EQ(-1, fax_EncodeCoverText(r, c, p, pdev_, out.data(), out.size()));
  // A buffer too small for the records fails instead of overrunning it.
  Put(r.subject, fx::kSubjectChars, u"cafe");
  // 40 bytes hold the header, AM and the font record (23 bytes), but not the size record that
  // would end at byte 49. The subject is plain ASCII by now, so the size alone causes the failure.
  std::vector<std::uint8_t> small(40);
  EXPECT_EQ(-1, fax_EncodeCoverText(r, c, p, pdev_, small.data(), small.size()));
}

TEST_F(FaxCoverTest, CoverImageRecordNamesTheFileWithoutFolderOrExtension) {
  ddtest::SetSettingText(pdev_, fid::kFaxCoverImageFile, u"C:\\Covers\\Blue.tif");
  const int size = fax_CoverImageRecordSize(pdev_);
  // 29 bytes are fixed: two letters, a two-byte name length, six floats and a closing zero. The
  // other 4 are the name "Blue".
  ASSERT_EQ(29 + 4, size);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  ASSERT_EQ(size, fax_BuildCoverImageRecord(pdev_, out.data(), out.size()));
  const std::uint8_t head[] = {'E', 'g', 0, 4, 'B', 'l', 'u', 'e'};
  EXPECT_EQ(0, std::memcmp(out.data(), head, sizeof head));
  // The floats start after the 4 bytes in front of the name and the 4 of the name itself. The
  // first and the fourth are 1, a scale that leaves the size unchanged.
  EXPECT_FLOAT_EQ(1.0f, F32At(out, 8));
  EXPECT_FLOAT_EQ(1.0f, F32At(out, 20));
  EXPECT_EQ(0, out.back());
  ddtest::SetSettingText(pdev_, fid::kFaxCoverImageFile, u"");
  // Without an image file the size is 0, so a caller can add it to a total without a special case.
  EXPECT_EQ(0, fax_CoverImageRecordSize(pdev_));
}

TEST_F(FaxCoverTest, MissingTemplateFails) { EXPECT_EQ(-1, fax_CopyCoverTemplate(pdev_)); }

TEST_F(FaxCoverTest, CopiesOneTimeSettings) {
  // Taken before the settings change, so the copy still holds the old values. Only
  // fax_CopyOneTimeSettings can bring the new ones into it.
  std::vector<std::uint8_t> copy(pdev_->devmode, pdev_->devmode + sizeof pdev_->devmode);
  ddtest::SetSetting(pdev_, fid::kFaxCoverSheet, 1);
  ddtest::SetSetting(pdev_, fid::kFaxRecipientCount, 3);
  ddtest::SetSettingText(pdev_, fid::kFaxOneTimeFile, u"C:\\x.tmp");
  ASSERT_EQ(0, fax_CopyOneTimeSettings(copy.data(), pdev_->printerData, pdev_->devmode, pdev_->printerData));
  // GetSetting reads from the PDEV, so the copy is put back over the live devmode. Had the
  // settings not been carried over, this would bring the old values back and the checks would
  // fail.
  std::memcpy(pdev_->devmode, copy.data(), copy.size());
  EXPECT_EQ(1, ddtest::GetSetting(pdev_, fid::kFaxCoverSheet));
  EXPECT_EQ(3, ddtest::GetSetting(pdev_, fid::kFaxRecipientCount));
}

// --- the one-time file ----------------------------------------------------------------------

std::u16string TempFolder() {
  // GetTempPathW ends the folder with a backslash, which is why the callers append a file name
  // directly.
  WCHAR dir[MAX_PATH + 1] = {};
  EXPECT_GT(GetTempPathW(MAX_PATH + 1, dir), 0u);
  return dir;
}

std::string LinuxPath(const std::u16string& path) {
  std::string linux;
  EXPECT_TRUE(tarn_MapPath(path, linux));
  // The mapped folder may not exist yet, and a test file can only be written once it does.
  std::filesystem::create_directories(std::filesystem::path(linux).parent_path());
  return linux;
}

// The path must lie in the temporary folder and the file must exist. The file elsewhere does exist
// in its row, so its refusal comes from the folder and not from a missing file.
TEST_F(FaxCoverTest, OneTimeFileIsCheckedAndDeletedOnlyInTheTemporaryFolder) {
  const std::u16string good = TempFolder() + u"QVP7.tmp";
  const std::string goodLinux = LinuxPath(good);
  const std::u16string outside = u"C:\\Data\\QVP7.tmp";
  const std::string outsideLinux = LinuxPath(outside);
  struct Case {
    const char* name;
    std::u16string path;
    bool exists;
    int check;
  } cases[] = {
      {"a driver temporary file", good, true, 0},
      {"a driver temporary file that is gone", good, false, -1},
      {"a file elsewhere", outside, true, -1},
      {"no name", u"", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first row writes the driver's file and the second removes it, so each row sets up the
    // state it needs without relying on the one before.
    if (c.exists) tarn::testing::WriteTextFile(c.path == good ? goodLinux : outsideLinux, "fax");
    else std::filesystem::remove(goodLinux);
    EXPECT_EQ(c.check, fax_CheckOneTimeFile(c.path.c_str()));
  }
  // The job's file is deleted only where the driver keeps it.
  tarn::testing::WriteTextFile(outsideLinux, "keep");
  ddtest::SetSettingText(pdev_, fid::kFaxOneTimeFile, outside);
  // Both the result and the file are checked: a refusal that had already deleted the file would
  // lose data the driver does not own.
  EXPECT_EQ(-1, fax_DeleteOneTimeFile(pdev_));
  EXPECT_TRUE(std::filesystem::exists(outsideLinux));
  // Written again because the last row of the table removed it.
  tarn::testing::WriteTextFile(goodLinux, "fax");
  ddtest::SetSettingText(pdev_, fid::kFaxOneTimeFile, good);
  EXPECT_EQ(0, fax_DeleteOneTimeFile(pdev_));
  EXPECT_FALSE(std::filesystem::exists(goodLinux));
}

TEST_F(FaxCoverTest, OneTimeFileIsExpectedOfFaxJobsOfAFaxPrinter) {
  ddtest::SetSetting(pdev_, fid::kJobType, 5);
  // Job type 5 together with the fax printer option is what makes the file expected.
  ddtest::SetSetting(pdev_, fid::kFaxPrinterOption, 1);
  ddtest::SetSettingText(pdev_, fid::kFaxJobFile, u"A");
  ddtest::SetSettingText(pdev_, fid::kFaxOneTimeFile, u"");
  const WCHAR* name = nullptr;
  ASSERT_TRUE(fax_OneTimeFileExpected(pdev_, &name));
  // With the one-time name empty, the job file's name is handed out; once "B" is set, it takes
  // precedence over "A".
  EXPECT_EQ(u"A", std::u16string(name));
  ddtest::SetSettingText(pdev_, fid::kFaxOneTimeFile, u"B");
  ASSERT_TRUE(fax_OneTimeFileExpected(pdev_, &name));
  EXPECT_EQ(u"B", std::u16string(name));
  // Both names are still set here, so the job type alone turns the answer to false.
  ddtest::SetSetting(pdev_, fid::kJobType, 0);
  EXPECT_FALSE(fax_OneTimeFileExpected(pdev_, &name));
}

}  // namespace
