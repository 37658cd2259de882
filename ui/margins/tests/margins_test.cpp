// The paper margin store: orders, the printer's list, the user's values and
// their template, the margins in effect, the fit check, the reset of papers
// whose margins no longer fit and its warning.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"
#include "tarnstore/pd_blob.h"
#include "tarnstore/pd_user.h"
#include "tarnui/margins.h"

using namespace tarnui;

namespace {

// The template key is kModelPath with the margin key's name added. Under HKEY_LOCAL_MACHINE it
// holds the values a new user key is seeded from.
const char16_t* const kModelPath = u"SOFTWARE\\Venspar\\Printers\\TQ820d\\";
const char16_t* const kTemplateKey = u"SOFTWARE\\Venspar\\Printers\\TQ820d\\Paper Margin";

// Paper sizes as the constraint engine answers them: custom papers from
// their settings, the user size fixed, A4 for code 9.
int StubPaperSize(const MarginSettings& s, WORD code, PaperDims* out) {
  if (code == 9) {
    *out = {2100, 2970};
    return 1;
  }
  if (code == 1) {  // a paper only 29.7 mm long
    *out = {2100, 297};
    return 1;
  }
  if (code == 256) {
    *out = {1000, 1480};
    return 1;
  }
  // Zero means the size is unknown, which the fit check reports as kMarginsUnchecked and not as a
  // misfit.
  if (!utl_IsCustomPaperCode(code)) return 0;
  // The slot counts from zero and is added to the first width and length settings. Code 262 is
  // slot 0, so it reads 5889 and 5909, the two settings SetUp fills with 2100 and 2970.
  const WORD slot = utl_CustomPaperSlot(code);
  out->width = static_cast<WORD>(fid_GetValueOfType(s.devmode, s.printerData, 5889 + slot, tarndm::kTypeWord));
  out->length = static_cast<WORD>(fid_GetValueOfType(s.devmode, s.printerData, 5909 + slot, tarndm::kTypeWord));
  return 1;  // read, as the engine reads a slot's settings: a slot nobody set is 0 x 0
}

// Tests share one sample printer, its open model and two plain buffers that stand for the devmode
// and the printer data. Margins go through three places: the list in memory, the blob saved at the
// printer, and the user's registry values. A change to the list reaches the printer only through
// mrg_SaveMarginList.
class Margins : public ::testing::Test {
 protected:
  void SetUp() override {
    // Install answers with an error text, so the empty string means success, and a failure prints
    // its reason.
    ASSERT_EQ(driver_.Install(), "");
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, &defaults));
    model_ = ddd_OpenContext(printer_);
    ASSERT_NE(model_, nullptr);
    // The buffers start out zeroed and 0 is an orientation the store refuses, so portrait is set
    // before margins are asked for.
    SetOrientation(1);
    SetWord(5889, 2100);  // custom paper 1 (code 262): 210 x 297 mm, "Slip"
    SetWord(5909, 2970);
    tarncore::FidValueHolder name;
    name.SetPointer(u"Slip");
    // The size is in bytes and includes the terminator: four letters and a zero at two bytes each
    // make 10.
    ASSERT_EQ(fid_SetValue(5929, devmode_.data(), printerData_.data(), tarndm::kTypeString, 10, name.bytes),
              tarndm::kDmaOk);
    SetPaperSizeSource(StubPaperSize);
  }
  // SetUp can stop at any of its assertions, hence the null checks. The paper size source is
  // global and would otherwise reach the next test, and the model is closed before the printer
  // handle it was opened from.
  void TearDown() override {
    SetPaperSizeSource(nullptr);
    if (list_) mrg_FreeMarginList(list_);
    if (model_) ddd_CloseContext(model_);
    if (printer_) ClosePrinter(printer_);
    driver_.Remove();
  }
  // Reads the setting first to learn its stored type and size, then writes the new value with the
  // same two. The old value is dropped.
  void SetOrientation(int orientation) {
    tarncore::FidValueHolder v;
    v.SetRaw(static_cast<std::uint64_t>(orientation));
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder old;
    ASSERT_EQ(fid_GetValue(7, devmode_.data(), printerData_.data(), &type, &size, &old), tarndm::kDmaOk);
    ASSERT_EQ(fid_SetValue(7, devmode_.data(), printerData_.data(), type, size, v.bytes), tarndm::kDmaOk);
  }
  void SetWord(std::uint16_t id, WORD value) {
    tarncore::FidValueHolder v;
    v.SetRaw(value);
    ASSERT_EQ(fid_SetValue(id, devmode_.data(), printerData_.data(), tarndm::kTypeWord, 2, v.bytes), tarndm::kDmaOk);
  }
  // Passes pointers into the fixture's buffers and not copies, so a later SetOrientation or
  // SetWord is seen by the next check.
  MarginSettings Settings() { return {model_, devmode_.data(), printerData_.data()}; }
  // Loaded at first use and kept until TearDown. It does not follow what other calls save at the
  // printer, which is why tests load a second list to see the stored state.
  PaperMarginList* List() {
    if (!list_) list_ = mrg_LoadMarginList(printer_);
    return list_;
  }
  // Starts with -1 on each side, so a side the call failed to fill stands out. The result is in
  // the oriented order: top, bottom, right, left as printed.
  std::vector<LONG> ForPaper(WORD code, bool perUser, int orientation) {
    LONG m[4] = {-1, -1, -1, -1};
    EXPECT_EQ(mrg_GetMarginsForPaper(printer_, model_, code, m, kModelPath, List(), perUser, orientation), 1);
    return {m[0], m[1], m[2], m[3]};
  }
  std::uint64_t Setting(std::uint16_t id, std::uint16_t type) {
    return fid_GetValueOfType(devmode_.data(), printerData_.data(), id, type);
  }

  // driver_ is built from root_, so root_ has to be declared first; it is then also destroyed
  // last.
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  HANDLE printer_ = nullptr;
  DddContext* model_ = nullptr;
  PaperMarginList* list_ = nullptr;
  std::vector<std::uint8_t> devmode_ = std::vector<std::uint8_t>(tarndm::kDriverDevmodeSize, 0);
  std::vector<std::uint8_t> printerData_ = std::vector<std::uint8_t>(tarndm::kPrinterDataSize, 0);
};

