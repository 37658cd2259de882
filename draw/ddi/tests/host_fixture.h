// A print host for the graphics driver's tests: the sample driver and
// printer installed in a temporary root, with libtarndraw.so and
// libtarndm64.so copied into the driver folder as the spooler keeps them,
// and device contexts made through the GDI front with DcDevmodes built from
// the sample's defaults.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarndevmode/dc_devmode.h"
#include "tarndraw/pdev.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/wingdi.h"
#include "tarnpxl/pxldump.h"

namespace dditest {

using tarndevmode::DcOverride;

// A setting change in the type the data model hands the setting out in.
DcOverride Set(WORD id, std::int64_t value);
// A font of regular weight, `height` pixels from the top of its capitals
// to the bottom of its descenders (a negative LOGFONT height).
HFONT Font(const char16_t* face, LONG height);

class DriverHost : public ::testing::Test {
 protected:
  DriverHost() : driver_(root_, {.resourceFile = true}) {}
  void SetUp() override;
  void TearDown() override;

  // A DcDevmode of the sample with the settings changed in order (each
  // {FunctionID, type, value}); fails the test when one is refused.
  std::vector<std::uint8_t> Devmode(const std::vector<DcOverride>& overrides = {},
                                    const tarndm::DevmodeMarginRecord& margins = {});
  // A device context of the sample printer, null when the front refused it.
  HDC CreateDc(const std::vector<std::uint8_t>& devmode);
  // The sample with its feature word 0 replaced by `word0` (the source line
  // "section 26 0x..."), compiled into `dataFile` and `sharedFile` and
  // installed as a further printer named `printer` (its driver `driver`);
  // the open printer in *handle, which the caller closes.
  void AddFeatureVariant(const char* word0, const char* dataFile, const char* sharedFile, const char16_t* printer,
                         const char16_t* driver, HANDLE* handle);
  // A device context of printer `printer` with the settings of `overrides`
  // on its model's defaults (as Devmode does for the sample).
  HDC CreateVariantDc(HANDLE handle, const char16_t* printer, const std::vector<DcOverride>& overrides);
  // The driver's PDEV behind a device context.
  DriverPdev* Pdev(HDC dc);
  // The bytes of spooler job `job`, decoded; every decoder fault fails the test.
  static tarnpxl::Job DecodeSpoolJob(int job);
  // The driver's trace log, lines without their time and id prefix.
  std::vector<std::string> TraceLines() const;
  // Switches the driver's trace log on (before the driver is loaded).
  void EnableTrace() const;
  // Keeps a GDI object for deletion at the end of the test.
  template <typename T>
  T Keep(T object) {
    EXPECT_NE(object, nullptr);
    objects_.push_back(object);
    return object;
  }
  // Deletes the device contexts, then the kept objects (an object still
  // selected into a device context cannot be deleted).
  void ReleaseDcsAndObjects();
  // Windows path of the driver module in the driver folder.
  std::u16string DriverPath() const { return driver_.PathWin(u"tarndraw.dll"); }

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_;
  HANDLE printer_ = nullptr;
  std::vector<HDC> dcs_;
  std::vector<HGDIOBJ> objects_;
  DWORD lastError_ = 0;  // of the last CreateDc that failed
};

}  // namespace dditest
