// Shared by the paper geometry and GDIINFO tests: the paper a document asks
// for, expected geometries in 0.1 mm, and model variants of the sample.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdev_fixture.h"
#include "tarndraw/page_geometry.h"
#include "tarnplat/windows.h"

namespace geotest {

// The paper fields of a document's settings.
struct Ask {
  DWORD fields = 0;  // dmFields
  std::int16_t paperSize = 0;
  std::int16_t width = 0, length = 0;  // 0.1 mm
  const char16_t* formName = u"";
};

// A paper and its printable area, 0.1 mm.
struct Area {
  std::int32_t width, length;
  std::int32_t left, top, right, bottom;
};

// A length of 0.1 mm in the driver's unit.
std::int32_t Units(std::int32_t tenths);
std::string Narrow(const WCHAR* s);

// The geometry's name, record (0: none) and sizes; `what` names the case.
void ExpectPaper(const PageGeometry& g, const char* formName, WORD record, const Area& area, const char* what);

// The sample model's source, and edits of it: Replace changes the one place
// `from` occurs (a test failure when it is not there exactly once).
std::string SampleSource();
std::string Replace(const std::string& source, const std::string& from, const std::string& to);
// The sample without the custom papers' bounds (paper 262).
std::string WithoutCustomBounds(const std::string& source);

// An engine record with room behind it, filled with a pattern that the
// driver leaves wherever it writes nothing.
template <typename Record>
struct PatternBuffer {
  static constexpr std::uint8_t kUntouched = 0xA5;
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(sizeof(Record) + 16, kUntouched);
  Record* info() { return reinterpret_cast<Record*>(bytes.data()); }
  bool UntouchedFrom(std::size_t offset) const {
    for (std::size_t i = offset; i < bytes.size(); ++i)
      if (bytes[i] != kUntouched) return false;
    return true;
  }
};

class GeometryTest : public ddtest::PdevTest {
 protected:
  // Writes the paper fields into the PDEV's settings and computes its geometry.
  int Compute(const Ask& ask);
};

}  // namespace geotest