using Quad = std::vector<LONG>;

TEST_F(Margins, StoredAndOrientedOrders) {
  const LONG stored[4] = {10, 20, 30, 40};
  // The stored order is that of the portrait sheet: top, bottom, left, right. Here that is top 10,
  // bottom 20, left 30 and right 40.
  ASSERT_EQ(mrg_PutMarginsInList(printer_, List(), 9, stored), 1);
  // In landscape the stored left and right, 30 and 40, become top and bottom, while the stored top
  // 10 becomes the right side and the bottom 20 the left. In portrait only the last two values
  // change places.
  EXPECT_EQ(ForPaper(9, false, 2), (Quad{30, 40, 10, 20}));
  EXPECT_EQ(ForPaper(9, false, 1), (Quad{10, 20, 40, 30}));
  LONG oriented[4];
  EXPECT_EQ(mrg_GetMarginsFromList(printer_, 9, oriented, List(), 3), kMrgBadOrientation);
  EXPECT_EQ(mrg_SetDefaultMargins(oriented, 0), kMrgBadOrientation);
  // Page order of the landscape margins {20, 30, 10, 40}: left 20 and right 10
  // against the length (297), top 30 and bottom 40 against the width.
  SetOrientation(2);
  const PaperDims a4{2100, 2970}, length31{2100, 31}, length30{2100, 30}, width71{71, 2970}, width70{70, 2970};
  // Without margins of its own the check takes them from the list, and the size passed in replaces
  // that of the source. Left 20 and right 10 make 30, which fits a length of 31 but not one of 30.
  // Top 30 and bottom 40 make 70, which needs a width of 71.
  EXPECT_EQ(mrg_CheckMarginsFit(printer_, Settings(), 9, 1, nullptr, &length31, List(), false, 1), kMarginsFit);
  EXPECT_EQ(mrg_CheckMarginsFit(printer_, Settings(), 9, 1, nullptr, &length30, List(), false, 1), kMarginsDoNotFit);
  EXPECT_EQ(mrg_CheckMarginsFit(printer_, Settings(), 9, 0, nullptr, &width71, List(), false, 1), kMarginsFit);
  EXPECT_EQ(mrg_CheckMarginsFit(printer_, Settings(), 9, 0, nullptr, &width70, List(), false, 1), kMarginsDoNotFit);
  EXPECT_EQ(mrg_CheckMarginsFit(printer_, Settings(), 9, 0, nullptr, &a4, List(), false, 1), kMarginsFit);
}

