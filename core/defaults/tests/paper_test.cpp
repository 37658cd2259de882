// Paper and form helpers over the sample model and the spooler's forms.

#include <string>

#include "defaults_fixture.h"

namespace deftest {
namespace {

class Papers : public SampleModel {
 protected:
  // Opens the printer with full access, which adding forms calls for; OpenPrinter passes no
  // defaults and so does not ask for it. The caller is made an administrator before the open so
  // that the request is granted. The handle is recorded for TearDown like the others.
  HANDLE AdminPrinter() {
    tarn_SetSpoolerCallerAdmin(1);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    if (!::OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, &defaults)) return nullptr;
    printers_.push_back(h);
    return h;
  }
  // Form sizes are in thousandths of a millimetre, while the paper helpers use tenths, so 148000
  // here corresponds to 1480 there. The imageable area covers the whole form, without margins.
  void AddUserForm(HANDLE printer, const char16_t* name, LONG width, LONG length) {
    FORM_INFO_1W form{};
    form.Flags = FORM_USER;
    form.pName = const_cast<LPWSTR>(name);
    form.Size = {width, length};
    form.ImageableArea = {0, 0, width, length};
    ASSERT_TRUE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form)));
  }
};

TEST_F(Papers, CustomSizeRangeAddsTheMarginsToTheBounds) {
  std::int32_t minW = 0, minL = 0, maxW = 0, maxL = 0;
  DddContext* c = OpenModel();
  ASSERT_NE(c, nullptr);
  // Adds both margins of an axis to each bound, 42 + 42 = 84, so the range describes the whole
  // sheet: 900 to 3048 wide and 1480 to 12000 long. The matching tests below rely on these limits.
  ASSERT_TRUE(fid_GetCustomSizeRange(c, &minW, &minL, &maxW, &maxL));
  // Paper 262 of the sample: range 816 x 1396 .. 2964 x 11916, margins 42 on
  // every side.
  EXPECT_EQ(minW, 816 + 84);
  EXPECT_EQ(minL, 1396 + 84);
  EXPECT_EQ(maxW, 2964 + 84);
  EXPECT_EQ(maxL, 11916 + 84);
  EXPECT_FALSE(fid_GetCustomSizeRange(nullptr, &minW, &minL, &maxW, &maxL));
}

TEST_F(Papers, CustomPaperNamesMatchByTheirBeginning) {
  DddContext* c = OpenModel();
  ASSERT_NE(c, nullptr);
  // The slot names are compared with what the printer data holds, so the defaults must be filled
  // in first; the fixture's buffers start as zeros.
  ASSERT_TRUE(fid_BuildDefaults(c, devmode_.data(), printerData_.data(), u"P"));
  void* dm = devmode_.data();
  void* pd = printerData_.data();
  EXPECT_TRUE(fid_MatchCustomPaperName(dm, pd, u"Custom Paper 3 (A4)", 1));
  EXPECT_TRUE(fid_MatchCustomPaperName(dm, pd, u"Custom Paper 20", 2));
  // The slot's name must be the beginning of the given name, not the reverse. "Custom Paper 3
  // (A4)" goes on after a slot name and matches; "Custom Pape" is shorter than any slot name and
  // does not.
  EXPECT_FALSE(fid_MatchCustomPaperName(dm, pd, u"Custom Pape", 1));
  EXPECT_FALSE(fid_MatchCustomPaperName(dm, pd, u"A4", 2));
  // A renamed slot: its stored name counts in mode 1, the generated one in mode 2.
  const WCHAR* poster = u"Poster";
  // The size counts bytes with the terminator: six characters and a null make 14. The empty name
  // below is a null alone, 2 bytes.
  ASSERT_EQ(fid_SetValue(0x1729, dm, pd, 6, 14, &poster), 0);
  EXPECT_TRUE(fid_MatchCustomPaperName(dm, pd, u"Poster big", 1));
  EXPECT_FALSE(fid_MatchCustomPaperName(dm, pd, u"Poster big", 2));
  // An empty slot name names no paper.
  const WCHAR* empty = u"";
  ASSERT_EQ(fid_SetValue(0x1729, dm, pd, 6, 2, &empty), 0);
  // An empty string is the beginning of every string, so without a special rule a nameless slot
  // would match whatever it is given.
  EXPECT_FALSE(fid_MatchCustomPaperName(dm, pd, u"Poster big", 1));
  // Unreadable names (no PrinterData block) and bad modes match nothing.
  EXPECT_FALSE(fid_MatchCustomPaperName(dm, nullptr, u"Custom Paper 3", 1));
  EXPECT_FALSE(fid_MatchCustomPaperName(dm, pd, u"Custom Paper 3", 3));
}

