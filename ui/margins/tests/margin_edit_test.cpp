// The margin check of a field being edited: a margin side or a paper
// dimension about to change, against the call's settings and the store the
// settings name.
#include <gtest/gtest.h>

#include <cstring>

#include "stores_fixture.h"
#include "tarndevmode/devmode.h"
#include "tarndm/dm_core.h"
#include "tarnplat/uidriver.h"
#include "tarnui/margin_edit.h"
#include "tarnui/margins.h"

namespace storestest {
namespace {

using namespace tarnui;

constexpr WORD kMarginA4 = 9;

// A4 is the only paper whose size the check may know here.
int A4Only(const MarginSettings&, WORD code, PaperDims* out) {
  if (code != kMarginA4) return 0;
  *out = {2100, 2970};
  return 1;
}

class MarginEdit : public StoresTest {
 protected:
  void SetUp() override {
    StoresTest::SetUp();
    SetPaperSizeSource(A4Only);
    sheet_.permission = 1;
    page_ = CreateWindowExW(0, WC_DIALOG, u"page", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(page_, nullptr);
  }
  void TearDown() override {
    itm_DestroySheetSession(&session_);
    itm_FreeSettingsCopy(&copy_);
    tarnplat::ResetWindowModel();
    SetPaperSizeSource(nullptr);
    StoresTest::TearDown();
  }
  // The page's session over the fixture's current settings.
  void OpenPage() {
    ASSERT_EQ(itm_InitSettingsCopy(&copy_), 1);
    std::memcpy(copy_.devmode, devmode_.data(), devmode_.size());
    std::memcpy(copy_.printerData, printerData_.data(), printerData_.size());
    session_ = itm_CreateSheetSession(nullptr, &sheet_, &copy_, nullptr);
    ASSERT_NE(session_, nullptr);
    SetWindowLongPtrW(page_, DWLP_USER, reinterpret_cast<LONG_PTR>(session_));
    context_.page = page_;
    context_.model = model_;
    context_.devmode = session_->current.devmode;
    context_.printerData = session_->current.printerData;
  }

  HWND page_ = nullptr;
  SettingsCopy copy_;
  SheetSession* session_ = nullptr;
  CallContext context_;
};

TEST_F(MarginEdit, AMarginSideAgainstThePapersSize) {
  SetNumber(kOrientation, 1);
  OpenPage();
  const LONG pageOrder[4] = {46, 46, 46, 46};  // left, top, right, bottom
  struct Row {
    int side;
    LONG value;
    int fits;
  };
  const Row rows[] = {
      {1, 2923, 1}, {1, 2924, -1},  // top + bottom against the length
      {0, 2053, 1}, {2, 2054, -1},  // left + right against the width
      {3, -1, -1},                  // a negative margin never fits
      {0, 32773, -1},               // with its partner 65546: no 16-bit wrap-around lets it pass
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.side) + " := " + std::to_string(r.value));
    EXPECT_EQ(mrg_ValidateMarginChange(&context_, pageOrder, kMarginA4, r.side, r.value, kChangeMarginSide), r.fits);
  }
  const LONG wide[4] = {46, 46, 32773, 46};
  EXPECT_EQ(mrg_ValidateMarginChange(&context_, wide, kMarginA4, 0, 32773, kChangeMarginSide), -1);
  EXPECT_EQ(mrg_ValidateMarginChange(&context_, pageOrder, 1, 0, 46, kChangeMarginSide), 0);  // size unknown
}

TEST_F(MarginEdit, APaperDimensionAgainstTheMarginsInEffect) {
  SetNumber(kOrientation, 2);
  SetNumber(kFidMarginStore, 1);
  const LONG oriented[4] = {100, 200, 300, 400};  // top, bottom, right, left as printed
  ASSERT_EQ(mrg_PutUserMargins(printer_, model_, kMarginA4, oriented, kModelPath, 2), 1);
  OpenPage();
  // Landscape: left and right (700) against the length, top and bottom
  // (300) against the width.
  EXPECT_EQ(mrg_ValidateMarginChange(&context_, nullptr, kMarginA4, 1, 701, kChangeDimension), 1);
  EXPECT_EQ(mrg_ValidateMarginChange(&context_, nullptr, kMarginA4, 1, 700, kChangeDimension), -1);
  EXPECT_EQ(mrg_ValidateMarginChange(&context_, nullptr, kMarginA4, 0, 301, kChangeDimension), 1);
  EXPECT_EQ(mrg_ValidateMarginChange(&context_, nullptr, kMarginA4, 0, 300, kChangeDimension), -1);
  // The printer's store ignores the user's values: 46 on every side.
  const BYTE perPrinter = 0;
  ASSERT_EQ(fid_SetValue(kFidMarginStore, context_.devmode, context_.printerData, tarndm::kTypeByte, 1, &perPrinter),
            0);
  EXPECT_EQ(mrg_ValidateMarginChange(&context_, nullptr, kMarginA4, 1, 93, kChangeDimension), 1);
  EXPECT_EQ(mrg_ValidateMarginChange(&context_, nullptr, kMarginA4, 1, 92, kChangeDimension), -1);
}

TEST_F(MarginEdit, NoCheckWithoutWhatItNeeds) {
  const LONG pageOrder[4] = {46, 46, 46, 46};
  EXPECT_EQ(mrg_ValidateMarginChange(nullptr, pageOrder, kMarginA4, 0, 46, kChangeMarginSide), 0);
  EXPECT_EQ(mrg_ValidateMarginChange(&context_, pageOrder, kMarginA4, 0, 46, kChangeMarginSide), 0);  // no page
  OpenPage();
  EXPECT_EQ(mrg_ValidateMarginChange(&context_, nullptr, kMarginA4, 0, 46, kChangeMarginSide), 0);
  EXPECT_EQ(mrg_ValidateMarginChange(&context_, pageOrder, kMarginA4, 4, 46, kChangeMarginSide), 0);
  EXPECT_EQ(mrg_ValidateMarginChange(&context_, nullptr, kMarginA4, 2, 46, kChangeDimension), 0);
  EXPECT_EQ(mrg_ValidateMarginChange(&context_, nullptr, kMarginA4, 0, 70000, kChangeDimension), 0);
  EXPECT_EQ(mrg_ValidateMarginChange(&context_, pageOrder, kMarginA4, 0, 46, 2), 0);
}

}  // namespace
}  // namespace storestest