TEST_F(Margins, FitCheckOfGivenMargins) {
  // Page order {left, top, right, bottom} against A4 (code 9: 2100 x 2970).
  const struct {
    int orientation;
    Quad margins;
    int side;
    int result;
  } cases[] = {
      {1, {50, 100, 50, 2869}, 1, kMarginsFit},         // 2969 < 2970
      {1, {50, 100, 50, 2870}, 3, kMarginsDoNotFit},    // equal does not fit
      {1, {1000, 0, 1099, 0}, 0, kMarginsFit},
      {1, {1000, 0, 1100, 0}, 2, kMarginsDoNotFit},
      {2, {1000, 0, 1100, 0}, 0, kMarginsFit},          // landscape: left and right against the length
      {2, {0, 1000, 0, 1100}, 1, kMarginsDoNotFit},     // top and bottom against the width
      {1, {-10, 0, 20, 0}, 0, kMarginsDoNotFit},        // a negative side never fits
      {1, {0, 65500, 0, 136}, 1, kMarginsDoNotFit},     // the sum is not cut to 16 bits
      {1, {0, 0, 0, 0}, 4, kMarginsUnchecked},          // no such side
  };
  // The side number picks the pair to check: 0 and 2 mean left with right, 1 and 3 top with
  // bottom. In the case with 65500 and 136 the sum is 65636. Cut to 16 bits it would be 100 and
  // would pass against a length of 2970.
  for (const auto& c : cases) {
    // The orientation comes from the settings and is not an argument, so it has to be written
    // before each check.
    SetOrientation(c.orientation);
    EXPECT_EQ(mrg_CheckMarginsFit(printer_, Settings(), 9, c.side, c.margins.data(), nullptr, nullptr, false, 0),
              c.result)
        << c.orientation << " side " << c.side << " " << c.margins[0] << "," << c.margins[1] << "," << c.margins[2]
        << "," << c.margins[3];
  }
  SetOrientation(1);
  const LONG zero[4] = {};
  // The stub does not know code 7. Even zero margins are then left unchecked, just as when there
  // is no size source at all.
  EXPECT_EQ(mrg_CheckMarginsFit(printer_, Settings(), 7, 0, zero, nullptr, nullptr, false, 0), kMarginsUnchecked);
  SetPaperSizeSource(nullptr);
  EXPECT_EQ(mrg_CheckMarginsFit(printer_, Settings(), 9, 0, zero, nullptr, nullptr, false, 0), kMarginsUnchecked);
}

