/*
 * Puts a test on a freshly installed sample driver and gives it settings held in two raw byte
 * buffers, which the fid_ calls read and write together. SetUp installs the driver, opens its
 * model and fills the buffers from that model's defaults; UseModel opens another model and fills
 * them again, so values set before it are lost. Loaded records are kept in records_, which is
 * emptied before the model they came from is closed.
 */
#include "cst_fixture.h"

#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndm/dm_core.h"
#include "tarnplat/winspool.h"

namespace csttest {

std::string Narrow(const WCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}

std::vector<WORD> Ids(const ChangedIdList& list) { return std::vector<WORD>(list.ids, list.ids + list.count); }

void CstTest::SetUp() {
  ASSERT_EQ(driver_.Install(), "");
  const std::u16string path = driver_.PathWin(u"VTQ820D.DDD");
  model_ = ddd_OpenContextForFile(path.c_str());
  ASSERT_NE(model_, nullptr);
  ASSERT_TRUE(::OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, nullptr));
  BuildDefaults();
}

void CstTest::TearDown() {
  records_.clear();
  if (model_ != nullptr) ddd_CloseContext(model_);
  model_ = nullptr;
  if (printer_ != nullptr) ClosePrinter(printer_);
  printer_ = nullptr;
  cst_SetStampStore(nullptr);
  driver_.Remove();
}

void CstTest::UseModel(const std::string& source) {
  records_.clear();
  ddd_CloseContext(model_);
  // The ASSERT below returns from this method when the compile fails, so the pointer must be null
  // by then or TearDown would close the same context twice.
  model_ = nullptr;
  std::string errors;
  ASSERT_TRUE(driver_.Compile(tarn::testing::LastSettingsWin(source), "CSTTEST.DDD", "CSTFAM.DDD", &errors)) << errors;
  model_ = ddd_OpenContextForFile(driver_.PathWin(u"CSTTEST.DDD").c_str());
  ASSERT_NE(model_, nullptr);
  BuildDefaults();
}

void CstTest::BuildDefaults() {
  std::fill(devmode_.begin(), devmode_.end(), 0);
  std::fill(printerData_.begin(), printerData_.end(), 0);
  ASSERT_TRUE(fid_BuildDefaults(model_, devmode_.data(), printerData_.data(), tarn::testing::kSamplePrinterName));
}

std::int64_t CstTest::Get(WORD id) {
  tarncore::FidValueHolder h;
  WORD type = 0;
  std::int32_t size = 0;
  EXPECT_EQ(fid_GetValue(id, devmode_.data(), printerData_.data(), &type, &size, &h), 0) << std::hex << id;
  std::int64_t v = 0;
  EXPECT_TRUE(cst_ReadNumber(type, h.bytes, &v)) << id;
  return v;
}

std::u16string CstTest::GetText(WORD id) {
  tarncore::FidValueHolder h;
  WORD type = 0;
  std::int32_t size = 0;
  // Type 6 is text; a failed read or a setting of another type gives the marker instead of failing
  // the test.
  if (fid_GetValue(id, devmode_.data(), printerData_.data(), &type, &size, &h) != 0 || type != 6) return u"<none>";
  return std::u16string(static_cast<const char16_t*>(h.Pointer()));
}

WORD CstTest::TypeOf(WORD id) {
  tarncore::FidValueHolder h;
  WORD type = 0;
  std::int32_t size = 0;
  fid_GetValue(id, devmode_.data(), printerData_.data(), &type, &size, &h);
  return type;
}

void CstTest::Set(WORD id, WORD type, std::int64_t value) {
  tarncore::FidValueHolder h;
  h.SetRaw(static_cast<std::uint64_t>(value));
  const std::int32_t size = fid_ValueSize(h.bytes, type, -1);
  ASSERT_EQ(fid_SetValue(id, devmode_.data(), printerData_.data(), type, size, h.bytes), 0) << id;
}

void CstTest::SetText(WORD id, const std::u16string& text) {
  // A text setting takes the address of a pointer to the characters, and the size counts bytes
  // with the terminator: "Draft" gives (5 + 1) * 2 = 12.
  const char16_t* p = text.c_str();
  ASSERT_EQ(fid_SetValue(id, devmode_.data(), printerData_.data(), 6,
                         static_cast<std::int32_t>((text.size() + 1) * 2), &p),
            0)
      << id;
}

DddConstraintRecord* CstTest::Record(int kind, WORD position) {
  DddRecord* r = nullptr;
  if (ddd_LoadRecord(1, &model_->primary, &model_->shared, kind, position, &r) != 0) return nullptr;
  // records_ owns the record, so the returned pointer is good only until UseModel or TearDown
  // empties it.
  records_.emplace_back(r);
  return static_cast<DddConstraintRecord*>(r);
}

WORD CstTest::FindRecord(int kind, WORD triggerId, WORD flags) {
  for (WORD p = 1; p < 200; ++p) {
    DddRecord* r = nullptr;
    // Positions start at 1 and a failed load counts as the end of the kind, so 0 is free to mean
    // that nothing matched.
    if (ddd_LoadRecord(1, &model_->primary, &model_->shared, kind, p, &r) != 0) return 0;
    std::unique_ptr<DddRecord> hold(r);
    auto* c = static_cast<DddConstraintRecord*>(r);
    if (c->head.functionId == triggerId && c->value == flags) return p;
  }
  return 0;
}

DddRecord* CstTest::ValueRecord(WORD id, const void* value) {
  void* found = nullptr;
  int kind = 0;
  if (ddd_GetItemForValue(1, &model_->primary, &model_->shared, id, value, &kind, &found) != 0) return nullptr;
  records_.emplace_back(static_cast<DddRecord*>(found));
  return static_cast<DddRecord*>(found);
}

}  // namespace csttest
