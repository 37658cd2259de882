// The spooler-form lookups of the paper geometry: found, not found, beyond
// the list, no forms, missing arguments.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "geometry_support.h"
#include "pdev_fixture.h"
#include "tarndraw/spool_forms.h"

namespace {

// Checks the spooler-form lookups by name and by position, first as raw records and then as
// geometry in tenths of a millimetre. The fixture adds three user forms before each test, and the
// tests compare them with built-in ones such as A4. Failures are driven by tables of cases that
// fix the exact result code as well as the state the outputs are left in. A printer handle that
// was opened and closed again stands for a spooler that refuses the call.
constexpr DWORD kFormA4 = 9;  // built-in forms: position = paper size number
constexpr char16_t kLabelForm[] = u"Label 100 x 150";
// Longer than 16 bits of 0.1 mm hold.
constexpr char16_t kBannerForm[] = u"Banner 7 m";
// A name longer than a form name is kept.
constexpr char16_t kLongForm[] = u"Catalogue insert, long edge first, 240 mm";

// A null text becomes "<null>", so a comparison or failure message can print it instead of reading
// through null.
std::string Text(const WCHAR* s) { return s != nullptr ? geotest::Narrow(s) : "<null>"; }

class SpoolFormsTest : public ddtest::PdevTest {
 protected:
  void SetUp() override {
    ddtest::PdevTest::SetUp();
    // Sizes are in thousandths of a millimetre. The odd values lie just either side of the
    // rounding point that the geometry test checks.
    AddForm(kLabelForm, 100049, 150050, {2000, 5049, 98000, 147000});
    AddForm(kBannerForm, 7000000, 100000, {0, 0, 7000000, 100000});
    // Added last, so this form sits at the position equal to the form count; FormInfoByPosition
    // relies on that.
    AddForm(kLongForm, 240000, 300000, {0, 0, 240000, 300000});
  }

  // The spooler's number of forms.
  DWORD FormCount() {
    FORM_INFO_1W* forms = nullptr;
    DWORD count = 0;
    EXPECT_EQ(kCfgOk, cfg_EnumForms(printer_, &forms, nullptr, &count));
    // The list belongs to the caller and is released with free; only the count is kept.
    std::free(forms);
    return count;
  }

  // A handle the spooler does not know.
  HANDLE ClosedPrinter() {
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &h, nullptr));
    ClosePrinter(h);
    return h;
  }
};

TEST_F(SpoolFormsTest, FormByName) {
  FORM_INFO_1W* form = nullptr;
  ASSERT_EQ(kCfgOk, cfg_GetFormByName(printer_, u"A4", &form));
  ASSERT_NE(nullptr, form);
  EXPECT_EQ("A4", Text(form->pName));
  EXPECT_EQ(static_cast<DWORD>(FORM_BUILTIN), form->Flags & FORM_BUILTIN);
  EXPECT_EQ(210000, form->Size.cx);
  EXPECT_EQ(297000, form->Size.cy);
  // The record is the caller's to free, and only after the last read through its name pointer.
  std::free(form);

  struct Case {
    const char* what;
    HANDLE printer;
    const WCHAR* name;
    bool out;
    int result;
  } cases[] = {
      {"no such form", printer_, u"No Such Form", true, kCfgFailure},
      {"empty name", printer_, u"", true, kCfgFailure},
      {"unknown printer handle", ClosedPrinter(), u"A4", true, kCfgSpoolerError},
      {"no name", printer_, nullptr, true, kCfgNoMemory},
      {"no out buffer", printer_, u"A4", false, kCfgNoMemory},
  };
  for (const Case& c : cases) {
    // The address is never read through. Starting from a non-null value shows that a failing call
    // itself clears the output.
    FORM_INFO_1W* out = reinterpret_cast<FORM_INFO_1W*>(&form);  // anything but null
    EXPECT_EQ(c.result, cfg_GetFormByName(c.printer, c.name, c.out ? &out : nullptr)) << c.what;
    if (c.out) {
      EXPECT_EQ(nullptr, out) << c.what;
    }
  }
}

TEST_F(SpoolFormsTest, BuiltinFormIndexNeedsTheExactNameOfABuiltinForm) {
  struct Case {
    const WCHAR* name;
    DWORD index;
  } cases[] = {
      {u"A4", kFormA4},
      {u"Letter", 1},
      {u"Envelope DL", 27},
      {u"a4", 0},  // names compare case by case
      {u"A4 ", 0},
      {kLabelForm, 0},  // a user's form
      {u"No Such Form", 0},
      {u"", 0},
      {nullptr, 0},
  };
  // Positions count from 1, so 0 is free to mean that no built-in form has this name.
  for (const Case& c : cases) EXPECT_EQ(c.index, cfg_FindBuiltinFormIndex(printer_, c.name)) << Text(c.name);
  EXPECT_EQ(0u, cfg_FindBuiltinFormIndex(ClosedPrinter(), u"A4"));
}

