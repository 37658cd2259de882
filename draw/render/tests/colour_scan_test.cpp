// Whether what is drawn is gray: the gray test, the scans of RGB and indexed
// rows, the recording of an image's colours, the page colour state and
// clr_TrackColour; and the engine's mixes as ROP3s.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "tarndraw/xl_codes.h"
#include "tarnrender/colour.h"
#include "tarnrender/render.h"

namespace {

using tarnrender::kScanColour;
using tarnrender::kScanExact;
using tarnrender::kScanExactGray;
using tarnrender::kScanNearGray;
using tarnrender::kScanNotExamined;
using tarnrender::kScanTolerant;
using Bytes = std::vector<BYTE>;

// The three flags of a job with a sheet open. Page drops kJobSheetOpen alone for a closed page,
// and that is enough for the page to count as settled even though its colour state is unset.
constexpr int kOpenPage = tarndraw::kJobStarted | tarndraw::kJobHeaderPrepared | tarndraw::kJobSheetOpen;

// The tolerance hangs on the mean of the three bytes: 5 below 192, 2 from there up, and both the
// smallest and the largest byte must stay within it. For 0, 9, 0 the mean is 3 and 9 is above 3 +
// 5, so it is a colour; 0, 5, 1 has mean 2 and passes. The cases with means 191 and 192 sit on
// both sides of the change.
TEST(ColourScan, GrayMeansEqualBytesOrWithinTheMeansTolerance) {
  struct Case {
    BYTE a, b, c;
    int gray;
  } cases[] = {
      {0, 0, 0, 1},         {255, 255, 255, 1},   {7, 7, 7, 1},
      {200, 203, 197, 0},   // mean 200: tolerance 2, the smallest is 197 < 198
      {200, 202, 198, 1},   {100, 104, 96, 1},    // tolerance 5
      {100, 106, 94, 0},    {63, 68, 58, 1},      // mean 63: still tolerance 5
      {191, 196, 186, 1},   {192, 197, 187, 0},   // from 192 up the tolerance is 2
      {0, 5, 1, 1},         {0, 9, 0, 0},
      {254, 255, 253, 1},   {250, 255, 250, 0},
  };
  // The casts make a failing case print numbers; a BYTE streamed as it is would come out as a
  // character.
  for (const Case& c : cases)
    EXPECT_EQ(c.gray, clr_IsGray(c.a, c.b, c.c)) << int(c.a) << " " << int(c.b) << " " << int(c.c);
}

// The mode decides what passes as gray. The pixel 100, 104, 96 has mean 100 and lies within the
// tolerance of 5, so the tolerant scan answers near gray, while the exact scan wants equal bytes
// and answers colour. With no rows the answer is the gray of the mode asked for, and a mode that
// is neither of the two answers not examined.
TEST(ColourScan, RgbRowsStopAtTheFirstPixelThatIsNotGray) {
  struct Case {
    const char* what;
    Bytes pixels;
    ULONG width, rows;
    int mode, result;
  } cases[] = {
      {"exact grays", {1, 1, 1, 200, 200, 200}, 2, 1, kScanExact, kScanExactGray},
      {"a near gray, exact", {1, 1, 1, 100, 104, 96}, 1, 2, kScanExact, kScanColour},
      {"a near gray, tolerant", {1, 1, 1, 100, 104, 96}, 2, 1, kScanTolerant, kScanNearGray},
      {"a colour, tolerant", {1, 1, 1, 0, 0, 255}, 2, 1, kScanTolerant, kScanColour},
      {"no rows, exact", {}, 4, 0, kScanExact, kScanExactGray},
      {"no rows, tolerant", {}, 4, 0, kScanTolerant, kScanNearGray},
      {"another mode", {0, 0, 255}, 1, 1, 3, kScanNotExamined},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, clr_ScanRgbRows(c.pixels.empty() ? nullptr : c.pixels.data(), c.width, c.rows, c.mode))
        << c.what;
}

// Palettes hold three-byte entries; rows are (width x bits + 7) / 8 bytes.
TEST(ColourScan, IndexedRowsLookAtThePaletteFirst) {
  const Bytes blackWhite = {0, 0, 0, 255, 255, 255};
  // Entry 0 is red, as the bytes run blue, green, red. Nine pixels of 0xFF, 0xFF use entry 1 alone
  // and stay gray; with 0xFF, 0x7F the ninth pixel is the clear top bit of the second byte, names
  // entry 0 and makes the rows a colour.
  const Bytes redWhite = {0, 0, 255, 255, 255, 255};
  const Bytes nearGray = {100, 104, 96, 255, 255, 255};
  Bytes gray16(16 * 3, 0x40);
  Bytes colour16 = gray16;
  // With one coloured entry the result depends on the nibbles. Width 5 over 0x12, 0x34, 0x60 reads
  // 1, 2, 3, 4, 6 and misses entry 5; width 4 over 0x12, 0x35 reaches it in the last low nibble.
  colour16[5 * 3] = 0xFF;  // entry 5 is a colour
  // Eight-bit pixels can name more than these four entries, so a palette of grays does not prove
  // the rows gray. Index 9 has no entry and counts as a colour.
  Bytes short8(4 * 3, 0x80);  // an 8-bit image over a palette of four grays
  struct Case {
    const char* what;
    int bits;
    Bytes palette;
    ULONG entries;
    Bytes pixels;  // empty: none at all (the palette must answer)
    ULONG width, rows;
    int mode, result;
  } cases[] = {
      {"1 bit, black and white, exact", 1, blackWhite, 2, {}, 8, 4, kScanExact, kScanExactGray},
      {"1 bit, black and white, tolerant", 1, blackWhite, 2, {}, 8, 4, kScanTolerant, kScanNearGray},
      {"1 bit, red unused", 1, redWhite, 2, {0xFF, 0xFF}, 9, 1, kScanExact, kScanExactGray},
      {"1 bit, red in the last pixel", 1, redWhite, 2, {0xFF, 0x7F}, 9, 1, kScanExact, kScanColour},
      {"1 bit, near gray, tolerant", 1, nearGray, 2, {}, 9, 1, kScanTolerant, kScanNearGray},
      {"1 bit, near gray used, exact", 1, nearGray, 2, {0x00}, 1, 1, kScanExact, kScanColour},
      {"4 bits, colour entry unused", 4, colour16, 16, {0x12, 0x34, 0x60}, 5, 1, kScanExact, kScanExactGray},
      {"4 bits, low nibble names it", 4, colour16, 16, {0x12, 0x35}, 4, 1, kScanExact, kScanColour},
      {"4 bits, all gray", 4, gray16, 16, {}, 3, 3, kScanExact, kScanExactGray},
      {"8 bits, inside a short palette", 8, short8, 4, {0, 1, 2, 3}, 2, 2, kScanExact, kScanExactGray},
      {"8 bits, an index past the palette", 8, short8, 4, {0, 1, 2, 9}, 2, 2, kScanExact, kScanColour},
      {"2 bits", 2, blackWhite, 2, {0}, 1, 1, kScanExact, kScanNotExamined},
      {"another mode", 1, blackWhite, 2, {0}, 1, 1, 0, kScanNotExamined},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, clr_ScanIndexedRows(c.pixels.empty() ? nullptr : c.pixels.data(), c.width, c.rows, c.bits,
                                            c.palette.data(), c.entries, c.mode))
        << c.what;
}

// An exact gray result is final, so a colour pixel does not change it. A colour result is kept
// when keepColour is set and scanned again otherwise. Near gray and not examined lead to a new
// scan as well. That scan needs 24-bit pixels: 8 bits or a null pointer give -1.
TEST(ColourScan, RecheckKeepsAGrayResultAndAColourWhenAsked) {
  const Bytes gray = {9, 9, 9}, colour = {0, 0, 9};
  struct Case {
    int previous, keepColour;
    const Bytes* pixels;
    int bits, result;
  } cases[] = {
      {kScanExactGray, 0, &colour, 24, kScanExactGray}, {kScanColour, 1, &gray, 24, kScanColour},
      {kScanColour, 0, &gray, 24, kScanExactGray},      {kScanNearGray, 0, &colour, 24, kScanColour},
      {kScanNotExamined, 0, &gray, 24, kScanExactGray}, {kScanNotExamined, 0, &gray, 8, -1},
      {kScanNotExamined, 0, nullptr, 24, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, clr_RecheckRgbRows(c.previous, c.keepColour, c.pixels ? c.pixels->data() : nullptr, 1, 1,
                                           c.bits))
        << c.previous << " " << c.keepColour;
}

// The weights are 77 for red, 151 for green and 28 for blue; they add up to 256, so the shift by 8
// keeps white at 255. The result is cut, not rounded: pure red gives 77 x 255 = 19635, and 19635
// >> 8 is 76. The last pixel gives 5610 >> 8 = 21.
TEST(ColourScan, RgbToGrayWeighsRedGreenAndBlue) {
  // Pixels are blue, green, red.
  const Bytes pixels = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 10, 20, 30};
  Bytes out(5, 0xAA);
  clr_RgbToGrayRows(pixels.data(), out.data(), 5, 1);
  EXPECT_EQ((Bytes{76, 150, 27, 255, (77 * 30 + 151 * 20 + 28 * 10) >> 8}), out);
}

// --- the colour table of an image ------------------------------------------------------------

ColourTable ScanTable(std::uint16_t capacity = 15, std::uint32_t mode = tarndraw::kColourCountAllButWhite) {
  ColourTable t{};
  EXPECT_EQ(0, clr_ColourTableInit(&t, 1, capacity, mode));
  return t;
}

// A colour is stored as one number with the first byte of the pixel highest, so 1, 2, 3 becomes
// 0x010203. Repeats are stored once, in the order first met, and white is left out: the gray bytes
// 0x10, 0x20, 0xFF, 0x10 leave two entries. Indexed rows add the entries their pixels name, not
// the whole palette.
TEST(ColourScan, ImageColoursGoIntoTheTable) {
  const Bytes twoColours = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  Bytes palette16(16 * 3);
  for (int i = 0; i < 16 * 3; ++i) palette16[i] = static_cast<BYTE>(i);
  struct Case {
    const char* what;
    int bits, colourFlag;
    // Rows are padded to whole bytes. In the 4-bit case of width 3 the last nibble is padding, and
    // reading it would add entry 0, which is 0x000102.
    Bytes rows, palette;
    ULONG entries, width, height;
    std::vector<std::uint32_t> colours;
    // An index past the palette turns the table off, yet the call still answers 0 and the colours
    // found before it stay.
    bool enabled;
  } cases[] = {
      {"24-bit pixels", 24, 1, {1, 2, 3, 1, 2, 3, 4, 5, 6}, {}, 0, 3, 1, {0x010203, 0x040506}, true},
      {"gray bytes", 24, 0, {0x10, 0x20, 0xFF, 0x10}, {}, 0, 2, 2, {0x101010, 0x202020}, true},
      {"1 bit, both entries", 1, 1, {0x40, 0x80}, twoColours, 2, 2, 2, {0x112233, 0x445566}, true},
      {"1 bit, only the first", 1, 1, {0x00, 0x00}, twoColours, 2, 9, 1, {0x112233}, true},
      {"4 bits, odd width", 4, 1, {0x12, 0x30}, palette16, 16, 3, 1, {0x030405, 0x060708, 0x090A0B}, true},
      {"8 bits", 8, 1, {0, 15, 15}, palette16, 16, 3, 1, {0x000102, 0x2D2E2F}, true},
      {"an index past the palette", 8, 1, {1, 2}, twoColours, 2, 2, 1, {0x445566}, false},
  };
  for (const Case& c : cases) {
    ColourTable t = ScanTable();
    ASSERT_EQ(0, clr_ColourTableAddImage(&t, c.rows.data(), c.width, c.height, c.bits, c.colourFlag,
                                         c.palette.empty() ? nullptr : c.palette.data(), c.entries))
        << c.what;
    EXPECT_EQ(c.enabled, t.enabled != 0) << c.what;
    ASSERT_EQ(c.colours.size(), t.count) << c.what;
    for (std::size_t i = 0; i < c.colours.size(); ++i) EXPECT_EQ(c.colours[i], t.colours[i]) << c.what;
  }
}

// A full table is marked by switching it off and leaving its count one above the capacity: 2
// places, count 3. Running full is no failure for the call that does it, but a later call on the
// disabled table answers -1.
TEST(ColourScan, ImageRecordingStopsWithTheTableAndRefusesWhatItCannotRead) {
  ColourTable t = ScanTable(2);
  const Bytes pixels = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  ASSERT_EQ(0, clr_ColourTableAddImage(&t, pixels.data(), 4, 1, 24, 1, nullptr, 0));
  EXPECT_EQ(0u, t.enabled);
  EXPECT_EQ(3, t.count);  // the third colour disabled it; the fourth was not looked at
  EXPECT_EQ(-1, clr_ColourTableAddImage(&t, pixels.data(), 4, 1, 24, 1, nullptr, 0));  // disabled

  ColourTable u = ScanTable();
  EXPECT_EQ(-1, clr_ColourTableAddImage(nullptr, pixels.data(), 1, 1, 24, 1, nullptr, 0));
  EXPECT_EQ(-1, clr_ColourTableAddImage(&u, nullptr, 1, 1, 24, 1, nullptr, 0));
  EXPECT_EQ(-1, clr_ColourTableAddImage(&u, pixels.data(), 1, 1, 16, 1, nullptr, 0));
  EXPECT_EQ(-1, clr_ColourTableAddImage(&u, pixels.data(), 1, 1, 8, 1, nullptr, 0));  // no palette
  EXPECT_EQ(0, u.count);
}

// --- page colour state and clr_TrackColour ---------------------------------------------------

struct Page {
  DriverPdev pdev{};
  std::uint32_t flag = 0xEE;
  explicit Page(bool open, std::uint32_t autoDetect = 0, std::int32_t state = tarndraw::kPageColourUnset) {
    pdev.job.jobFlags = open ? kOpenPage : tarndraw::kJobStarted | tarndraw::kJobHeaderPrepared;
    pdev.job.pageColourState = state;
    pdev.jobSettings.autoColourDetect = autoDetect;
    clr_ColourTableInit(&pdev.job.pageColourTable, 1, 15, tarndraw::kColourCountAllButWhite);
  }
  // The answer says whether the call could do its work; what it found goes to flag, the page state
  // and the table, which belong to this Page and carry over to its next call. The number of
  // palette entries comes from the palette's size, three bytes each, and an empty palette is
  // passed as null.
  int Track(const Bytes& pixels, ULONG width, ULONG height, int kind, int bits, const Bytes& palette = {}) {
    return clr_TrackColour(&flag, &pdev.job.pageColourTable, &pdev, pixels.data(), width, height,
                           palette.empty() ? nullptr : palette.data(), static_cast<ULONG>(palette.size() / 3), kind,
                           bits);
  }
};

// A page is settled when its state is gray or colour, or when no sheet is open. Detection counts
// as off for an unsettled page whose autoColourDetect is 0; settled pages report 0 there too.
// Marking turns an unsettled page to colour and answers 0; on a settled page it answers -1 and
// leaves the state. It comes after the two queries because it changes what they read.
TEST(TrackColour, PageColourStateFollowsTheJobAndTheDetection) {
  struct Case {
    bool open;
    std::uint32_t autoDetect;
    std::int32_t state;
    int settled, detectOff;
  } cases[] = {
      {true, 0, tarndraw::kPageColourUnset, 0, 1},
      {true, 1, tarndraw::kPageColourUnset, 0, 0},
      {true, 0, tarndraw::kPageColourGray, 1, 0},
      {true, 1, tarndraw::kPageColourColour, 1, 0},
      {false, 0, tarndraw::kPageColourUnset, 1, 0},
  };
  for (const Case& c : cases) {
    Page p(c.open, c.autoDetect, c.state);
    EXPECT_EQ(c.settled, job_IsPageColourSettled(&p.pdev));
    EXPECT_EQ(c.detectOff, job_IsColourDetectOff(&p.pdev));
    EXPECT_EQ(c.settled ? -1 : 0, job_MarkPageColour(&p.pdev));
    EXPECT_EQ(c.settled ? c.state : tarndraw::kPageColourColour, p.pdev.job.pageColourState);
  }
  EXPECT_EQ(1, job_IsPageColourSettled(nullptr));
  EXPECT_EQ(0, job_IsColourDetectOff(nullptr));
}

// autoColourDetect picks the scan: off asks for exact grays, so 100, 104, 96 is a colour and marks
// the page; on allows the tolerance and leaves the page unset. Input the call cannot read answers
// -1, with the flag at not examined and the table untouched.
TEST(TrackColour, ResultGoesToTheFlagAndAColourMarksThePage) {
  const Bytes nearGray = {100, 104, 96, 50, 50, 50};
  const Bytes colour = {50, 50, 50, 0, 0, 200};
  const Bytes blackWhite = {0, 0, 0, 255, 255, 255};
  struct Case {
    const char* what;
    std::uint32_t autoDetect;
    Bytes pixels, palette;
    int kind, bits;
    ULONG width;
    int answer;
    std::uint32_t flag;
    std::int32_t state;
    // Grays count as colours of the page, white does not: the byte 0x5A uses both palette entries
    // and adds one.
    std::uint16_t count;
  } cases[] = {
      {"near gray, detection off", 0, nearGray, {}, tarnrender::kTrackRgb, 24, 2, 0, kScanColour,
       tarndraw::kPageColourColour, 2},
      {"near gray, detection on", 1, nearGray, {}, tarnrender::kTrackRgb, 24, 2, 0, kScanNearGray,
       tarndraw::kPageColourUnset, 2},
      {"a colour", 1, colour, {}, tarnrender::kTrackRgb, 24, 2, 0, kScanColour, tarndraw::kPageColourColour, 2},
      {"1 bit, black and white", 0, {0x5A}, blackWhite, tarnrender::kTrackIndexed, 1, 8, 0, kScanExactGray,
       tarndraw::kPageColourUnset, 1},
      {"32 bits", 0, Bytes(8, 0), {}, tarnrender::kTrackRgb, 32, 2, -1, kScanNotExamined,
       tarndraw::kPageColourUnset, 0},
      {"indexed without a palette", 0, {0}, {}, tarnrender::kTrackIndexed, 8, 1, -1, kScanNotExamined,
       tarndraw::kPageColourUnset, 0},
      {"another kind", 0, colour, {}, 5, 24, 2, -1, kScanNotExamined, tarndraw::kPageColourUnset, 0},
  };
  for (const Case& c : cases) {
    Page p(true, c.autoDetect);
    EXPECT_EQ(c.answer, p.Track(c.pixels, c.width, 1, c.kind, c.bits, c.palette)) << c.what;
    EXPECT_EQ(c.flag, p.flag) << c.what;
    EXPECT_EQ(c.state, p.pdev.job.pageColourState) << c.what;
    EXPECT_EQ(c.count, p.pdev.job.pageColourTable.count) << c.what;
  }
}

// Rows read where an application keeps them (any distance apart, bottom
// up too) are tracked as the same rows back to back: the same answer,
// flag, page state and table, on open and settled pages, with detection
// on and off, gray, near gray and colour rows, and a table that fills up.
TEST(TrackColour, RowsApartAreTrackedAsTheSameRowsBackToBack) {
  struct Case {
    const char* what;
    std::uint32_t autoDetect;
    std::int32_t state;
    Bytes rows;  // 3 rows of 2 pixels, back to back
  } cases[] = {
      {"exact gray", 0, tarndraw::kPageColourUnset, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6}},
      {"near gray, detection on", 1, tarndraw::kPageColourUnset,
       {100, 104, 96, 50, 50, 50, 7, 7, 7, 9, 9, 9, 60, 61, 62, 0, 0, 0}},
      {"colour in the last row", 0, tarndraw::kPageColourUnset,
       {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 0, 0, 200}},
      {"many colours", 0, tarndraw::kPageColourUnset,
       {0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0, 50, 0, 0, 60}},
      {"settled page", 0, tarndraw::kPageColourColour,
       {0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0, 50, 0, 0, 60}},
  };
  constexpr ULONG kWidth = 2, kHeight = 3;
  // A row takes 6 bytes, so 4 bytes of filler follow it; read as pixels they would bring in a
  // colour the packed rows do not have.
  constexpr std::size_t kRow = kWidth * 3, kApart = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page packed(true, c.autoDetect, c.state), apart(true, c.autoDetect, c.state);
    // A small table, which the many colours fill.
    for (Page* p : {&packed, &apart})
      clr_ColourTableInit(&p->pdev.job.pageColourTable, 1, 4, tarndraw::kColourCountAllButWhite);
    // The rows stored bottom up, kApart bytes apart.
    Bytes store(kApart * kHeight, 0xCD);
    for (ULONG y = 0; y < kHeight; ++y)
      std::copy(c.rows.begin() + kRow * y, c.rows.begin() + kRow * (y + 1), store.begin() + kApart * (kHeight - 1 - y));
    const int answer = packed.Track(c.rows, kWidth, kHeight, tarnrender::kTrackRgb, 24);
    // Row 0 was stored last, at byte 20, so the pointer starts there and the distance of -10 leads
    // to row 1 at 10 and row 2 at 0.
    EXPECT_EQ(answer, clr_TrackColourRows(&apart.flag, &apart.pdev.job.pageColourTable, &apart.pdev,
                                          store.data() + kApart * (kHeight - 1), -static_cast<std::ptrdiff_t>(kApart),
                                          kWidth, kHeight));
    EXPECT_EQ(packed.flag, apart.flag);
    EXPECT_EQ(packed.pdev.job.pageColourState, apart.pdev.job.pageColourState);
    const ColourTable& a = packed.pdev.job.pageColourTable;
    const ColourTable& b = apart.pdev.job.pageColourTable;
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.count, b.count);
    EXPECT_TRUE(std::equal(std::begin(a.colours), std::end(a.colours), std::begin(b.colours)));
  }
}

