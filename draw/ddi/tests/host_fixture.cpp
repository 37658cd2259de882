/*
 * Installs the sample driver in a temporary root and runs jobs through the GDI front against it.
 * Settings become overrides, the overrides a DcDevmode, and that a device context, which the
 * fixture records and deletes itself. Output is read back as a decoded spooler job or as trace
 * lines. Teardown goes in reverse: device contexts, kept objects, printer handle, then the
 * installed driver.
 */
#include "host_fixture.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "tarncore/core_base.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"

namespace dditest {

namespace {
// "mm-dd-yyyy hh:mm:ss P[xxxxxxxx] T[xxxxxxxx] " before every trace line.
constexpr std::size_t kTracePrefix = 44;
}  // namespace

HFONT Font(const char16_t* face, LONG height) {
  LOGFONTW lf{};
  lf.lfHeight = -height;
  lf.lfWeight = FW_NORMAL;
  // Copies the terminator as well, two bytes a character; lfFaceName has room for 32, so a face
  // name may have at most 31 characters.
  std::memcpy(lf.lfFaceName, face, (std::u16string(face).size() + 1) * 2);
  return CreateFontIndirectW(&lf);
}

DcOverride Set(WORD id, std::int64_t value) {
  DcOverride o{id, 0, value, {}};
  // A setting missing from the dictionary fails the test but does not stop it: the override is
  // still returned.
  if (!tarndevmode::dm_OverrideFor(id, value, &o)) ADD_FAILURE() << "setting " << id << " is not in the dictionary";
  return o;
}

void DriverHost::SetUp() {
  utl_SetModuleHandle(GetModuleHandleW(nullptr));  // this program names the resource file
  // A failed ASSERT leaves only this function, with printer_ still null, which TearDown allows
  // for. A derived SetUp has to check HasFatalFailure before it goes on.
  ASSERT_EQ(driver_.Install(), "");
  ASSERT_TRUE(driver_.CopyIn(TARN_MODULE_DIR "/libtarndraw.so", "libtarndraw.so"));
  ASSERT_TRUE(driver_.CopyIn(TARN_MODULE_DIR "/libtarndm64.so", "libtarndm64.so"));
  ASSERT_TRUE(driver_.CopyIn(TARN_MODULE_DIR "/libtarnjob.so", "libtarnjob.so"));
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, nullptr));
}

void DriverHost::ReleaseDcsAndObjects() {
  for (HDC dc : dcs_) DeleteDC(dc);
  // Emptying both lists lets a test call this early; TearDown's own call then finds nothing to
  // delete twice.
  dcs_.clear();
  for (HGDIOBJ o : objects_) EXPECT_TRUE(DeleteObject(o));
  objects_.clear();
}

void DriverHost::TearDown() {
  ReleaseDcsAndObjects();
  if (printer_ != nullptr) ClosePrinter(printer_);
  printer_ = nullptr;
  driver_.Remove();
}

std::vector<std::uint8_t> DriverHost::Devmode(const std::vector<DcOverride>& overrides,
                                              const tarndm::DevmodeMarginRecord& margins) {
  tarndevmode::DcDevmodeRequest request;
  request.margins = margins;
  request.overrides = overrides;
  std::vector<std::uint8_t> dm = tarndevmode::dm_BuildDcDevmode(printer_, request);
  // EXPECT, because gtest's fatal assertions need a function returning void; the caller gets the
  // vector whatever its size.
  EXPECT_EQ(dm.size(), tarndm::kDcDevmodeSize) << "the DcDevmode could not be built";
  return dm;
}

HDC DriverHost::CreateDc(const std::vector<std::uint8_t>& devmode) {
  HDC dc = CreateDCW(nullptr, tarn::testing::kSamplePrinterName, nullptr,
                     devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data()));
  if (dc != nullptr) dcs_.push_back(dc);
  // Read straight after a failed CreateDCW, before another call can change it; a success resets it
  // to 0.
  lastError_ = dc != nullptr ? 0 : GetLastError();
  return dc;
}

void DriverHost::AddFeatureVariant(const char* word0, const char* dataFile, const char* sharedFile,
                                   const char16_t* printer, const char16_t* driver, HANDLE* handle) {
  static constexpr char kSampleWord0[] = "section 26 0x0045001E";
  std::string source = tarn::testing::SampleModelSource();
  const std::size_t at = source.find(kSampleWord0);
  ASSERT_NE(at, std::string::npos);
  // sizeof counts the terminating null, so 22 - 1 = 21 characters are replaced. `word0` therefore
  // has to be the whole "section 26 0x..." text, not just the number.
  source.replace(at, sizeof kSampleWord0 - 1, word0);
  std::string errors;
  ASSERT_TRUE(driver_.Compile(source, dataFile, sharedFile, &errors)) << errors;
  ASSERT_TRUE(driver_.AddPrinter(printer, driver, tarn_FromUtf8(dataFile).c_str()));
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), handle, nullptr));
}

HDC DriverHost::CreateVariantDc(HANDLE handle, const char16_t* printer, const std::vector<DcOverride>& overrides) {
  tarndevmode::DcDevmodeRequest request;
  request.overrides = overrides;
  const std::vector<std::uint8_t> dm = tarndevmode::dm_BuildDcDevmode(handle, request);
  EXPECT_EQ(dm.size(), tarndm::kDcDevmodeSize);
  HDC dc = CreateDCW(nullptr, printer, nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
  // Recorded like the sample's device contexts, so ReleaseDcsAndObjects deletes it; lastError_ is
  // left alone here.
  if (dc != nullptr) dcs_.push_back(dc);
  return dc;
}

DriverPdev* DriverHost::Pdev(HDC dc) {
  TarnDcInfo info{};
  if (!tarn_GetDcInfo(dc, &info)) return nullptr;
  return static_cast<DriverPdev*>(info.pdev);
}

tarnpxl::Job DriverHost::DecodeSpoolJob(int job) {
  const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(static_cast<DWORD>(job));
  EXPECT_FALSE(bytes.empty()) << "spooler job " << job << " holds nothing";
  tarnpxl::Job decoded = tarnpxl::DecodeJob(bytes.data(), bytes.size());
  // Each problem is a non-fatal failure, so all of them are listed and the test can still look at
  // the decoded job.
  for (const tarnpxl::Problem& problem : decoded.problems)
    ADD_FAILURE() << problem.reason << " at offset " << problem.offset;
  return decoded;
}

void DriverHost::EnableTrace() const { ASSERT_TRUE(driver_.Write("tarnz.cfg", "[LOG]\r\nLog=3\r\n")); }

std::vector<std::string> DriverHost::TraceLines() const {
  // Binary mode keeps the "\r\n" pairs the split below relies on. When the file does not exist the
  // text stays empty and so does the result.
  std::ifstream in(root_.drive_c() + "/DEBUG_LOG/WIN2000/DDI_UM_TRACE_LOG.txt", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string log = s.str();
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < log.size()) {
    std::size_t end = log.find("\r\n", pos);
    // A last line without "\r\n" runs to the end of the text; pos then passes log.size() and ends
    // the loop.
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(pos, end - pos);
    // The dash of "mm-dd" at index 2 marks a prefixed line: 20 characters of date and time, then
    // 12 each for P[...] and T[...], make the 44 cut off. Other lines are kept whole.
    out.push_back(line.size() >= kTracePrefix && line[2] == '-' ? line.substr(kTracePrefix) : line);
    pos = end + 2;
  }
  return out;
}

}  // namespace dditest
