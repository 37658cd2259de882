#include "ctx_fixture.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_file.h"

namespace ctxtest {

namespace {
std::u16string g_moduleDir;

BOOL DriverModuleDirectory(WCHAR* buffer, DWORD sizeBytes) {
  if ((g_moduleDir.size() + 1) * sizeof(WCHAR) > sizeBytes) return FALSE;
  std::copy(g_moduleDir.begin(), g_moduleDir.end(), buffer);
  buffer[g_moduleDir.size()] = 0;
  return TRUE;
}
}  // namespace

std::string ToUtf8(const WCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}

std::u16string U16(const std::string& s) {
  std::u16string out;
  for (char c : s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

void ModelPrinter::SetUp() {
  tarn_SetSpoolerCallerAdmin(0);
  std::filesystem::create_directories(DriverDir());
  for (const char* f : {"VTQ820D.DDD", "VTQ8FAM.DDD", "vtq820st.jrq", "vtq820s2.jrq"})
    CopyToDriverDir(std::string(TARN_MODEL_DIR) + "/" + f, f);
  g_moduleDir = std::u16string(kDriverDirWin) + u"\\";
  tarncore::testing::SetModuleDirectory(g_moduleDir.c_str());
  ddd_SetModuleDirectoryProvider(DriverModuleDirectory);
  // The driver core's locale answers, as the deliverables install them.
  // Paper defaults follow the locale on the sample; tests fix the region.
  DddDefaultEnvironment env;
  env.paperRegion = utl_GetPaperRegion;
  env.countryClass = utl_GetCountryClass;
  env.countrySubClass = utl_GetCountrySubClass;
  env.uiLanguage = utl_GetUiLanguageId;
  ddd_SetDefaultEnvironment(&env);
  utl_SetPaperRegion(kPaperRegionOther);
  ASSERT_TRUE(tarn_InstallPrinterDriver(kDriver, kDriverDirWin, u"tarndraw.dll", u"VTQ820D.DDD", u"tarnui.dll",
                                        nullptr));
  ASSERT_TRUE(tarn_AddPrinter(kPrinter, kDriver, u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, FALSE));
}

void ModelPrinter::TearDown() {
  for (HANDLE h : handles_) ClosePrinter(h);
  handles_.clear();
  tarncore::testing::SetModuleDirectory(nullptr);
  ddd_SetModuleDirectoryProvider(nullptr);
  ddd_SetDefaultEnvironment(nullptr);
  tarn_SetSpoolerCallerAdmin(-1);
}

std::string ModelPrinter::DriverDir() const { return root_.drive_c() + "/Windows/System32/spool/DRIVERS/x64/3"; }

void ModelPrinter::WriteDriverFile(const std::string& name, const std::string& text) const {
  std::ofstream out(DriverDir() + "/" + name, std::ios::binary | std::ios::trunc);
  out << text;
}

void ModelPrinter::CopyToDriverDir(const std::string& from, const std::string& name) const {
  std::filesystem::copy_file(from, DriverDir() + "/" + name, std::filesystem::copy_options::overwrite_existing);
}

void ModelPrinter::InstallPrinter(const char16_t* printer, const char16_t* driver, const char16_t* dataFile) {
  ASSERT_TRUE(tarn_InstallPrinterDriver(driver, kDriverDirWin, u"tarndraw.dll", dataFile, u"tarnui.dll", nullptr));
  ASSERT_TRUE(tarn_AddPrinter(printer, driver, u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, FALSE));
}

HANDLE ModelPrinter::Open(const char16_t* printer, ACCESS_MASK access) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW d{nullptr, nullptr, access};
  EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, access ? &d : nullptr));
  if (h) handles_.push_back(h);
  return h;
}

std::string ModelPrinter::SampleSource() {
  std::ifstream in(std::string(MODELCTX_TESTDATA) + "/vtq820d.mdl");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void ModelPrinter::CompileModel(const std::string& source, const std::string& output, const std::string& shared) {
  const std::string src = DriverDir() + "/" + output + ".mdl";
  {
    std::ofstream out(src, std::ios::binary | std::ios::trunc);
    out << source;
  }
  const std::string err = DriverDir() + "/" + output + ".err";
  std::string cmd = std::string("'") + TARN_MODELC + "' '" + src + "' -o '" + DriverDir() + "/" + output +
                    "' --shared-name '" + shared + "' 2> '" + err + "'";
  int st = std::system(cmd.c_str());
  std::ifstream in(err);
  std::stringstream ss;
  ss << in.rdbuf();
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << ss.str();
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
  ASSERT_EQ(fid_GetValue(id, devmode.data(), printerData.data(), &type, &size, &h), 0) << id;
  tarncore::FidValueHolder v;
  ASSERT_TRUE(fid_CopyValueToHolder(type, &v, &value));
  ASSERT_EQ(fid_SetValue(id, devmode.data(), printerData.data(), type, size, v.bytes), 0) << id;
}

}  // namespace ctxtest