// A page whose colour is known is not examined, and that is no failure.
TEST(TrackColour, ASettledPageIsNotExaminedAndAnswersZero) {
  for (std::int32_t state : {tarndraw::kPageColourGray, tarndraw::kPageColourColour}) {
    Page p(true, 0, state);
    // On an unsettled page 32-bit rows answer -1; here nothing is scanned, so they pass.
    EXPECT_EQ(0, p.Track(Bytes(8, 0), 2, 1, tarnrender::kTrackRgb, 32));
    EXPECT_EQ(kScanNotExamined, p.flag);
    EXPECT_EQ(0, p.Track({0, 0, 255}, 1, 1, tarnrender::kTrackRgb, 24));
    EXPECT_EQ(kScanNotExamined, p.flag);
    EXPECT_EQ(state, p.pdev.job.pageColourState);
  }
  Page closed(false);
  EXPECT_EQ(0, closed.Track({0, 0, 255}, 1, 1, tarnrender::kTrackRgb, 24));
  EXPECT_EQ(kScanNotExamined, closed.flag);
}

// The first colour settles the page; the table goes on counting the
// page's colours, so that the page's hint is not one colour short.
TEST(TrackColour, ASettledPageStillCountsItsColours) {
  // The expected 3 is made of red from the first call, blue from the second, whose red is a
  // repeat, and green from the third. The index 1 there names 0, 255, 0; the unused gray entry 0
  // is not counted.
  Page p(true);
  ASSERT_EQ(0, p.Track({0, 0, 255}, 1, 1, tarnrender::kTrackRgb, 24));
  ASSERT_EQ(tarndraw::kPageColourColour, p.pdev.job.pageColourState);
  EXPECT_EQ(0, p.Track({255, 0, 0, 0, 0, 255}, 2, 1, tarnrender::kTrackRgb, 24));
  EXPECT_EQ(0, p.Track({1}, 1, 1, tarnrender::kTrackIndexed, 8, {9, 9, 9, 0, 255, 0}));
  EXPECT_EQ(0, p.Track(Bytes(8, 7), 2, 1, tarnrender::kTrackRgb, 32));  // nothing it can read
  EXPECT_EQ(kScanNotExamined, p.flag);
  EXPECT_EQ(3, p.pdev.job.pageColourTable.count);
  std::uint8_t code = 0;
  ASSERT_EQ(0, clr_ColourSpaceCode(&p.pdev.job.pageColourTable, xlenum::kRGB, &code));
  EXPECT_EQ(0x32, code);
}

