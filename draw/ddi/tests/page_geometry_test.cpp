// The document and output paper of a PDEV: the spooler's forms, the model's
// papers and the custom-size rules, the landscape turn, the output paper
// setting and the model's default paper.

#include <gtest/gtest.h>

#include <string>

#include "geometry_support.h"
#include "pdev_fixture.h"
#include "tarndraw/geometry_settings.h"
#include "tarndraw/page_geometry.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_records.h"

namespace fid = tarndraw::fid;

namespace {

using ddtest::SetSetting;
using geotest::Area;
using geotest::Ask;
using geotest::Narrow;
using geotest::Units;
using tarndraw::fid::kEdgeToEdge;
using tarndraw::fid::kOrientation;
using tarndraw::fid::kOutputPaper;
using tarndraw::kOrientationLandscape;
using tarndraw::kOrientationPortrait;
using tarndraw::kOutputPaperFollowsDocument;
using tarndraw::kPdevSignature;

// Statement (form 6) is a built-in form the sample has no paper for.
constexpr std::int16_t kStatement = 6;
// A paper code past the spooler's forms. It names neither a form nor a paper, and the default A4
// is expected for it.
constexpr std::int16_t kBeyondTheForms = 500;

// The base fixture supplies the PDEV and the helpers. Compute takes an Ask, works out the document
// and the output paper of pdev_ and returns 1, or 0 on failure; tests then compare both geometries
// in tenths of a millimetre.
class PageGeometryTest : public geotest::GeometryTest {};

// No Compute call is needed here: the fixture has already worked out both papers when the test
// begins.
TEST_F(PageGeometryTest, DefaultsGiveTheModelsDefaultPaper) {
  const PageGeometry& doc = pdev_->documentPaper;
  // The six numbers are width, length, left, top, right and bottom. The last two are positions,
  // not margins: 2100 - 42 = 2058 and 2970 - 42 = 2928.
  geotest::ExpectPaper(doc, "A4", 9, {2100, 2970, 42, 42, 2058, 2928}, "document");
  EXPECT_EQ(0, doc.rotated);
  EXPECT_EQ(0, doc.defaultPaper);
  geotest::ExpectPaper(pdev_->outputPaper, "A4", 9, {2100, 2970, 42, 42, 2058, 2928}, "output");
  // Each geometry owns a record of its own.
  EXPECT_NE(doc.paperRecord, pdev_->outputPaper.paperRecord);
}

// The rows fix the order of precedence: a known form name wins, an unknown one gives way to the
// paper code, a size beats the code, and a request that leads nowhere gives the default A4.
TEST_F(PageGeometryTest, DocumentPaperFromFormNameCodeOrSize) {
  struct Case {
    const char* what;
    // An Ask holds the field bits, the paper code, the width, the length and the form name. Values
    // whose bit is missing are mostly ignored, as in the row that asks for nothing, but the length
    // bit alone is enough to bring in both width and length.
    Ask ask;
    const char* form;
    // A paper can be valid without a record: sizes and forms that the model does not know still
    // get a geometry, with the custom papers' margins.
    WORD record;  // 0: none
    Area paper;   // 0.1 mm
  } cases[] = {
      {"form name", {DM_FORMNAME | DM_PAPERSIZE, 9, 0, 0, u"A5"}, "A5", 11, {1480, 2100, 42, 42, 1438, 2058}},
      {"unknown form name: the paper size instead",
       {DM_FORMNAME | DM_PAPERSIZE, 11, 0, 0, u"No Such Form"}, "A5", 11, {1480, 2100, 42, 42, 1438, 2058}},
      {"paper code: the spooler's name", {DM_PAPERSIZE, 1}, "Letter", 1, {2159, 2794, 42, 42, 2117, 2752}},
      {"envelope margins", {DM_PAPERSIZE, 27}, "Envelope DL", 27, {1100, 2200, 64, 64, 1036, 2136}},
      // 1397 x 2159: the custom papers' margins, the right and bottom ones
      // grown to align the area to whole millimetres.
      {"form the model has no paper for", {DM_PAPERSIZE, kStatement}, "", 0, {1397, 2159, 42, 42, 1348, 2108}},
      {"user-defined code (a size range, no form)", {DM_PAPERSIZE, 256}, "A4", 9, {2100, 2970, 42, 42, 2058, 2928}},
      {"paper code beyond the forms", {DM_PAPERSIZE, kBeyondTheForms}, "A4", 9, {2100, 2970, 42, 42, 2058, 2928}},
      {"nothing asked", {0, 1}, "A4", 9, {2100, 2970, 42, 42, 2058, 2928}},
      {"size within 1 mm", {DM_PAPERWIDTH | DM_PAPERLENGTH, 0, 2110, 2960}, "A4", 9, {2100, 2970, 42, 42, 2058, 2928}},
      {"size beats the code", {DM_PAPERSIZE | DM_PAPERLENGTH, 9, 1480, 2100}, "A5", 11, {1480, 2100, 42, 42, 1438, 2058}},
      {"size 1.1 mm off", {DM_PAPERWIDTH | DM_PAPERLENGTH, 0, 2111, 2970}, "", 0, {2111, 2970, 42, 42, 2068, 2928}},
      // The size pairs of the user-defined and custom papers start at 90 x 148 mm.
      {"custom papers' own size", {DM_PAPERWIDTH | DM_PAPERLENGTH, 0, 900, 1480}, "", 0, {900, 1480, 42, 42, 858, 1438}},
      // Wider than the custom papers print (296.4 mm): centred.
      {"wider than printable", {DM_PAPERWIDTH | DM_PAPERLENGTH, 0, 3300, 2000}, "", 0,
       {3300, 2000, 168, 42, 3132, 1958}},
  };
  // The size rows mark the limit of a match: 2110 is 10 tenths off A4's 2100 and still becomes A4,
  // while 2111 is 11 off and stays a custom size. For the 3300 wide paper the side margin is (3300
  // - 2964) / 2 = 168, which puts the right edge at 3132.
  for (const Case& c : cases) {
    ASSERT_EQ(1, Compute(c.ask)) << c.what;
    geotest::ExpectPaper(pdev_->documentPaper, c.form, c.record, c.paper, c.what);
    // The flag tells of a landscape turn, not of the shape: the 3300 x 2000 paper is wider than
    // long and still counts as not rotated.
    EXPECT_EQ(0, pdev_->documentPaper.rotated) << c.what;
  }
}

// Codes of the user-defined and custom papers never match a size, even
// when their first point is that size.
TEST_F(PageGeometryTest, SizeMatchSkipsUserAndCustomPapers) {
  std::string source = geotest::SampleSource();
  // The first points are moved to sizes of their own, 1700 x 2500 and 1800 x 2600. If these two
  // papers took part in the size match, the requests below would hit them exactly.
  source = geotest::Replace(source, "pair @sz_user    900 1480", "pair @sz_user    1700 2500");
  source = geotest::Replace(source, "pair @sz_custom  900 1480", "pair @sz_custom  1800 2600");
  UsePrinter(AddModelPrinter(source, "VTQCUST", u"Custom sizes"));
  ASSERT_EQ(1, Compute({DM_PAPERWIDTH | DM_PAPERLENGTH, 0, 1700, 2500}));
  // No form and no record means that the size was treated as a plain custom one, with edges at
  // 1700 - 42 = 1658 and 2500 - 42 = 2458.
  geotest::ExpectPaper(pdev_->documentPaper, "", 0, {1700, 2500, 42, 42, 1658, 2458}, "size of 256");
  ASSERT_EQ(1, Compute({DM_PAPERWIDTH | DM_PAPERLENGTH, 0, 1800, 2600}));
  geotest::ExpectPaper(pdev_->documentPaper, "", 0, {1800, 2600, 42, 42, 1758, 2558}, "size of 262");
}

TEST_F(PageGeometryTest, SizeWithinOneMillimetreTakesThatPaper) {
  // The model's A4 is made 2 tenths longer than the size asked for, so that the paper's own length
  // can be told from the requested one.
  UsePrinter(AddModelPrinter(geotest::Replace(geotest::SampleSource(), "pair @sz_a4      2100 2970 2100 2970",
                                              "pair @sz_a4      2100 2972 2100 2972"),
                             "VTQA4L", u"Long A4"));
  ASSERT_EQ(1, Compute({DM_PAPERWIDTH | DM_PAPERLENGTH, 0, 2100, 2970}));
  // The result has the model's length of 2972, not the 2970 asked for, and the bottom edge follows
  // it: 2972 - 42 = 2930.
  geotest::ExpectPaper(pdev_->documentPaper, "A4", 9, {2100, 2972, 42, 42, 2058, 2930}, "2100 x 2970");
}

TEST_F(PageGeometryTest, LandscapeTurnsTheDocumentPaperOnly) {
  struct Case {
    const char* what;
    // The orientation setting counts only if DM_ORIENTATION is among the fields: the last row has
    // landscape set without that bit and is not turned.
    DWORD fields;
    std::int16_t orientation;
    bool turned;
  } cases[] = {
      {"landscape", DM_ORIENTATION | DM_PAPERSIZE, kOrientationLandscape, true},
      {"portrait", DM_ORIENTATION | DM_PAPERSIZE, kOrientationPortrait, false},
      {"landscape not asked for", DM_PAPERSIZE, kOrientationLandscape, false},
  };
  for (const Case& c : cases) {
    // The orientation is read from the PDEV's settings and not from the Ask, so it must be written
    // before Compute runs.
    SetSetting(pdev_, fid::kOrientation, c.orientation);
    ASSERT_EQ(1, Compute({c.fields, 9})) << c.what;
    const PageGeometry& doc = pdev_->documentPaper;
    EXPECT_EQ(c.turned ? 1 : 0, doc.rotated) << c.what;
    if (c.turned) {
      // The surface's width is the paper's length.
      EXPECT_EQ(Units(2970), doc.paperWidth) << c.what;
      EXPECT_EQ(Units(2100), doc.paperLength) << c.what;
      EXPECT_EQ(Units(42), doc.areaLeft) << c.what;
      // After the turn the top edge comes from the paper's right edge and the bottom edge from its
      // left one: 2100 - 2058 = 42 and 2100 - 42 = 2058. Both are written as differences of
      // converted values because converting the difference itself could round differently.
      EXPECT_EQ(Units(2100) - Units(2058), doc.areaTop) << c.what;
      EXPECT_EQ(Units(2928), doc.areaRight) << c.what;
      EXPECT_EQ(Units(2100) - Units(42), doc.areaBottom) << c.what;
      EXPECT_GT(doc.areaRight - doc.areaLeft, doc.areaBottom - doc.areaTop) << c.what;
    } else {
      geotest::ExpectPaper(doc, "A4", 9, {2100, 2970, 42, 42, 2058, 2928}, c.what);
    }
    // The output paper stays upright even when the document is turned, so code that compares the
    // two has to take the document's rotated flag into account.
    geotest::ExpectPaper(pdev_->outputPaper, "A4", 9, {2100, 2970, 42, 42, 2058, 2928}, c.what);
    EXPECT_EQ(0, pdev_->outputPaper.rotated) << c.what;
  }
}

TEST_F(PageGeometryTest, EdgeToEdgeDropsTheMargins) {
  // Set once before the loop, the setting holds for all three rows.
  SetSetting(pdev_, fid::kEdgeToEdge, 1);
  struct Case {
    const char* what;
    Ask ask;
    const char* form;
    WORD record;
    Area paper;
  } cases[] = {
      {"A4", {DM_PAPERSIZE, 9}, "A4", 9, {2100, 2970, 0, 0, 2100, 2970}},
      {"custom size, still aligned", {DM_PAPERWIDTH | DM_PAPERLENGTH, 0, 2111, 2970}, "", 0,
       {2111, 2970, 0, 0, 2110, 2970}},
      {"wider than printable", {DM_PAPERWIDTH | DM_PAPERLENGTH, 0, 3300, 2000}, "", 0,
       {3300, 2000, 168, 0, 3132, 2000}},
  };
  // The margins fall to 0, but two other rules stay. A width of 2111 still ends at 2110 through
  // the alignment, and the 3300 wide paper keeps 168 on both sides, since that comes from centring
  // and not from a margin.
  for (const Case& c : cases) {
    ASSERT_EQ(1, Compute(c.ask)) << c.what;
    geotest::ExpectPaper(pdev_->documentPaper, c.form, c.record, c.paper, c.what);
  }
}

TEST_F(PageGeometryTest, CatalogueSelectorTakesTheSpoolersImageableArea) {
  // Spooler forms are measured in thousandths of a millimetre, a hundred times finer than the
  // tables here: 100000 is 1000, and the imageable area becomes 20, 50, 980 and 1470.
  AddForm(u"Label", 100000, 150000, {2000, 5000, 98000, 147000});
  struct Case {
    const char* what;
    // With 1 the imageable area of the matching spooler form is used, with 0 the custom papers'
    // margins of 42. A size has to fit the form more closely than it does a model paper: 1001
    // against 1000 already finds no form.
    std::uint32_t selector;
    Ask ask;
    // The form's name is reported only when it was asked for by name. Found by size or by
    // position, the same kind of form gives its area but leaves the name empty.
    const char* form;
    Area paper;
  } cases[] = {
      {"form of that size", 1, {DM_PAPERWIDTH | DM_PAPERLENGTH, 9, 1000, 1500}, "", {1000, 1500, 20, 50, 980, 1470}},
      {"without the selector", 0, {DM_PAPERWIDTH | DM_PAPERLENGTH, 9, 1000, 1500}, "",
       {1000, 1500, 42, 42, 958, 1458}},
      {"form by name", 1, {DM_FORMNAME | DM_PAPERSIZE, 9, 0, 0, u"Label"}, "Label", {1000, 1500, 20, 50, 980, 1470}},
      {"form by name, without the selector", 0, {DM_FORMNAME | DM_PAPERSIZE, 9, 0, 0, u"Label"}, "Label",
       {1000, 1500, 42, 42, 958, 1458}},
      {"form by position", 1, {DM_PAPERSIZE, kStatement}, "", {1397, 2159, 0, 0, 1397, 2159}},
      {"no form of that size", 1, {DM_PAPERWIDTH | DM_PAPERLENGTH, 9, 1001, 1500}, "",
       {1001, 1500, 42, 42, 958, 1458}},
  };
  for (const Case& c : cases) {
    // The selector is a field of the record and keeps its value between calls, so each row sets it
    // anew.
    pdev_->catalogueSelector = c.selector;
    ASSERT_EQ(1, Compute(c.ask)) << c.what;
    // The record is 0 in every row because the model has no paper for these forms; the selector
    // changes the area and not the record.
    geotest::ExpectPaper(pdev_->documentPaper, c.form, 0, c.paper, c.what);
  }
}

TEST_F(PageGeometryTest, OutputPaperSetting) {
  struct Case {
    const char* what;
    // The setting holds a paper code. 0, which no paper has, and 256, the user-defined paper, do
    // not fail: the output then follows the document.
    std::uint16_t output;
    const char* form;
    WORD record;
    Area paper;
  } cases[] = {
      {"same as the document", kOutputPaperFollowsDocument, "A4", 9, {2100, 2970, 42, 42, 2058, 2928}},
      {"no paper of that code", 0, "A4", 9, {2100, 2970, 42, 42, 2058, 2928}},
      {"A5", 11, "A5", 11, {1480, 2100, 42, 42, 1438, 2058}},
      {"A3", 8, "A3", 8, {2970, 4200, 42, 42, 2928, 4158}},
      {"an envelope", 27, "Envelope DL", 27, {1100, 2200, 64, 64, 1036, 2136}},
      // The user-defined paper has no form and a size range: as the document.
      {"the user-defined paper", 256, "A4", 9, {2100, 2970, 42, 42, 2058, 2928}},
  };
  for (const Case& c : cases) {
    SetSetting(pdev_, fid::kOutputPaper, c.output);
    ASSERT_EQ(1, Compute({DM_PAPERSIZE, 9})) << c.what;
    geotest::ExpectPaper(pdev_->outputPaper, c.form, c.record, c.paper, c.what);
    // Following the document is not the same as being fed the default paper, so the flag stays 0
    // even in the rows that fall back.
    EXPECT_EQ(0, pdev_->outputPaper.defaultPaper) << c.what;
    geotest::ExpectPaper(pdev_->documentPaper, "A4", 9, {2100, 2970, 42, 42, 2058, 2928}, c.what);
  }
}

// A paper the model cannot feed as such: the model's default paper.
TEST_F(PageGeometryTest, OutputPaperOfACustomSize) {
  SetSetting(pdev_, fid::kOutputPaper, kOutputPaperFollowsDocument);
  struct Case {
    const char* what;
    // The size decides the document paper in all three rows; the code matters for the output. A
    // standard code with the selector off gives the default A4, while code 256 or the selector
    // gives the custom paper 262 in the size asked for.
    std::int16_t code;
    std::uint32_t selector;
    const char* form;
    WORD record;
    Area paper;
    // Expected value of the flag that says the default paper stands in for the one asked for. It
    // is 1 only in the first row, where a 2111 wide document goes out on A4.
    int defaultPaper;
  } cases[] = {
      {"a standard code", 9, 0, "A4", 9, {2100, 2970, 42, 42, 2058, 2928}, 1},
      {"the user-defined code", 256, 0, "", 262, {2111, 2970, 42, 42, 2068, 2928}, 0},
      {"the catalogue selector", 9, 1, "", 262, {2111, 2970, 42, 42, 2068, 2928}, 0},
  };
  for (const Case& c : cases) {
    pdev_->catalogueSelector = c.selector;
    ASSERT_EQ(1, Compute({DM_PAPERWIDTH | DM_PAPERLENGTH, c.code, 2111, 2970})) << c.what;
    geotest::ExpectPaper(pdev_->outputPaper, c.form, c.record, c.paper, c.what);
    EXPECT_EQ(c.defaultPaper, pdev_->outputPaper.defaultPaper) << c.what;
    // The document's geometry has no record, although the output paper of the same size refers to
    // record 262 in two of the rows.
    geotest::ExpectPaper(pdev_->documentPaper, "", 0, {2111, 2970, 42, 42, 2068, 2928}, c.what);
  }
}

// A paper whose value field is 0xFFFF is fed as the model's default paper.
TEST_F(PageGeometryTest, PaperFedAsTheDefaultPaper) {
  std::string source = geotest::SampleSource();
  // The line end belongs to the search text: without it a longer number that begins with the same
  // digits could be changed instead. These two entries are A5 and A3.
  source = geotest::Replace(source, "  code    11\n", "  code    0xFFFF\n");
  source = geotest::Replace(source, "  code    8\n", "  code    0xFFFF\n");
  UsePrinter(AddModelPrinter(source, "VTQFEED", u"Feeds A4"));
  SetSetting(pdev_, fid::kOutputPaper, kOutputPaperFollowsDocument);

  // A5 fits on the default A4: only the record and the flag are set.
  ASSERT_EQ(1, Compute({DM_PAPERSIZE, 11}));
  // The reference points into the PDEV, so it shows the geometry of the latest Compute call.
  const PageGeometry& out = pdev_->outputPaper;
  ASSERT_NE(nullptr, out.paperRecord);
  EXPECT_EQ(9, out.paperRecord->id);
  EXPECT_EQ(1, out.defaultPaper);
  EXPECT_EQ("", Narrow(out.formName));
  // The sizes stay 0 in this case. Whoever uses the output paper has to look at defaultPaper
  // before trusting the width or the area.
  EXPECT_EQ(0, out.paperWidth);
  EXPECT_EQ(0, out.areaRight);
  geotest::ExpectPaper(pdev_->documentPaper, "A5", 11, {1480, 2100, 42, 42, 1438, 2058}, "A5");

  // A3 does not: the default paper's geometry.
  ASSERT_EQ(1, Compute({DM_PAPERSIZE, 8}));
  // A3 at 2970 x 4200 does not fit on 2100 x 2970, so here the whole A4 geometry is filled in. The
  // flag below stays 0, although the paper is again the default one.
  geotest::ExpectPaper(pdev_->outputPaper, "A4", 9, {2100, 2970, 42, 42, 2058, 2928}, "A3");
  EXPECT_EQ(0, pdev_->outputPaper.defaultPaper);
}

// Without the custom bounds (paper 262) a custom size has no printable area
// unless a spooler form gives one, and the output paper is the default paper.
TEST_F(PageGeometryTest, ModelWithoutCustomBounds) {
  UsePrinter(AddModelPrinter(geotest::WithoutCustomBounds(geotest::SampleSource()), "VTQNOCUS", u"No custom"));
  SetSetting(pdev_, fid::kOutputPaper, kOutputPaperFollowsDocument);
  // A plain copy: its paperRecord is the same pointer and not a second record, so it serves for
  // comparison and must not be freed.
  const PageGeometry before = pdev_->documentPaper;
  // The selector is still off, so no spooler form is consulted and nothing supplies a printable
  // area. The call returns 0.
  EXPECT_EQ(0, Compute({DM_PAPERWIDTH | DM_PAPERLENGTH, 256, 2111, 2970}));
  EXPECT_EQ(before.paperRecord, pdev_->documentPaper.paperRecord) << "the old geometry stays";
  EXPECT_EQ(before.paperWidth, pdev_->documentPaper.paperWidth);

  // The form has exactly the size asked for, 211100 being 2111 tenths. Its area of 1000 to 210100
  // across gives the edges 10 and 2101 expected below.
  AddForm(u"Poster", 211100, 297000, {1000, 1000, 210100, 296000});
  pdev_->catalogueSelector = 1;
  // The same request that has just failed now succeeds, because the form supplies the area that
  // the model lacks.
  ASSERT_EQ(1, Compute({DM_PAPERWIDTH | DM_PAPERLENGTH, 256, 2111, 2970}));
  geotest::ExpectPaper(pdev_->documentPaper, "", 0, {2111, 2970, 10, 10, 2101, 2960}, "custom document");
  geotest::ExpectPaper(pdev_->outputPaper, "A4", 9, {2100, 2970, 42, 42, 2058, 2928}, "output");
  // Without paper 262 the custom size cannot be passed on as an output paper, so the default A4 is
  // used and flagged, although the code is 256 and the selector is on.
  EXPECT_EQ(1, pdev_->outputPaper.defaultPaper);

  // Papers of the model are not touched.
  ASSERT_EQ(1, Compute({DM_PAPERSIZE, 11}));
  geotest::ExpectPaper(pdev_->outputPaper, "A5", 11, {1480, 2100, 42, 42, 1438, 2058}, "A5");
}

TEST_F(PageGeometryTest, FailuresLeaveTheGeometryAsItWas) {
  // Both papers are noted before the failures. Comparing record pointers also shows that a failed
  // call has not replaced a record by an equal one.
  const PageGeometry before = pdev_->documentPaper;
  const DddRecord* outputRecord = pdev_->outputPaper.paperRecord;
  struct Case {
    const char* what;
    Ask ask;
  } cases[] = {
      {"no width", {DM_PAPERWIDTH | DM_PAPERLENGTH, 9, 0, 2970}},
      {"negative length", {DM_PAPERWIDTH | DM_PAPERLENGTH, 9, 2100, -2970}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(0, Compute(c.ask)) << c.what;
    EXPECT_EQ(before.paperRecord, pdev_->documentPaper.paperRecord) << c.what;
    EXPECT_EQ(before.areaRight, pdev_->documentPaper.areaRight) << c.what;
    EXPECT_EQ(outputRecord, pdev_->outputPaper.paperRecord) << c.what;
  }
  EXPECT_EQ(0, gd_ComputePaperGeometry(nullptr));
  // A record with a damaged second signature is refused before its papers are touched. The mark is
  // restored so that the next check fails for its own reason.
  pdev_->signature2 = 0;
  EXPECT_EQ(0, gd_ComputePaperGeometry(pdev_));
  pdev_->signature2 = kPdevSignature;
  DddContext* context = pdev_->dddContext;
  pdev_->dddContext = nullptr;
  EXPECT_EQ(0, gd_ComputePaperGeometry(pdev_));
  // The context goes back into the record, which the fixture still has to clean up after the test.
  pdev_->dddContext = context;
  EXPECT_EQ(before.paperRecord, pdev_->documentPaper.paperRecord);
}

TEST_F(PageGeometryTest, FreeingAGeometryFreesItsRecord) {
  PageGeometry g = pdev_->outputPaper;
  // The copy takes over the record. Clearing the pointer in the PDEV leaves a single owner, so
  // that the fixture's clean-up does not free it a second time.
  pdev_->outputPaper.paperRecord = nullptr;
  ASSERT_NE(nullptr, g.paperRecord);
  gd_FreePageGeometry(&g);
  // The pointer is cleared with the release, and this is what makes the second call on the same
  // geometry harmless.
  EXPECT_EQ(nullptr, g.paperRecord);
  gd_FreePageGeometry(&g);  // nothing left to free
  gd_FreePageGeometry(nullptr);
}

}  // namespace
