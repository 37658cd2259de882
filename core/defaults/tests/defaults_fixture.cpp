#include "defaults_fixture.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarnmodel/ddd_records.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_file.h"

namespace deftest {

namespace {
std::u16string g_moduleDir;

BOOL DriverModuleDirectory(WCHAR* buffer, DWORD sizeBytes) {
  if ((g_moduleDir.size() + 1) * sizeof(WCHAR) > sizeBytes) return FALSE;
  std::copy(g_moduleDir.begin(), g_moduleDir.end(), buffer);
  buffer[g_moduleDir.size()] = 0;
  return TRUE;
}

// The driver's own folder under the shared documents folder, as the
// deliverables answer it.
BOOL SharedDocumentsFolder(WCHAR* buffer, DWORD chars) {
  WCHAR* path = utl_DupSharedFolderPath();
  if (!path) return FALSE;
  const bool fits = static_cast<DWORD>(lstrlenW(path)) < chars;
  if (fits) lstrcpynW(buffer, path, static_cast<int>(chars));
  GlobalFree(path);
  return fits ? TRUE : FALSE;
}

void CopyFile(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}
}  // namespace

std::string Narrow(const WCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}

void SampleModel::SetUp() {
  tarn_SetSpoolerCallerAdmin(0);
  std::filesystem::create_directories(DriverDir());
  for (const char* f : {"VTQ820D.DDD", "VTQ8FAM.DDD", "vtq820st.jrq", "vtq820s2.jrq"})
    CopyFile(std::string(TARN_MODEL_DIR) + "/" + f, DriverDir() + "/" + f);
  CopyFile(TARN_RES_FILE, DriverDir() + "/tarnres.jrq");
  g_moduleDir = std::u16string(kDriverDirWin) + u"\\";
  tarncore::testing::SetModuleDirectory(g_moduleDir.c_str());
  ddd_SetModuleDirectoryProvider(DriverModuleDirectory);
  utl_AcquireResourceFile();
  // The driver core's locale and folder answers, as the deliverables install them.
  DddDefaultEnvironment env;
  env.paperRegion = utl_GetPaperRegion;
  env.countryClass = utl_GetCountryClass;
  env.countrySubClass = utl_GetCountrySubClass;
  env.uiLanguage = utl_GetUiLanguageId;
  env.sharedDocumentsFolder = SharedDocumentsFolder;
  ddd_SetDefaultEnvironment(&env);
  // Paper defaults follow the locale on the sample; the tests fix the region.
  utl_SetPaperRegion(kPaperRegionOther);
  ASSERT_TRUE(tarn_InstallPrinterDriver(kDriver, kDriverDirWin, u"tarndraw.dll", u"VTQ820D.DDD", u"tarnui.dll",
                                        nullptr));
  ASSERT_TRUE(tarn_AddPrinter(kPrinter, kDriver, u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, FALSE));
}

void SampleModel::TearDown() {
  for (DddContext* c : contexts_) ddd_CloseContext(c);
  contexts_.clear();
  for (HANDLE h : printers_) ClosePrinter(h);
  printers_.clear();
  utl_ReleaseResourceFile();
  tarncore::testing::SetModuleDirectory(nullptr);
  ddd_SetModuleDirectoryProvider(nullptr);
  ddd_SetDefaultEnvironment(nullptr);
  tarn_SetSpoolerCallerAdmin(-1);
}

std::string SampleModel::DriverDir() const { return root_.drive_c() + "/Windows/System32/spool/DRIVERS/x64/3"; }

void SampleModel::WriteDriverFile(const std::string& name, const std::string& text) const {
  std::ofstream out(DriverDir() + "/" + name, std::ios::binary | std::ios::trunc);
  out << text;
}

void SampleModel::CompileModel(const std::string& source, const std::string& output, const std::string& shared) {
  const std::string src = DriverDir() + "/" + output + ".mdl";
  WriteDriverFile(output + ".mdl", source);
  const std::string err = DriverDir() + "/" + output + ".err";
  const std::string cmd = std::string("'") + TARN_MODELC + "' '" + src + "' -o '" + DriverDir() + "/" + output +
                          "' --shared-name '" + shared + "' 2> '" + err + "'";
  const int st = std::system(cmd.c_str());
  std::ifstream in(err);
  std::stringstream ss;
  ss << in.rdbuf();
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << ss.str();
}

std::string SampleModel::SampleSourceWith(const std::string& extra) {
  std::ifstream in(TARN_MODEL_SOURCE);
  std::stringstream ss;
  ss << in.rdbuf() << "\n" << extra << "\n";
  return ss.str();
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