TEST_F(Papers, PaperIsMatchedToASystemFormByItsSize) {
  DddContext* c = OpenModel();
  ASSERT_NE(c, nullptr);
  HANDLE printer = OpenPrinter();
  ASSERT_NE(printer, nullptr);
  struct Case {
    int flags;
    std::uint16_t number;
    std::int32_t width, length;
    const char16_t* name;
    bool found;
    std::uint16_t outNumber;
    const char* outName;
  };
  // Flags 0 match by size, 1 by name and 4 by number. In the second row 2975 x 2095 is turned to
  // 2095 x 2975, which is 5 tenths of a millimetre from A4's 2100 x 2970 on each side, so it still
  // counts as A4. 900 x 1480 shows that the custom range includes its lower bounds; 899 is just
  // outside.
  const Case cases[] = {
      {0, 0, 2100, 2970, nullptr, true, 9, "A4"},           // first form of that size the model knows
      {0, 0, 2975, 2095, nullptr, true, 9, "A4"},           // turned and within 1 mm
      {0, 0, 2159, 2794, nullptr, true, 1, "Letter"},
      {1, 0, 2100, 2970, u"A4", true, 9, "A4"},
      // A form the model does not know, or no form at all: custom paper
      // (256, no name) within the custom range of 900-3048 by 1480-12000.
      {1, 0, 2100, 2970, u"A4 Small", true, 256, nullptr},
      {4, 9, 2100, 2970, nullptr, true, 9, "A4"},
      {4, 10, 2100, 2970, nullptr, true, 256, nullptr},
      {0, 0, 1000, 1500, nullptr, true, 256, nullptr},
      {0, 0, 900, 1480, nullptr, true, 256, nullptr},      // the smallest custom size
      {0, 0, 899, 1500, nullptr, false, 0, ""},             // too narrow
      {0, 0, 3048, 12001, nullptr, false, 0, ""},           // too long
  };
  for (const Case& k : cases) {
    FidPaper wanted;
    wanted.number = k.number;
    wanted.width = k.width;
    wanted.length = k.length;
    // The name points to a literal, so only the result is passed to fid_FreePaper, never the
    // wanted paper.
    wanted.name = const_cast<WCHAR*>(k.name);
    FidPaper out;
    EXPECT_EQ(fid_MatchPaperToForms(c, devmode_.data(), printerData_.data(), printer, k.flags, &wanted, &out), k.found)
        << k.width << "x" << k.length << " flags " << k.flags;
    if (k.found) {
      EXPECT_EQ(out.number, k.outNumber);
      // Custom paper has no form to take a size from, so the wanted width and length must come
      // back unchanged.
      if (k.outName == nullptr) {
        EXPECT_EQ(out.name, nullptr);
        EXPECT_EQ(out.width, k.width);
        EXPECT_EQ(out.length, k.length);
      } else {
        EXPECT_EQ(Narrow(out.name), k.outName);
      }
    }
    fid_FreePaper(&out);
  }
}

TEST_F(Papers, UnknownSizesBecomeCustomPaperWithinTheModelsRange) {
  DddContext* c = OpenModel();
  ASSERT_NE(c, nullptr);
  HANDLE printer = OpenPrinter();
  ASSERT_NE(printer, nullptr);
  FidPaper wanted, out;
  // One wanted paper is changed step by step: 1000 x 1500 fits the custom range, 1000 x 1000 is
  // too short, and 2100 x 2970 fits again but is asked for under a name the model lacks. With flag
  // 1 the size alone does not make it A4.
  wanted.width = 1000;
  wanted.length = 1500;
  ASSERT_TRUE(fid_MatchPaperToForms(c, devmode_.data(), printerData_.data(), printer, 0, &wanted, &out));
  EXPECT_EQ(out.number, kCustomPaperCode);
  EXPECT_EQ(out.width, 1000);
  EXPECT_EQ(out.length, 1500);
  EXPECT_EQ(out.name, nullptr);
  wanted.length = 1000;  // below the smallest length 1480
  EXPECT_FALSE(fid_MatchPaperToForms(c, devmode_.data(), printerData_.data(), printer, 0, &wanted, &out));
  // A form the model does not know, asked for by name, becomes custom paper too.
  wanted.width = 2100;
  wanted.length = 2970;
  wanted.name = const_cast<WCHAR*>(u"A4 Small");
  ASSERT_TRUE(fid_MatchPaperToForms(c, devmode_.data(), printerData_.data(), printer, 1, &wanted, &out));
  EXPECT_EQ(out.number, kCustomPaperCode);
  fid_FreePaper(&out);
}

