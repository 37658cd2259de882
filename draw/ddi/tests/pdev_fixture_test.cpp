// The shared PDEV fixture builds PDEVs the way the driver's enable does.

#include <gtest/gtest.h>

#include "geometry_support.h"
#include "pdev_fixture.h"
#include "tarndm/dm_core.h"
#include "tarndraw/data_model_binding.h"
#include "tarndraw/geometry_settings.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodelctx/ddd_context.h"

namespace fid = tarndraw::fid;

namespace {


class PdevFixtureTest : public ddtest::PdevTest {};

TEST_F(PdevFixtureTest, PdevIsBuiltLikeTheDriversEnable) {
  EXPECT_EQ(1, gd_IsValidPdev(pdev_));
  EXPECT_NE(nullptr, pdev_->heap);
  EXPECT_EQ(printer_, pdev_->printerHandle);
  ASSERT_NE(nullptr, pdev_->dddContext);
  EXPECT_EQ(&pdev_->dddContext->primary, pdev_->modelFile);
  EXPECT_EQ(&pdev_->dddContext->shared, pdev_->modelFile2);
  ASSERT_NE(nullptr, pdev_->printerData);
  EXPECT_EQ(1, dml_GetBinding().refCount);
  // The document part of the defaults; the device part waits for its escape.
  EXPECT_EQ("Office TQ820", geotest::Narrow(gd_GetSettingString(pdev_, fid::kDeviceName)));
  // MakePdev writes this size into the settings before it copies the document part, so the value
  // must arrive with the copy.
  EXPECT_EQ(static_cast<std::int64_t>(tarndm::kDriverExtraSize), ddtest::GetSetting(pdev_, fid::kDriverExtra));
  bool devicePartEmpty = true;
  // Looks at each byte from the end of the document part to the end of the driver's DEVMODE,
  // because one stray byte would mean that too much was copied.
  for (std::uint32_t i = tarndm::kDocumentPartSize; i < tarndm::kDriverDevmodeSize; ++i)
    devicePartEmpty = devicePartEmpty && pdev_->devmode[i] == 0;
  EXPECT_TRUE(devicePartEmpty);
  // 600 dpi, at the model's default scale.
  EXPECT_EQ(100, ddtest::GetSetting(pdev_, tarndraw::fid::kScale));
  // 600 * 100 / 100 = 600, by way of the real scale and not of the fallback for a scale of 0.
  EXPECT_EQ(600u, pdev_->logPixels);
  EXPECT_NE(nullptr, pdev_->documentPaper.paperRecord);
}

TEST_F(PdevFixtureTest, EveryPdevHoldsOneBindingReference) {
  // Made on the same printer handle while pdev_ is alive, so the count goes from 1 to 2, and
  // freeing this one must leave the reference of pdev_ in place.
  DriverPdev* second = ddtest::MakePdev(printer_, {.geometry = false});
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(2, dml_GetBinding().refCount);
  EXPECT_EQ(nullptr, second->documentPaper.paperRecord);  // no geometry asked for
  ddtest::FreePdev(second);
  EXPECT_EQ(1, dml_GetBinding().refCount);
}

TEST_F(PdevFixtureTest, SettingsByFunctionIdInTheirOwnType) {
  struct Case {
    std::uint16_t id;
    // The values expose a wrong width or sign: -5 read as an unsigned word would be 65531, 0x8001
    // read as a short would be -32767, and 0x10002 cut to 16 bits would be 2.
    std::int64_t value;
  } cases[] = {
      {tarndraw::fid::kPaperSize, 11},       // 16-bit signed
      {tarndraw::fid::kPaperWidth, -5},
      {tarndraw::fid::kOutputPaper, 0x8001},  // 16-bit unsigned
      {tarndraw::fid::kEdgeToEdge, 1},        // byte
      {tarndraw::fid::kDevmodeFields, 0x10002},
  };
  for (const Case& c : cases) {
    ddtest::SetSetting(pdev_, c.id, c.value);
    EXPECT_EQ(c.value, ddtest::GetSetting(pdev_, c.id)) << c.id;
  }
  // Text has its own setter, and is read back through the driver's string getter because
  // GetSetting returns numbers only.
  ddtest::SetSettingText(pdev_, tarndraw::fid::kFormName, u"Letter");
  EXPECT_EQ("Letter", geotest::Narrow(gd_GetSettingString(pdev_, tarndraw::fid::kFormName)));
}

}  // namespace
