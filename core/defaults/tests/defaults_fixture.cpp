/*
 * Gives each test a freshly installed sample driver, contexts and printer handles opened from it,
 * and settings buffers that can be read and written by id. SetUp installs the driver, and the open
 * helpers depend on that. Every context or handle they hand out is also recorded, so TearDown can
 * close it before the driver is removed. Get, GetText and Set work on the same buffers the tests
 * pass to the code under test.
 */
#include "defaults_fixture.h"

#include "tarncore/fid.h"
#include "tarndm/dm_core.h"

namespace deftest {

std::string Narrow(const WCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}

void SampleModel::SetUp() { ASSERT_EQ(driver_.Install(), ""); }

// Closes what was opened from the driver before removing it. A test must not close a context or
// printer it got from the open helpers, since it would be closed a second time here.
void SampleModel::TearDown() {
  for (DddContext* c : contexts_) ddd_CloseContext(c);
  contexts_.clear();
  for (HANDLE h : printers_) ClosePrinter(h);
  printers_.clear();
  driver_.Remove();
}

std::string SampleModel::DriverDir() const { return driver_.Dir(); }

void SampleModel::WriteDriverFile(const std::string& name, const std::string& text) const {
  EXPECT_TRUE(driver_.Write(name, text)) << name;
}

void SampleModel::CompileModel(const std::string& source, const std::string& output, const std::string& shared) {
  std::string errors;
  ASSERT_TRUE(driver_.Compile(source, output, shared, &errors)) << errors;
}

std::string SampleModel::SampleSourceWith(const std::string& extra) {
  return tarn::testing::SampleModelSource() + "\n" + extra + "\n";
}

DddContext* SampleModel::OpenModel(const char16_t* dataFile) {
  const std::u16string path = std::u16string(kDriverDirWin) + u"\\" + dataFile;
  DddContext* c = ddd_OpenContextForFile(path.c_str());
  if (c) contexts_.push_back(c);
  return c;
}

HANDLE SampleModel::OpenPrinter() {
  HANDLE h = nullptr;
  if (!::OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, nullptr)) return nullptr;
  printers_.push_back(h);
  return h;
}

std::int64_t SampleModel::Get(std::uint16_t id) {
  tarncore::FidValueHolder h;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  EXPECT_EQ(fid_GetValue(id, devmode_.data(), printerData_.data(), &type, &size, &h), 0) << std::hex << id;
  if (type == tarndm::kTypeDword) return fid_ValueToDword(type, &h);
  return fid_ValueToInt(type, &h);
}

std::u16string SampleModel::GetText(std::uint16_t id) {
  tarncore::FidValueHolder h;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  if (fid_GetValue(id, devmode_.data(), printerData_.data(), &type, &size, &h) != 0 || type != 6) return u"<none>";
  return std::u16string(static_cast<const char16_t*>(h.Pointer()));
}

void SampleModel::Set(std::uint16_t id, std::uint16_t type, std::int64_t value) {
  tarncore::FidValueHolder h;
  h.SetRaw(static_cast<std::uint64_t>(value));
  std::int32_t size = fid_ValueSize(h.bytes, type, -1);
  ASSERT_EQ(fid_SetValue(id, devmode_.data(), printerData_.data(), type, size, h.bytes), 0) << std::hex << id;
}

}  // namespace deftest
