// The document and output paper of a PDEV.

#include <gtest/gtest.h>

#include <string>

#include "pdev_fixture.h"
#include "tarndraw/geometry_settings.h"
#include "tarndraw/page_geometry.h"
#include "tarnmodel/ddd_records.h"

namespace {

using ddtest::GetSetting;
using ddtest::SetSetting;

std::string Narrow(const WCHAR* s) {
  std::string out;
  for (; s != nullptr && *s != 0; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}

class PageGeometryTest : public ddtest::PdevTest {};

TEST_F(PageGeometryTest, DefaultsGiveTheModelsDefaultPaper) {
  const PageGeometry& doc = pdev_->documentPaper;
  EXPECT_EQ("A4", Narrow(doc.formName));
  ASSERT_NE(nullptr, doc.paperRecord);
  EXPECT_EQ(9, doc.paperRecord->id);
  EXPECT_EQ(gd_MicronsToUnits(210000), doc.paperWidth);
  EXPECT_EQ(gd_MicronsToUnits(297000), doc.paperLength);
}

}  // namespace
