/*
 * Test helpers that state expected paper geometry in tenths of a millimetre, check it against what
 * the driver computed, and cut variants out of the sample model's source text. Expected sizes pass
 * through the same micron conversion the driver library offers, so the comparisons are exact
 * integers. The source edits report a failed search as a test failure and hand back the text
 * unchanged.
 */
#include "geometry_support.h"

#include "tarndraw/geometry_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/testing/sample_driver.h"

namespace fid = tarndraw::fid;

namespace geotest {

std::int32_t Units(std::int32_t tenths) { return gd_MicronsToUnits(tenths * tarndraw::kMicronsPerTenth); }

std::string Narrow(const WCHAR* s) {
  std::string out;
  // A null pointer gives an empty string, and a UTF-16 unit from 0x80 up becomes one '?', so a
  // surrogate pair gives two.
  for (; s != nullptr && *s != 0; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}

void ExpectPaper(const PageGeometry& g, const char* formName, WORD record, const Area& area, const char* what) {
  EXPECT_EQ(formName, Narrow(g.formName)) << what;
  EXPECT_EQ(record, g.paperRecord != nullptr ? g.paperRecord->id : 0) << what;
  EXPECT_EQ(Units(area.width), g.paperWidth) << what;
  EXPECT_EQ(Units(area.length), g.paperLength) << what;
  EXPECT_EQ(Units(area.left), g.areaLeft) << what;
  EXPECT_EQ(Units(area.top), g.areaTop) << what;
  EXPECT_EQ(Units(area.right), g.areaRight) << what;
  EXPECT_EQ(Units(area.bottom), g.areaBottom) << what;
}

std::string SampleSource() { return tarn::testing::SampleModelSource(); }

std::string Replace(const std::string& source, const std::string& from, const std::string& to) {
  const std::size_t at = source.find(from);
  // Searching again from at + 1 also catches overlapping matches: "aa" in "aaa" is found at 0 and
  // 1 and refused.
  if (at == std::string::npos || source.find(from, at + 1) != std::string::npos) {
    ADD_FAILURE() << "not exactly once in the model source: " << from;
    return source;
  }
  return source.substr(0, at) + to + source.substr(at + from.size());
}

std::string WithoutCustomBounds(const std::string& source) {
  std::string out = source;
  const std::size_t start = out.find("record paper @p_custom");
  const std::size_t end = start == std::string::npos ? start : out.find("\nend\n", start);
  if (end == std::string::npos) {
    ADD_FAILURE() << "no paper 262 in the model source";
    return source;
  }
  // The 5 is the length of "\nend\n", so the closing line goes too and the next record starts
  // cleanly.
  out.erase(start, end + 5 - start);
  // The custom slots' options link to no paper then.
  const std::string link = "  link       @p_custom\n";
  // After an erase the following text sits at `at`, so the search resumes there and adjacent links
  // are found.
  for (std::size_t at = out.find(link); at != std::string::npos; at = out.find(link, at)) out.erase(at, link.size());
  return out;
}

int GeometryTest::Compute(const Ask& ask) {
  // All five settings are written on each call, so nothing of an earlier Ask on the same PDEV
  // remains.
  ddtest::SetSetting(pdev_, tarndraw::fid::kDevmodeFields, ask.fields);
  ddtest::SetSetting(pdev_, tarndraw::fid::kPaperSize, ask.paperSize);
  ddtest::SetSetting(pdev_, tarndraw::fid::kPaperWidth, ask.width);
  ddtest::SetSetting(pdev_, tarndraw::fid::kPaperLength, ask.length);
  ddtest::SetSettingText(pdev_, tarndraw::fid::kFormName, ask.formName);
  return gd_ComputePaperGeometry(pdev_);
}

}  // namespace geotest