TEST(TrackColour, AStoppedTableOrNoFlagIsHandled) {
  Page p(true);
  clr_ColourTableStop(&p.pdev.job.pageColourTable);
  EXPECT_EQ(0, p.Track({0, 0, 255}, 1, 1, tarnrender::kTrackRgb, 24));
  EXPECT_EQ(kScanColour, p.flag);
  EXPECT_EQ(0, p.pdev.job.pageColourTable.count);

  // An unsettled page's result has nowhere to go: the call fails.
  Page q(true);
  const Bytes gray = {1, 1, 1};
  EXPECT_EQ(-1, clr_TrackColour(nullptr, &q.pdev.job.pageColourTable, &q.pdev, gray.data(), 1, 1, nullptr, 0,
                                tarnrender::kTrackRgb, 24));
  // The table is optional, unlike the flag: with null for the table the scan still runs and its
  // result is still delivered.
  EXPECT_EQ(0, clr_TrackColour(&q.flag, nullptr, &q.pdev, gray.data(), 1, 1, nullptr, 0, tarnrender::kTrackRgb, 24));
  EXPECT_EQ(kScanExactGray, q.flag);
}

// --- mixes and ROP3s ---------------------------------------------------------------------------

TEST(Mixes, EachMixHasItsRop3BothWays) {
  const BYTE rop3[17] = {0, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                         0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
  // Multiplying by 0x101 puts the same value in both bytes, for foreground and background: mix 13
  // is 0x0D0D and turns into 0xF0F0.
  for (ULONG mix = R2_BLACK; mix <= R2_WHITE; ++mix) {
    EXPECT_EQ(static_cast<ROP4>(rop3[mix]) * 0x101, img_MixToRop4(mix * 0x101)) << mix;
    EXPECT_EQ(mix * 0x101, img_Rop4ToMix(rop3[mix] * 0x101)) << mix;
  }
  // The low byte is the foreground and the high byte the background, and each is translated by
  // itself: 0x0B10 gives 0xAA from 0x0B and 0xFF from 0x10.
  struct Case {
    MIX mix;
    ROP4 rop4;
  } cases[] = {
      {0x0D0D, 0xF0F0},  // R2_COPYPEN both
      {0x0B10, 0xAAFF},  // foreground R2_WHITE, background R2_NOP
      {0x0D00, 0xF0FF},  // mix 0 counts as 16
      {0x1D2D, 0xF0F0},  // only the low four bits of each half count
      {0xFF0D0D, 0xF0F0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rop4, img_MixToRop4(c.mix)) << std::hex << c.mix;
  EXPECT_EQ(0x0D0Du, img_Rop4ToMix(0x1234));  // unknown ROP3s draw as R2_COPYPEN
  EXPECT_EQ(0x0B0Du, img_Rop4ToMix(0xAACC));
  // White comes back as 0x10 and not as 0, though both translate to 0xFF on the way in.
  EXPECT_EQ(0x0B10u, img_Rop4ToMix(0xAAFF));
}

// Without a PDEV nothing is selected (and the program links the selection
// with the job pipeline it asks).
TEST(Mixes, NoSelectionWithoutAPdev) {
  const ROP4 rop4 = 0xF0F0;
  EXPECT_EQ(0, img_SelectBrush(nullptr, tarnrender::kSelectBrush, nullptr, nullptr, &rop4));
  EXPECT_EQ(0, img_SetSolidSource(nullptr, 0, tarnrender::kSelectBrush, 0));
}

}  // namespace
