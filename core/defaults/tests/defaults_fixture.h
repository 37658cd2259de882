// A fresh platform root with the sample model installed as a printer driver
// (model files, string modules and the resource file in the driver
// directory, which is also the module directory of the code under test), a
// printer using it and settings buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"

namespace deftest {

inline constexpr const char16_t* kDriver = tarn::testing::kSampleDriverName;
inline constexpr const char16_t* kPrinter = tarn::testing::kSamplePrinterName;
inline constexpr const char16_t* kDriverDirWin = tarn::testing::kSpoolDriverDir;

std::string Narrow(const WCHAR* s);

class SampleModel : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string DriverDir() const;
  void WriteDriverFile(const std::string& name, const std::string& text) const;
  // Compiles a model source with tarn-modelc into the driver directory.
  void CompileModel(const std::string& source, const std::string& output, const std::string& shared);
  // The sample model source with `extra` appended.
  static std::string SampleSourceWith(const std::string& extra);
  // A context over a data file in the driver directory (closed at the end).
  DddContext* OpenModel(const char16_t* dataFile = u"VTQ820D.DDD");
  HANDLE OpenPrinter();

  // Settings buffers and typed reads of them.
  std::vector<std::uint8_t> devmode_ = std::vector<std::uint8_t>(5896, 0);
  std::vector<std::uint8_t> printerData_ = std::vector<std::uint8_t>(6148, 0);
  std::int64_t Get(std::uint16_t id);
  std::u16string GetText(std::uint16_t id);
  void Set(std::uint16_t id, std::uint16_t type, std::int64_t value);

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  std::vector<DddContext*> contexts_;
  std::vector<HANDLE> printers_;
};

}  // namespace deftest