TEST_F(Papers, SystemFormsAreCheckedAgainstTheModel) {
  DddContext* c = OpenModel();
  ASSERT_NE(c, nullptr);
  HANDLE printer = AdminPrinter();
  ASSERT_NE(printer, nullptr);
  // In the helpers' tenths of a millimetre the three forms are 1480 x 2100, 1000 x 1500 and 9000 x
  // 9000. The last exceeds the widest custom paper, 3048, and has no model paper of its size, so
  // it is refused although the spooler knows it.
  AddUserForm(printer, u"Half A4", 148000, 210000);  // the size of the model's A5
  AddUserForm(printer, u"Odd", 100000, 150000);      // no model paper; within the custom range
  AddUserForm(printer, u"Huge", 900000, 900000);     // neither
  struct Case {
    int mode;
    std::uint16_t number;
    const char16_t* name;
    bool found;
    std::uint16_t outNumber;
  };
  const Case cases[] = {
      {kPaperMatchByName, 0, u"Letter", true, 1},           // built in
      {kPaperMatchByNumber, 9, nullptr, true, 9},           // A4, built in
      {kPaperMatchByName, 0, u"Half A4", true, 0},          // a model paper of its size leads to form A5
      {kPaperMatchByName, 0, u"Odd", true, kCustomPaperCode},
      {kPaperMatchByName, 0, u"Huge", false, 0},
      {kPaperMatchByName, 0, u"No such form", false, 0},
      {kPaperMatchByNumber, 5000, nullptr, false, 0},
  };
  for (const Case& k : cases) {
    FidPaper wanted, out;
    wanted.number = k.number;
    wanted.name = const_cast<WCHAR*>(k.name);
    EXPECT_EQ(fid_FindFormByNameOrIndex(c, devmode_.data(), printerData_.data(), printer, k.mode, &wanted, &out),
              k.found)
        << Narrow(k.name) << " " << k.number;
    // An expected number of 0 means that the number is not compared; the returned name must then
    // equal the wanted one. "Half A4" is the case that takes this path.
    if (k.found && k.outNumber) {
      EXPECT_EQ(out.number, k.outNumber) << Narrow(k.name);
    } else if (k.found) {
      EXPECT_EQ(Narrow(out.name), Narrow(k.name));
    }
    fid_FreePaper(&out);
  }
}

// The colour is read from a separate source buffer and the result is written to devmode_, so the
// test can tell the two apart. Without a form database the call fails; with one it succeeds even
// when the mode is 0 and nothing changes.
TEST_F(Papers, FormDatabaseColourModeSetsTheColourSetting) {
  std::vector<std::uint8_t> source(5896, 0);
  auto setColor = [&](std::int16_t v) { ASSERT_EQ(fid_SetValue(0x000F, source.data(), nullptr, 2, 2, &v), 0); };
  // Without a form database nothing can be read.
  DddContext* none = OpenModel();
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(fid_ApplyFormDbColorMode(none, devmode_.data(), source.data(), printerData_.data()));
  struct Case {
    int mode;
    std::int16_t dmColor;
    std::int64_t colourMode;  // 0x010E afterwards (99: left alone)
  };
  // Mode 1 carries the source value over, 2 to 2 and 1 to 1. Mode 2 differs for a source of 2,
  // which becomes 0.
  const Case cases[] = {{0, 2, 99}, {2, 2, 0}, {2, 1, 1}, {1, 2, 2}, {1, 1, 1}};
  for (const Case& k : cases) {
    WriteDriverFile("VTQ8FAM.cfg", "[DME,1]\ncolor.mode=" + std::to_string(k.mode) + "\n");
    // The configuration has just been rewritten, so a new context is opened for each case to pick
    // up the mode.
    DddContext* c = OpenModel();
    ASSERT_NE(c, nullptr);
    setColor(k.dmColor);
    // 99 is no result of the other modes, so finding it afterwards proves that mode 0 wrote
    // nothing.
    Set(0x010E, 3, 99);
    EXPECT_TRUE(fid_ApplyFormDbColorMode(c, devmode_.data(), source.data(), printerData_.data()));
    EXPECT_EQ(Get(0x010E), k.colourMode) << k.mode << " " << k.dmColor;
  }
}

TEST_F(Papers, FormDatabaseMediaMergeCopiesTheMediaType) {
  DddContext* none = OpenModel();
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(fid_ApplyFormDbMediaType(none, devmode_.data(), printerData_.data()));
  // This configuration gives the context a form database but does not ask for the media merge. The
  // call then succeeds and copies nothing, so a true result does not mean that 0x0184 was set.
  WriteDriverFile("VTQ8FAM.cfg", "[DME,1]\nformdb.mode=0\n");
  DddContext* off = OpenModel();
  ASSERT_NE(off, nullptr);
  Set(0x0018, 5, 0x10003);
  EXPECT_TRUE(fid_ApplyFormDbMediaType(off, devmode_.data(), printerData_.data()));
  EXPECT_EQ(Get(0x0184), 0);
  WriteDriverFile("VTQ8FAM.cfg", "[DME,1]\nmedia.merge=1\n");
  DddContext* on = OpenModel();
  ASSERT_NE(on, nullptr);
  EXPECT_TRUE(fid_ApplyFormDbMediaType(on, devmode_.data(), printerData_.data()));
  // The media type written earlier, 0x10003, is still in the buffer and arrives as 3, without the
  // 0x10000. Both 0x0184 and 0x01C5 receive it.
  EXPECT_EQ(Get(0x0184), 3);
  EXPECT_EQ(Get(0x01C5), 3);
}

}  // namespace
}  // namespace deftest
