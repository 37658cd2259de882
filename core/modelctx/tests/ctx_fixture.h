// A fresh platform root with the sample model installed as a printer driver:
// the model files and their string modules in the driver directory, which is
// also the module directory of the code under test, and a printer using it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"

namespace ctxtest {

inline constexpr const char16_t* kDriver = tarn::testing::kSampleDriverName;
inline constexpr const char16_t* kPrinter = tarn::testing::kSamplePrinterName;
inline constexpr const char16_t* kDriverDirWin = tarn::testing::kSpoolDriverDir;
// The configuration file the sample's header names (shared file VTQ8FAM.DDD).
inline constexpr const char* kCfgName = "VTQ8FAM.cfg";

std::string ToUtf8(const WCHAR* s);
std::u16string U16(const std::string& s);

class ModelPrinter : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Linux path of the driver directory.
  std::string DriverDir() const;
  // Writes (replaces) a file in the driver directory.
  void WriteDriverFile(const std::string& name, const std::string& text) const;
  void CopyToDriverDir(const std::string& from, const std::string& name) const;
  void WriteCfg(const std::string& text) const { WriteDriverFile(kCfgName, text); }
  // Installs a further driver (data file in the driver directory) and a printer using it.
  void InstallPrinter(const char16_t* printer, const char16_t* driver, const char16_t* dataFile);
  // Opens a printer (closed at the end).
  HANDLE Open(const char16_t* printer = kPrinter, ACCESS_MASK access = 0);
  // Compiles a model source with tarn-modelc into the driver directory.
  void CompileModel(const std::string& source, const std::string& output, const std::string& shared);
  static std::string SampleSource();

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_};
  std::vector<HANDLE> handles_;
};

// Frees a context at scope end.
struct ContextHolder {
  DddContext* c;
  explicit ContextHolder(DddContext* ctx) : c(ctx) {}
  ~ContextHolder() { ddd_CloseContext(c); }
  DddContext* operator->() const { return c; }
  DddContext* get() const { return c; }
};

// Zeroed settings buffers.
struct Settings {
  std::vector<std::uint8_t> devmode;
  std::vector<std::uint8_t> printerData;
  Settings();
  std::int32_t Get(std::uint16_t id);
  void Set(std::uint16_t id, std::int32_t value);
};

}  // namespace ctxtest