TEST_F(Margins, MarginsThatFillTheLengthDoNotFit) {
  // Top 100 and bottom 197 on a length of 297 do not fit; 196 does.
  SetOrientation(1);
  for (const auto& [bottom, result] : {std::pair{197, kMarginsDoNotFit}, std::pair{196, kMarginsFit}}) {
    const LONG page[4] = {10, 100, 10, bottom};
    // Code 1 gets its length of 297 from the stub. The second check below reaches the same length
    // by passing a size for code 9, so given margins and listed ones are held to the same limit.
    EXPECT_EQ(mrg_CheckMarginsFit(printer_, Settings(), 1, 1, page, nullptr, nullptr, false, 0), result) << bottom;
    const LONG oriented[4] = {100, bottom, 10, 10};
    // This call takes the oriented order together with an orientation, whereas
    // mrg_PutMarginsInList takes the stored order. The second pass replaces the entry for code 9.
    ASSERT_EQ(mrg_PutMarginsToList(printer_, 9, oriented, List(), 1), 1);
    const PaperDims shortPaper{2100, 297};
    EXPECT_EQ(mrg_CheckMarginsFit(printer_, Settings(), 9, 1, nullptr, &shortPaper, List(), false, 1), result)
        << bottom;
  }
}

TEST_F(Margins, MarginsInEffect) {
  // Per user without a user value: the printer's entry, else 46.
  const LONG stored[4] = {1, 2, 3, 4};
  ASSERT_EQ(mrg_PutMarginsInList(printer_, List(), 9, stored), 1);
  EXPECT_EQ(ForPaper(9, true, 1), (Quad{1, 2, 4, 3}));
  // Paper 11 has neither a user value nor an entry in the list, so the default of 46 applies to
  // the four sides.
  EXPECT_EQ(ForPaper(11, true, 1), (Quad{46, 46, 46, 46}));
  const LONG mine[4] = {7, 8, 9, 10};
  // User margins are handed over in the oriented order, so the same four numbers come back in
  // portrait. The printer's entry keeps its own values, as the last check shows.
  ASSERT_EQ(mrg_PutUserMargins(printer_, model_, 9, mine, kModelPath, 1), 1);
  EXPECT_EQ(ForPaper(9, true, 1), (Quad{7, 8, 9, 10}));
  EXPECT_EQ(ForPaper(9, false, 1), (Quad{1, 2, 4, 3}));
}

TEST_F(Margins, UserValuesOfAnotherSizeAreUnreadable) {
  HKEY key = nullptr;
  ASSERT_EQ(mrg_OpenUserMarginKey(printer_, model_, kModelPath, &key, nullptr), 1);
  // A valid value is exactly 20 bytes: two 16-bit words and four 32-bit margins. The sizes tried
  // are the four margins alone, one byte less, one byte more, and two whole entries.
  for (DWORD size : {16u, 19u, 21u, 40u}) {
    std::vector<BYTE> value(size, 1);
    ASSERT_EQ(RegSetValueExW(key, u"9", 0, REG_BINARY, value.data(), size), ERROR_SUCCESS);
    LONG stored[4] = {};
    EXPECT_EQ(mrg_ReadUserMargins(printer_, model_, kModelPath, 9, stored), kMrgReadFailed) << size;
  }
  RegCloseKey(key);
  const LONG stored[4] = {11, 12, 13, 14};
  // Overwrites the 40-byte value left by the loop, so a value of the wrong size does not block a
  // later write.
  ASSERT_EQ(mrg_WriteUserMargins(printer_, model_, kModelPath, 9, stored), 1);
  LONG back[4] = {};
  ASSERT_EQ(mrg_ReadUserMargins(printer_, model_, kModelPath, 9, back), 1);
  EXPECT_EQ(Quad(back, back + 4), Quad(stored, stored + 4));
}

