/*
 * Installs a sample driver, opens its model and a printer, fills the settings with the model's
 * defaults, and reads or writes single settings by id. SetUp stops at the first step that fails,
 * and TearDown checks what was reached. UseModel swaps the model in mid-test and rebuilds the
 * defaults, so that the buffers match the open context.
 */
#include "devmode_fixture.h"

#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"
#include "tarnplat/winspool.h"

namespace dmtest {

// A null pointer gives an empty string, and a unit of 0x80 or above becomes '?'.
std::string Narrow(const WCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}

std::int64_t GetSetting(void* devmode, void* printerData, WORD id) {
  tarncore::FidValueHolder h;
  WORD type = 0;
  std::int32_t size = 0;
  EXPECT_EQ(fid_GetValue(id, devmode, printerData, &type, &size, &h), 0) << std::hex << id;
  // The reported type picks width and sign: raw bits 0xFFFF are -1 as type 2 but 65535 as type 3.
  switch (type) {
    case 2: return static_cast<std::int16_t>(h.Raw());
    case 3: return static_cast<std::uint16_t>(h.Raw());
    case 8: return static_cast<std::uint8_t>(h.Raw());
    case 5: return static_cast<std::uint32_t>(h.Raw());
    default: return static_cast<std::int32_t>(h.Raw());
  }
}

std::u16string GetSettingText(void* devmode, void* printerData, WORD id) {
  tarncore::FidValueHolder h;
  WORD type = 0;
  std::int32_t size = 0;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &h) != 0 || type != 6) return u"<none>";
  return std::u16string(static_cast<const char16_t*>(h.Pointer()));
}

void SetSetting(void* devmode, void* printerData, WORD id, WORD type, std::int64_t value) {
  tarncore::FidValueHolder h;
  h.SetRaw(static_cast<std::uint64_t>(value));
  const std::int32_t size = fid_ValueSize(h.bytes, type, -1);
  ASSERT_EQ(fid_SetValue(id, devmode, printerData, type, size, h.bytes), 0) << std::hex << id;
}

void SetSettingText(void* devmode, void* printerData, WORD id, const std::u16string& text) {
  const char16_t* p = text.c_str();
  // The size counts bytes with the terminator, (3 + 1) * 2 = 8 for "Six", and the value passed is
  // the pointer's address.
  ASSERT_EQ(fid_SetValue(id, devmode, printerData, 6, static_cast<std::int32_t>((text.size() + 1) * 2), &p), 0)
      << std::hex << id;
}

void DevmodeTest::SetUp() {
  ASSERT_EQ(driver_.Install(), "");
  model_ = ddd_OpenContextForFile(driver_.PathWin(u"VTQ820D.DDD").c_str());
  ASSERT_NE(model_, nullptr);
  ASSERT_TRUE(::OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, nullptr));
  BuildDefaults();
}

void DevmodeTest::TearDown() {
  if (model_ != nullptr) ddd_CloseContext(model_);
  model_ = nullptr;
  if (printer_ != nullptr) ClosePrinter(printer_);
  printer_ = nullptr;
  driver_.Remove();
}

void DevmodeTest::UseModel(const std::string& source) {
  ddd_CloseContext(model_);
  // Cleared before the compile, so that TearDown does not close the context twice if an assertion
  // returns early.
  model_ = nullptr;
  std::string errors;
  ASSERT_TRUE(driver_.Compile(tarn::testing::LastSettingsWin(source), "DMTEST.DDD", "DMFAM.DDD", &errors)) << errors;
  model_ = ddd_OpenContextForFile(driver_.PathWin(u"DMTEST.DDD").c_str());
  ASSERT_NE(model_, nullptr);
  BuildDefaults();
}

void DevmodeTest::BuildDefaults() {
  std::fill(devmode_.begin(), devmode_.end(), 0);
  std::fill(printerData_.begin(), printerData_.end(), 0);
  ASSERT_TRUE(fid_BuildDefaults(model_, devmode_.data(), printerData_.data(), tarn::testing::kSamplePrinterName));
}

}  // namespace dmtest