TEST_F(SpoolFormsTest, FormInfoByPosition) {
  const DWORD count = FormCount();
  // Guarantees that position 9 exists and that the last position is a later form.
  ASSERT_GT(count, kFormA4);
  SpoolFormInfo info;
  ASSERT_EQ(kCfgOk, cfg_GetFormInfo(printer_, kFormA4, &info));
  EXPECT_EQ("A4", Text(info.name));
  EXPECT_NE(0u, info.flags & FORM_BUILTIN);
  EXPECT_EQ(210000, info.size.cx);
  EXPECT_EQ(297000, info.size.cy);
  EXPECT_EQ(210000, info.imageableArea.right);

  // The user's forms follow the built-in ones; a long name is cut to 31 characters.
  ASSERT_EQ(kCfgOk, cfg_GetFormInfo(printer_, count, &info));
  // The 41-character name comes back as "Catalogue insert, long edge fir", one place being left
  // for the terminator.
  EXPECT_EQ(geotest::Narrow(kLongForm).substr(0, tarndraw::kFormNameChars - 1), Text(info.name));
  EXPECT_EQ(0u, info.flags & FORM_BUILTIN);

  struct Case {
    const char* what;
    HANDLE printer;
    DWORD n;
    bool out;
    int result;
  } cases[] = {
      {"position 0", printer_, 0, true, kCfgBeyondList},
      {"beyond the list", printer_, count + 1, true, kCfgBeyondList},
      {"no forms to list", ClosedPrinter(), 1, true, kCfgFailure},
      {"no out record", printer_, 1, false, kCfgNoMemory},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, cfg_GetFormInfo(c.printer, c.n, c.out ? &info : nullptr)) << c.what;
}

TEST_F(SpoolFormsTest, GeometryInTenthsOfAMillimetre) {
  struct Case {
    const char* what;
    const WCHAR* name;
    DWORD position;
    int result;
    // Values run width, length, left, top, right, bottom; an empty list expects all six to be 0.
    SpoolFormGeometry g;
  } cases[] = {
      {"by name", u"A4", 0, kCfgOk, {2100, 2970, 0, 0, 2100, 2970}},
      {"by position", nullptr, kFormA4, kCfgOk, {2100, 2970, 0, 0, 2100, 2970}},
      {"the name wins", u"A4", 1, kCfgOk, {2100, 2970, 0, 0, 2100, 2970}},
      // 100049 um is 1000 (+ 0.49), 150050 um 1501, 5049 um 50.
      {"rounded", kLabelForm, 0, kCfgOk, {1000, 1501, 20, 50, 980, 1470}},
      {"longest length kept", kBannerForm, 0, kCfgOk, {0xFFFF, 1000, 0, 0, 0xFFFF, 1000}},
      {"no such form: no position taken instead", u"No Such Form", kFormA4, kCfgFailure, {}},
      {"beyond the list", nullptr, 5000, kCfgBeyondList, {}},
  };
  for (const Case& c : cases) {
    // Filled with ones so that the failing rows prove the call zeroes the record. In "the name
    // wins", position 1 is Letter, yet A4's 2100 x 2970 is expected. The banner's 7000000 would be
    // 70000 tenths, above the 16-bit limit, and is held at 65535.
    SpoolFormGeometry g{1, 1, 1, 1, 1, 1};
    ASSERT_EQ(c.result, cfg_GetFormGeometry(printer_, c.name, c.position, &g)) << c.what;
    EXPECT_EQ(c.g.width, g.width) << c.what;
    EXPECT_EQ(c.g.length, g.length) << c.what;
    EXPECT_EQ(c.g.left, g.left) << c.what;
    EXPECT_EQ(c.g.top, g.top) << c.what;
    EXPECT_EQ(c.g.right, g.right) << c.what;
    EXPECT_EQ(c.g.bottom, g.bottom) << c.what;
  }
  EXPECT_EQ(kCfgNoMemory, cfg_GetFormGeometry(printer_, u"A4", 0, nullptr));
  SpoolFormGeometry g;
  // The same closed handle gives different codes: a spooler error when looked up by name, a plain
  // failure by position.
  EXPECT_EQ(kCfgSpoolerError, cfg_GetFormGeometry(ClosedPrinter(), u"A4", 0, &g));
  EXPECT_EQ(kCfgFailure, cfg_GetFormGeometry(ClosedPrinter(), nullptr, kFormA4, &g));
}

}  // namespace