TEST_F(Margins, TheTemplateSeedsOnlyANewUserKey) {
  HKEY templ = nullptr;
  // The template has to exist before the first call that opens the user's key, because seeding
  // happens when that key is created.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTemplateKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &templ, nullptr),
            ERROR_SUCCESS);
  // A registry value has the same layout as a list entry: the paper code, a zero word and the four
  // margins in stored order. Its name is the code in decimal.
  PaperMarginEntry entry{9, 0, {60, 61, 62, 63}};
  ASSERT_EQ(RegSetValueExW(templ, u"9", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&entry), sizeof entry),
            ERROR_SUCCESS);
  RegCloseKey(templ);
  LONG stored[4] = {};
  // Nothing was written for this user. The read itself creates the key, copies the template into
  // it and then finds the copied values.
  ASSERT_EQ(mrg_ReadUserMargins(printer_, model_, kModelPath, 9, stored), 1);
  EXPECT_EQ(Quad(stored, stored + 4), (Quad{60, 61, 62, 63}));
  WCHAR* path = nullptr;
  HKEY key = nullptr;
  ASSERT_EQ(mrg_OpenUserMarginKey(printer_, model_, kModelPath, &key, &path), 1);
  RegCloseKey(key);
  EXPECT_NE(std::u16string(path).find(u"Software\\Venspar\\TQ820d\\"), std::u16string::npos);
  // The backslash and the twelve characters of the key's name make the 13 counted from the end.
  EXPECT_EQ(std::u16string(path).substr(std::u16string(path).size() - 13), u"\\Paper Margin");
  // The path belongs to the caller and is released with GlobalFree.
  GlobalFree(path);
  ASSERT_EQ(mrg_ResetMarginStore(printer_, model_, true, kModelPath), 1);
  // The template is still in place, yet the read finds nothing: after a reset the user's values
  // are not seeded a second time.
  EXPECT_EQ(mrg_ReadUserMargins(printer_, model_, kModelPath, 9, stored), kMrgReadFailed);
}

TEST_F(Margins, ThePrintersList) {
  EXPECT_EQ(List()->count, 0u);  // no blob: an empty list
  EXPECT_EQ(mrg_SaveMarginList(printer_, List()), kMrgEmptyList);
  const LONG a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
  ASSERT_EQ(mrg_PutMarginsInList(printer_, List(), 9, a), 1);
  ASSERT_EQ(mrg_PutMarginsInList(printer_, List(), 262, b), 1);
  ASSERT_EQ(mrg_PutMarginsInList(printer_, List(), 9, b), 1);  // replaced, not added
  EXPECT_EQ(List()->count, 2u);
  // Two entries of 20 bytes each. The size follows the number of papers and not the number of
  // puts, of which there were three.
  EXPECT_EQ(List()->byteSize, 40u);
  ASSERT_EQ(mrg_SaveMarginList(printer_, List()), 1);
  // GPTR zeroes the memory, so this is a valid list with a count of 0, which mrg_FreeMarginList
  // can release.
  PaperMarginList* empty = static_cast<PaperMarginList*>(GlobalAlloc(GPTR, sizeof(PaperMarginList)));
  EXPECT_EQ(mrg_SaveMarginList(printer_, empty), kMrgEmptyList);  // the stored blob stays
  mrg_FreeMarginList(empty);
  PaperMarginList* back = mrg_LoadMarginList(printer_);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->count, 2u);
  EXPECT_EQ(back->entries[0].paperCode, 9);
  // The last side is 8, from the second put for code 9, where the first one had 4. The replaced
  // entry also kept its place ahead of 262.
  EXPECT_EQ(back->entries[0].margins[3], 8);
  EXPECT_EQ(back->entries[1].paperCode, 262);
  mrg_FreeMarginList(back);
  EXPECT_EQ(mrg_FreeMarginList(nullptr), kMrgNotFound);
  LONG m[4];
  EXPECT_EQ(mrg_FindMarginsInList(printer_, List(), 11, m), kMrgNotFound);
  // Clears what is saved at the printer. The fixture's list in memory is a separate copy, so a new
  // one is loaded to see the effect.
  EXPECT_EQ(mrg_ResetMarginStore(printer_, model_, false, kModelPath), 1);
  PaperMarginList* gone = mrg_LoadMarginList(printer_);
  EXPECT_EQ(gone->count, 0u);
  mrg_FreeMarginList(gone);
}

