/*
 * Installs the sample driver around each test and gives tests a way to open printers, add driver
 * files and read or write settings by id. Open records each handle it gets so that TearDown can
 * close it before the driver is removed. Settings holds its own buffers, filled with zeros, and
 * works on them through the fid functions.
 */
#include "ctx_fixture.h"

#include "tarncore/fid.h"
#include "tarndm/dm_core.h"

namespace ctxtest {

// A null pointer gives an empty string, so it can be streamed in a failure message.
std::string ToUtf8(const WCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}

std::u16string U16(const std::string& s) {
  std::u16string out;
  // The unsigned step keeps byte 0xE9 as 0x00E9 instead of sign-extending it to 0xFFE9 where char
  // is signed.
  for (char c : s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

void ModelPrinter::SetUp() { ASSERT_EQ(driver_.Install(), ""); }

void ModelPrinter::TearDown() {
  for (HANDLE h : handles_) ClosePrinter(h);
  handles_.clear();
  driver_.Remove();
}

std::string ModelPrinter::DriverDir() const { return driver_.Dir(); }

void ModelPrinter::WriteDriverFile(const std::string& name, const std::string& text) const {
  EXPECT_TRUE(driver_.Write(name, text)) << name;
}

void ModelPrinter::CopyToDriverDir(const std::string& from, const std::string& name) const {
  EXPECT_TRUE(driver_.CopyIn(from, name)) << from;
}

void ModelPrinter::InstallPrinter(const char16_t* printer, const char16_t* driver, const char16_t* dataFile) {
  ASSERT_TRUE(driver_.AddPrinter(printer, driver, dataFile));
}

HANDLE ModelPrinter::Open(const char16_t* printer, ACCESS_MASK access) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, access};
  // An access of 0 passes no defaults at all rather than a structure asking for no rights.
  EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, access ? &d : nullptr));
  if (h) handles_.push_back(h);
  return h;
}

std::string ModelPrinter::SampleSource() { return tarn::testing::SampleModelSource(); }

void ModelPrinter::CompileModel(const std::string& source, const std::string& output, const std::string& shared) {
  std::string errors;
  ASSERT_TRUE(driver_.Compile(source, output, shared, &errors)) << errors;
}

Settings::Settings() : devmode(tarndm::kDriverDevmodeSize, 0), printerData(tarndm::kPrinterDataSize, 0) {}

std::int32_t Settings::Get(std::uint16_t id) {
  tarncore::FidValueHolder h;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  EXPECT_EQ(fid_GetValue(id, devmode.data(), printerData.data(), &type, &size, &h), 0) << id;
  return fid_ValueToInt(type, &h);
}

void Settings::Set(std::uint16_t id, std::int32_t value) {
  tarncore::FidValueHolder h;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  // The read comes first because fid_SetValue needs the type and size it reports; a failed
  // assertion leaves only this method, not the calling test.
  ASSERT_EQ(fid_GetValue(id, devmode.data(), printerData.data(), &type, &size, &h), 0) << id;
  tarncore::FidValueHolder v;
  ASSERT_TRUE(fid_CopyValueToHolder(type, &v, &value));
  ASSERT_EQ(fid_SetValue(id, devmode.data(), printerData.data(), type, size, v.bytes), 0) << id;
}

}  // namespace ctxtest
