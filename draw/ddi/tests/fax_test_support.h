// Test support of the fax tests: a fax variant of the sample model (model
// kind 2, the cover fonts in section 27 with code maps in their font
// records, the cover template named in section 28), a variant whose copies
// stop at 99, and recipient lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tarndm/dma_c.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnpjl/pjl.h"

namespace faxtest {

// The direct widths of the cover test fonts: a per-code width for 0x20-0x7E,
// a range of double-byte codes at 1000 and one pair.
inline std::string CodeMapHex(bool proportional) {
  std::vector<std::uint8_t> b(110 + 95 * 2, 0);
  const auto put16 = [&b](std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  b[29] = 0x20;
  b[30] = 0x7E;
  put16(57, 110);
  put16(77, 80);
  put16(80 + 6, 96);   // range table
  put16(80 + 14, 104); // pair table
  put16(96, 1);
  put16(98, 0x8140);
  put16(100, 0x9FFC);
  put16(102, 1000);
  put16(104, 1);
  put16(106, 0xA1);
  put16(108, 333);
  for (unsigned c = 0x20; c <= 0x7E; ++c) put16(110 + (c - 0x20) * 2, proportional ? 400 + (c - 0x20) * 4 : 600);
  static const char* kHex = "0123456789ABCDEF";
  std::string hex;
  for (std::uint8_t v : b) {
    hex += kHex[v >> 4];
    hex += kHex[v & 15];
  }
  return hex;
}

inline std::string FaxModelSource(const std::string& templateName) {
  std::string s = tarn::testing::SampleModelSource();
  const auto replace = [&s](const std::string& from, const std::string& to) {
    const std::size_t at = s.find(from);
    ASSERT_NE(std::string::npos, at) << from;
    s.replace(at, from.size(), to);
  };
  replace("section 23 0", "section 23 1");
  replace("section 27 120 240 480", "section 27 1 2");
  replace("section 28 \"Venspar TQ820 d PCL XL\" \"Venspar TQ820 d PCL XL (duplex)\"",
          "section 28 \"" + templateName + "\"");
  // The fax model's fonts carry code maps of their own (cover text is
  // measured with them), written as raw data blocks in place of the
  // sample's readable device-font lines.
  for (std::size_t at = s.find("\n  device "); at != std::string::npos; at = s.find("\n  device ", at))
    s.erase(at + 1, s.find('\n', at + 1) - at);
  replace("skip   0102\n", "skip   0102\n  data   " + CodeMapHex(true) + "\n");
  replace("alias  \"VS Mono\"\n", "alias  \"VS Mono\"\n  data   " + CodeMapHex(false) + "\n");
  return s;
}

// The fax model with copies up to 99.
inline std::string FaxModelSourceCopies99(const std::string& templateName) {
  std::string s = FaxModelSource(templateName);
  const std::string from = "section 4  9999";
  const std::size_t at = s.find(from);
  EXPECT_NE(std::string::npos, at);
  if (at != std::string::npos) s.replace(at, from.size(), "section 4  99");
  return s;
}

// A recipient list of `count` destinations ("1", "2", ... to "Bo"), subject
// "Quarterly", comment "See attached".
inline std::vector<std::uint8_t> Block(std::uint16_t count) {
  std::vector<std::uint8_t> block(kFaxHeaderSize + kFaxEntrySize * count, 0);
  FaxAddressHeader header{};
  std::memcpy(header.signature, u"DFAX001", 16);
  header.count = count;
  std::memcpy(header.title, u"Quarterly", 20);
  std::memcpy(header.text, u"See attached", 26);
  std::memcpy(block.data(), &header, sizeof header);
  for (std::uint16_t i = 0; i < count; ++i) {
    FaxAddressEntry e{};
    e.setting0702 = 2;
    e.text0703[0] = static_cast<WCHAR>(u'1' + i);
    std::memcpy(e.text0705, u"Bo", 6);
    std::memcpy(block.data() + sizeof header + i * sizeof e, &e, sizeof e);
  }
  return block;
}

}  // namespace faxtest