TEST_F(Margins, OversizedMarginsAreResetWithAWarning) {
  // The printer's margins of custom paper 1 (262, 210 x 297 mm) leave no room.
  const LONG wide[4] = {46, 46, 1100, 1100};  // stored: left and right of 110 mm
  // Left and right make 2200 against a width of 2100. The list has to be saved as well, because
  // mrg_FindOversizedMargins is not given it and reads what the printer holds.
  ASSERT_EQ(mrg_PutMarginsInList(printer_, List(), 262, wide), 1);
  ASSERT_EQ(mrg_SaveMarginList(printer_, List()), 1);
  WORD codes[kMaxResetPapers];
  // Filled with ones so that the zeros expected below must have been written by the call, up to
  // the end of the array.
  std::memset(codes, 0xFF, sizeof codes);
  ASSERT_EQ(mrg_FindOversizedMargins(printer_, devmode_.data(), printerData_.data(), model_, false, codes),
            kMarginsDoNotFit);
  // The sample's papers of changeable size, in record order: 256, then 262.
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], 262);
  for (int i = 2; i < kMaxResetPapers; ++i) EXPECT_EQ(codes[i], 0);

  tarncore::FidValueHolder one;
  one.SetRaw(1);
  // Starts the store choice at 1, so the 0 read after the per-printer reset shows that the reset
  // changed it.
  ASSERT_EQ(fid_SetValue(463, devmode_.data(), printerData_.data(), tarndm::kTypeByte, 1, one.bytes), tarndm::kDmaOk);
  ASSERT_EQ(mrg_ResetMarginsOfPapers(printer_, Settings(), false, codes), 1);
  EXPECT_EQ(Setting(463, tarndm::kTypeByte), 0u);
  PaperMarginList* back = mrg_LoadMarginList(printer_);
  LONG stored[4];
  ASSERT_EQ(mrg_FindMarginsInList(printer_, back, 262, stored), 1);
  EXPECT_EQ(Quad(stored, stored + 4), (Quad{46, 46, 46, 46}));
  mrg_FreeMarginList(back);
  WORD again[kMaxResetPapers];
  EXPECT_EQ(mrg_FindOversizedMargins(printer_, devmode_.data(), printerData_.data(), model_, false, again),
            kMarginsFit);

  HMODULE resources = utl_GetResourceModule();
  WCHAR* text = nullptr;
  ASSERT_EQ(mrg_ReportResetMargins(resources, Settings(), kReportReturnText, codes, &text, false), 1);
  // The name comes from setting 5929 and the size from the paper size source, 2100 x 2970 tenths
  // shown as whole millimetres. The margin is the default of 46 with one decimal.
  EXPECT_EQ(std::u16string(text), u"Slip (210 x 297mm) paper: 4.6 mm\n");
  // With the last argument true the new line is added to the text passed in, so the first report
  // is still there. One GlobalFree then releases the joined text.
  ASSERT_EQ(mrg_ReportResetMargins(resources, Settings(), kReportReturnText, codes, &text, true), 1);
  EXPECT_EQ(std::u16string(text), u"Slip (210 x 297mm) paper: 4.6 mm\n"
                                   u"Slip (210 x 297mm) paper: 4.6 mm\n");
  GlobalFree(text);
  WORD none[kMaxResetPapers] = {};
  text = nullptr;
  // An array of zeros names no paper. That counts as success, and the text pointer stays null.
  EXPECT_EQ(mrg_ReportResetMargins(resources, Settings(), kReportReturnText, none, &text, false), 1);
  EXPECT_EQ(text, nullptr);
  WORD user[kMaxResetPapers] = {256};
  ASSERT_EQ(mrg_ReportResetMargins(resources, Settings(), kReportReturnText, user, &text, false), 1);
  EXPECT_NE(std::u16string(text).find(u" paper: 4.6 mm\n"), std::u16string::npos);
  GlobalFree(text);
  WORD other[kMaxResetPapers] = {9};
  // A4 is not a paper of changeable size, so there is nothing to report for it and the call
  // answers 0.
  EXPECT_EQ(mrg_ReportResetMargins(resources, Settings(), kReportReturnText, other, &text, false), 0);
}

