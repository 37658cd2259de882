// Test support for the device fonts: match lists and font blocks put on a
// PDEV by hand, TrueType font objects with the metrics a case needs, and a
// font substitution table.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "../src/device_font_block.h"
#include "pdev_fixture.h"
#include "tarncore/core_base.h"
#include "tarnplat/windows.h"
#include "tarnrender/device_fonts.h"

namespace fonttest {

// A PDEV of the sample printer, with the driver's lock slots (the
// substitution lists are read under one).
class DeviceFontPdevTest : public ddtest::PdevTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(core_SetLayout(tarncore::kTarndrawLayout));
    ASSERT_TRUE(core_CreateLockSlots());
  }
  static void TearDownTestSuite() { core_DeleteLockSlots(); }
};

// A match entry; the PCL XL name is padded with blanks to 16 characters.
inline DeviceFontMatch Entry(const char16_t* face, const char* pclName, std::uint8_t charSet,
                             std::uint8_t pitchAndFamily = 0x21, std::uint16_t weight = 400, bool italic = false,
                             std::uint32_t fontId = 0, std::uint32_t recordNumber = 0) {
  DeviceFontMatch m{};
  std::u16string f(face);
  f.resize(std::min<std::size_t>(f.size(), 32));
  std::memcpy(m.faceName, f.data(), f.size() * sizeof(WCHAR));
  std::string p(pclName);
  p.resize(16, ' ');
  std::memcpy(m.pclName, p.data(), 16);
  m.symbolSet = tarnrender::kDefaultSymbolSet;
  m.fontId = fontId;
  m.charSet = charSet;
  m.pitchAndFamily = pitchAndFamily;
  m.weight = weight;
  m.italic = italic ? 1 : 0;
  m.recordNumber = recordNumber;
  return m;
}

// Replaces the PDEV's device fonts by these match entries and, for each
// identifier in `exposed`, a font block carrying it.
inline void InstallMatches(DriverPdev* pdev, const std::vector<DeviceFontMatch>& entries,
                           const std::vector<std::uint32_t>& exposed = {}) {
  txt_FreeDeviceFontList(pdev);
  if (!entries.empty()) {
    auto* m = static_cast<DeviceFontMatch*>(GlobalAlloc(GPTR, entries.size() * sizeof(DeviceFontMatch)));
    std::memcpy(m, entries.data(), entries.size() * sizeof(DeviceFontMatch));
    pdev->deviceFonts.matches = m;
    pdev->deviceFonts.matchCount = static_cast<std::uint32_t>(entries.size());
  }
  if (!exposed.empty()) {
    pdev->deviceFonts.fonts = static_cast<void**>(GlobalAlloc(GPTR, exposed.size() * sizeof(void*)));
    for (std::size_t i = 0; i < exposed.size(); ++i) {
      auto* b = static_cast<DeviceFontBlock*>(GlobalAlloc(GPTR, sizeof(DeviceFontBlock)));
      b->size = sizeof(DeviceFontBlock);
      b->fontId = exposed[i];
      pdev->deviceFonts.fonts[i] = b;
    }
    pdev->deviceFonts.count = static_cast<std::uint32_t>(exposed.size());
  }
}

// An IFIMETRICS with its face name inside, as a TrueType font's.
struct Metrics {
  IFIMETRICS ifi{};
  WCHAR face[64]{};
};
inline Metrics TrueTypeMetrics(const char16_t* face, std::uint8_t charSet = 0, std::uint8_t pitchAndFamily = 0x22,
                               std::uint16_t weight = 400, bool italic = false) {
  Metrics m;
  m.ifi.cjThis = sizeof(Metrics);
  m.ifi.dpwszFaceName = offsetof(Metrics, face);
  std::u16string f(face);
  f.resize(std::min<std::size_t>(f.size(), 63));
  std::memcpy(m.face, f.data(), f.size() * sizeof(WCHAR));
  m.ifi.jWinCharSet = charSet;
  m.ifi.jWinPitchAndFamily = pitchAndFamily;
  m.ifi.usWinWeight = weight;
  m.ifi.fsSelection = italic ? FM_SEL_ITALIC : 0;
  m.ifi.fwdUnitsPerEm = 2048;
  return m;
}

// A font object over the metrics (which must outlive it; null: none) of
// face `face`, scaled upright by `scale` device pixels per font unit.
class Font {
 public:
  explicit Font(Metrics* metrics, FLONG type = FO_TYPE_TRUETYPE, ULONG face = 0, float scale = 1.0f) {
    FONTOBJ fields{};
    fields.flFontType = type;
    fields.iFace = face;
    TarnFontSource source{};
    source.metrics = metrics != nullptr ? &metrics->ifi : nullptr;
    source.transform = XFORML{scale, 0.0f, 0.0f, scale, 0.0f, 0.0f};
    font_ = tarn_CreateFontObject(&fields, &source);
  }
  ~Font() { tarn_DeleteFontObject(font_); }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  FONTOBJ* get() { return font_; }

 private:
  FONTOBJ* font_ = nullptr;
};

// Puts a substitution table of these (face, device face) pairs on the PDEV.
inline void InstallSubTable(DriverPdev* pdev, const std::vector<std::pair<std::u16string, std::u16string>>& pairs) {
  std::u16string flat;
  for (const auto& [face, device] : pairs) flat.append(face).append(1, 0).append(device).append(1, 0);
  flat.append(1, 0);
  if (pdev->fontSubTable != nullptr) GlobalFree(pdev->fontSubTable);
  pdev->fontSubTable = static_cast<WCHAR*>(GlobalAlloc(GPTR, flat.size() * sizeof(WCHAR)));
  std::memcpy(pdev->fontSubTable, flat.data(), flat.size() * sizeof(WCHAR));
}

}  // namespace fonttest