// A user-defined size too small for even the default margins (one nobody
// set, 0 x 0) has nothing a reset could mend: it is not checked and not
// reset. A size that holds the defaults but not the stored margins is.
std::uint16_t g_userWidth = 0, g_userLength = 0;
// SetPaperSizeSource takes a plain function, which cannot carry state of its own, so the size of
// the current case comes through the two globals. Other codes go on to StubPaperSize.
int UserSizePaperSize(const MarginSettings& s, WORD code, PaperDims* out) {
  if (code != 256) return StubPaperSize(s, code, out);
  *out = {g_userWidth, g_userLength};
  return 1;
}

TEST_F(Margins, AUserSizeTooSmallForTheDefaultMarginsIsNotChecked) {
  SetPaperSizeSource(UserSizePaperSize);
  const LONG wide[4] = {100, 100, 100, 100};  // 10 mm all round
  ASSERT_EQ(mrg_PutMarginsInList(printer_, List(), 256, wide), 1);
  ASSERT_EQ(mrg_SaveMarginList(printer_, List()), 1);
  // The stored margins need more than 200 in each direction and the defaults more than 92. At 92
  // even the defaults fail, so the paper is skipped. At 93 or 150 the defaults fit and the stored
  // margins do not, so 256 is reported. At 2100 x 2970 both fit.
  struct Case {
    std::uint16_t width, length;
    int result;
    WORD code;
  };
  // The default margins are 4.6 mm a side: 9.2 mm a pair.
  const Case cases[] = {{0, 0, kMarginsFit, 0},         {92, 2970, kMarginsFit, 0},
                        {2100, 92, kMarginsFit, 0},     {93, 93, kMarginsDoNotFit, 256},
                        {150, 2970, kMarginsDoNotFit, 256}, {2100, 2970, kMarginsFit, 0}};
  for (const Case& c : cases) {
    // The source reads the globals at the time of the check, so they are set before each call.
    g_userWidth = c.width;
    g_userLength = c.length;
    WORD codes[kMaxResetPapers];
    EXPECT_EQ(mrg_FindOversizedMargins(printer_, devmode_.data(), printerData_.data(), model_, false, codes), c.result)
        << c.width << " x " << c.length;
    EXPECT_EQ(codes[0], c.code) << c.width << " x " << c.length;
  }
}

TEST_F(Margins, APerUserResetWritesTheUsersValues) {
  // Portrait order: right and left of 1500 make 3000 against a width of 2100, while top and
  // bottom, 1800 together, fit the length of 2970.
  const LONG mine[4] = {900, 900, 1500, 1500};
  ASSERT_EQ(mrg_PutUserMargins(printer_, model_, 262, mine, kModelPath, 1), 1);
  WORD codes[kMaxResetPapers];
  ASSERT_EQ(mrg_FindOversizedMargins(printer_, devmode_.data(), printerData_.data(), model_, true, codes),
            kMarginsDoNotFit);
  EXPECT_EQ(codes[1], 262);
  ASSERT_EQ(mrg_ResetMarginsOfPapers(printer_, Settings(), true, codes), 1);
  // A per-user reset also records its store, so setting 463 becomes 1 where the per-printer reset
  // leaves 0.
  EXPECT_EQ(Setting(463, tarndm::kTypeByte), 1u);
  EXPECT_EQ(ForPaper(262, true, 1), (Quad{46, 46, 46, 46}));
  EXPECT_EQ(mrg_FindOversizedMargins(printer_, devmode_.data(), printerData_.data(), model_, true, codes),
            kMarginsFit);
  SetPaperSizeSource(nullptr);
  // Without a size source no paper can be compared, and the answer is unchecked and not a fit,
  // although the margins were just reset.
  EXPECT_EQ(mrg_FindOversizedMargins(printer_, devmode_.data(), printerData_.data(), model_, true, codes),
            kMarginsUnchecked);
}

}  // namespace
