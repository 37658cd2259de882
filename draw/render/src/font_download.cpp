// The fonts downloaded to the printer during a page: TrueType fonts as their
// own outline tables and glyph programs, other fonts as the glyph bitmaps the
// engine renders. Glyphs go on first use, numbered in download order; those
// numbers are the character codes of the text. The list starts empty at
// every page and is emptied when the page is sent or the job ends.
//
// The list only ever names what the printer holds: a font whose header could
// not be written leaves the list again, and a run whose glyphs could not all
// be written forgets the slots it took, so a later run sends them again
// instead of printing characters the printer never received.
#include <cstring>
#include <new>
#include <vector>

#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_writer.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnplat/byte_order.h"
#include "tarnrender/render.h"
#include "tarnrender/text.h"

using tarnrender::DownloadedFont;
using tarnrender::TrueTypeFontTables;

namespace {

// Font header (format 0), big-endian.
constexpr std::uint8_t kHeaderFormat = 0;
constexpr std::uint8_t kOrientationPortrait = 0;
constexpr std::uint8_t kTechnologyTrueType = 1;
constexpr std::uint8_t kTechnologyBitmap = 254;
constexpr std::uint8_t kVariety = 0;
constexpr std::uint16_t kSegmentNull = 0xFFFF;
constexpr std::uint16_t kSegmentGt = 0x4754;  // "GT"
constexpr std::uint16_t kSegmentBr = 0x4252;  // "BR"
constexpr std::uint32_t kBrSegmentSize = 4;
// Longest piece of header one ReadFontHeader carries.
constexpr std::size_t kHeaderPiece = 0xFFFF;
constexpr std::uint32_t kSfntOffsetTableSize = 12;
constexpr std::uint32_t kSfntRecordSize = 16;

// The GT segment's tables: with glyph metrics in the characters hhea and
// hmtx stay home.
constexpr std::uint32_t kGtTablesFull[] = {tarnrender::kTagCvt,  tarnrender::kTagFpgm, tarnrender::kTagGdir,
                                           tarnrender::kTagHead, tarnrender::kTagHhea, tarnrender::kTagHmtx,
                                           tarnrender::kTagMaxp, tarnrender::kTagPrep};
constexpr std::uint32_t kGtTablesMetricsInChars[] = {tarnrender::kTagCvt,  tarnrender::kTagFpgm,
                                                     tarnrender::kTagGdir, tarnrender::kTagHead,
                                                     tarnrender::kTagMaxp, tarnrender::kTagPrep};

// Character data.
constexpr std::uint8_t kCharFormatBitmap = 0;
constexpr std::uint8_t kCharFormatTrueType = 1;
constexpr std::uint8_t kCharClass0 = 0;
constexpr std::uint8_t kCharClass1 = 1;
// Bytes before the glyph data (format, class, size, glyph id; class 1 also
// bearing and advance) and before a bitmap's rows.
constexpr std::uint32_t kClass0Head = 6;
constexpr std::uint32_t kClass1Head = 10;
constexpr std::uint32_t kBitmapHead = 10;
// The size field counts every byte but format and class.
constexpr std::uint32_t kCharSizeExcluded = 2;

using Bytes = std::vector<std::uint8_t>;

using tarnplat::AppendBe16;
using tarnplat::AppendBe32;

DownloadedFont* Head(const DriverPdev* pdev) { return static_cast<DownloadedFont*>(pdev->downloadBudget.fonts); }

std::uint32_t NameLength(const DownloadedFont* font) { return static_cast<std::uint32_t>(std::strlen(font->name)); }
const std::uint8_t* NameBytes(const DownloadedFont* font) {
  return reinterpret_cast<const std::uint8_t*>(font->name);
}

std::uint16_t* Slots(DownloadedFont* font) { return font->separate ? font->table : font->inlineSlots; }

void FreeFont(DownloadedFont* font) {
  if (font->separate && font->table != nullptr) GlobalFree(font->table);
  GlobalFree(font);
}

// Takes the font out of the list (it must be in it).
void Unlink(DriverPdev* pdev, DownloadedFont* font) {
  DownloadedFont** link = reinterpret_cast<DownloadedFont**>(&pdev->downloadBudget.fonts);
  while (*link != nullptr && *link != font) link = &(*link)->next;
  if (*link == font) {
    *link = font->next;
    if (pdev->downloadBudget.fontCount != 0) --pdev->downloadBudget.fontCount;
  }
  font->next = nullptr;
}

void PushFront(DriverPdev* pdev, DownloadedFont* font) {
  font->next = Head(pdev);
  pdev->downloadBudget.fonts = font;
  ++pdev->downloadBudget.fontCount;
}

// RemoveFont for a font of the list, out of the list and freed; 0 or -1
// (the record is gone either way: the printer's copy is what failed).
int RemoveFont(DriverPdev* pdev, DownloadedFont* font) {
  Unlink(pdev, font);
  const int rc = xl_RemoveFont(pdev, NameLength(font), NameBytes(font));
  FreeFont(font);
  return rc;
}

// Frees every record without telling the printer.
void ForgetAll(DriverPdev* pdev) {
  DownloadedFont* font = Head(pdev);
  while (font != nullptr) {
    DownloadedFont* next = font->next;
    FreeFont(font);
    font = next;
  }
  pdev->downloadBudget.fonts = nullptr;
  pdev->downloadBudget.fontCount = 0;
}

bool GlyphMetricsInChars(DriverPdev* pdev) {
  return utl_HasModelFeature(pdev->modelFile, tarnrender::kFeatureGlyphMetricsInChars);
}

// The GT segment's data: offset table, n records, the tables padded to 4.
bool BuildGtSegment(DriverPdev* pdev, const TrueTypeFontTables& tables, Bytes* out) {
  const bool metricsInChars = GlyphMetricsInChars(pdev);
  const std::uint32_t* tags = metricsInChars ? kGtTablesMetricsInChars : kGtTablesFull;
  const std::uint32_t n = metricsInChars ? std::size(kGtTablesMetricsInChars) : std::size(kGtTablesFull);
  std::uint32_t power = 1, selector = 0;
  while (power * 2 <= n) {
    power *= 2;
    ++selector;
  }
  const std::uint32_t searchRange = kSfntRecordSize * power;
  Bytes& b = *out;
  AppendBe32(b, tables.sfntVersion);
  AppendBe16(b, n);
  AppendBe16(b, searchRange);
  AppendBe16(b, selector);
  AppendBe16(b, kSfntRecordSize * n - searchRange);
  std::uint64_t offset = kSfntOffsetTableSize + std::uint64_t{kSfntRecordSize} * n;
  std::vector<const tarnrender::TrueTypeTable*> present;
  std::uint32_t records = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (tags[i] == tarnrender::kTagGdir) {
      AppendBe32(b, tags[i]);
      AppendBe32(b, 0);
      AppendBe32(b, 0);
      AppendBe32(b, 0);
      ++records;
      continue;
    }
    const tarnrender::TrueTypeTable* t = tarnrender::tt_FindTable(tables, tags[i]);
    if (t == nullptr) continue;
    AppendBe32(b, t->tag);
    AppendBe32(b, tarnrender::tt_TableChecksum(tables, *t));
    AppendBe32(b, static_cast<std::uint32_t>(offset));
    AppendBe32(b, t->length);
    offset += (std::uint64_t{t->length} + 3) & ~std::uint64_t{3};
    if (offset > 0xFFFFFFFFull - 32) return false;  // a segment size tells 32 bits
    present.push_back(t);
    ++records;
  }
  for (; records < n; ++records)
    for (int k = 0; k < 4; ++k) AppendBe32(b, 0);
  for (const tarnrender::TrueTypeTable* t : present) {
    b.insert(b.end(), tables.file + t->offset, tables.file + t->offset + t->length);
    while (b.size() % 4 != 0) b.push_back(0);
  }
  return true;
}

int WriteHeader(DriverPdev* pdev, const DownloadedFont* font, const TrueTypeFontTables* tables) {
  Bytes h;
  h.push_back(kHeaderFormat);
  h.push_back(kOrientationPortrait);
  const bool trueType = font->kind == tarnrender::kFontKindTrueType;
  AppendBe16(h, trueType ? tarnrender::kSymbolSetTrueType : tarnrender::kSymbolSetBitmap);
  h.push_back(trueType ? kTechnologyTrueType : kTechnologyBitmap);
  h.push_back(kVariety);
  AppendBe16(h, font->capacity);
  if (trueType) {
    Bytes gt;
    if (tables == nullptr || !BuildGtSegment(pdev, *tables, &gt)) return -1;
    AppendBe16(h, kSegmentGt);
    AppendBe32(h, static_cast<std::uint32_t>(gt.size()));
    h.insert(h.end(), gt.begin(), gt.end());
  } else {
    AppendBe16(h, kSegmentBr);
    AppendBe32(h, kBrSegmentSize);
    AppendBe16(h, static_cast<std::uint16_t>(gd_GetSettingShort(pdev, tarndraw::fid::kResolution)));
    AppendBe16(h, static_cast<std::uint16_t>(gd_GetSettingShort(pdev, tarndraw::fid::kResolutionY)));
  }
  AppendBe16(h, kSegmentNull);
  AppendBe32(h, 0);
  if (xl_BeginFontHeader(pdev, NameLength(font), NameBytes(font)) != 0) return -1;
  for (std::size_t at = 0; at < h.size(); at += kHeaderPiece) {
    const std::size_t piece = std::min(kHeaderPiece, h.size() - at);
    if (xl_ReadFontHeader(pdev, static_cast<std::uint16_t>(piece), h.data() + at) != 0) return -1;
  }
  return xl_EndFontHeader(pdev);
}

// The character data of one TrueType glyph.
int TrueTypeChar(const TrueTypeFontTables& tables, std::uint16_t glyph, bool metrics, Bytes* out) {
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  if (tarnrender::tt_GlyphData(tables, glyph, &data, &length) != 0) return -1;
  const std::uint32_t head = metrics ? kClass1Head : kClass0Head;
  if (length > 0xFFFFu + kCharSizeExcluded - head) return -1;  // the size field would overflow
  Bytes& c = *out;
  c.clear();
  c.push_back(kCharFormatTrueType);
  c.push_back(metrics ? kCharClass1 : kCharClass0);
  AppendBe16(c, head + length - kCharSizeExcluded);
  if (metrics) {
    std::int16_t bearing = 0;
    std::uint16_t advance = 0;
    if (tarnrender::tt_HorizontalMetrics(tables, glyph, &bearing, &advance) != 0) return -1;
    AppendBe16(c, static_cast<std::uint16_t>(bearing));
    AppendBe16(c, advance);
  }
  AppendBe16(c, glyph);
  c.insert(c.end(), data, data + length);
  return 0;
}

// A glyph and, for a composite, every component under code 0xFFFF.
int DownloadTrueTypeGlyph(DriverPdev* pdev, const TrueTypeFontTables& tables, std::uint16_t glyph,
                          std::uint16_t code) {
  const bool metrics = GlyphMetricsInChars(pdev);
  Bytes c;
  std::vector<std::uint16_t> components;
  if (tarnrender::tt_GlyphComponents(tables, glyph, &components) != 0) return -1;
  if (TrueTypeChar(tables, glyph, metrics, &c) != 0) return -1;
  if (xl_ReadChar(pdev, code, static_cast<std::uint32_t>(c.size()), c.data()) != 0) return -1;
  for (std::uint16_t component : components) {
    if (TrueTypeChar(tables, component, metrics, &c) != 0) return -1;
    if (xl_ReadChar(pdev, tarnrender::kComponentCharCode, static_cast<std::uint32_t>(c.size()), c.data()) != 0)
      return -1;
  }
  return 0;
}

bool FitsInt16(LONG v) { return v >= -32768 && v <= 32767; }

int DownloadBitmapGlyph(DriverPdev* pdev, FONTOBJ* font, const GLYPHPOS& position, std::uint16_t code) {
  const GLYPHBITS* bits = position.pgdf != nullptr ? position.pgdf->pgb : nullptr;
  if (bits == nullptr) {
    HGLYPH handle = position.hg;
    void* answer = nullptr;
    if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &handle, &answer) != 1 || answer == nullptr) return -1;
    bits = static_cast<const GLYPHDATA*>(answer)->gdf.pgb;
    if (bits == nullptr) return -1;
  }
  const LONG width = bits->sizlBitmap.cx;
  const LONG height = bits->sizlBitmap.cy;
  if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF) return -1;
  if (!FitsInt16(bits->ptlOrigin.x) || !FitsInt16(-bits->ptlOrigin.y)) return -1;
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) + 7) / 8;
  const std::uint64_t imageBytes = rowBytes * static_cast<std::uint64_t>(height);
  if (imageBytes > 0xFFFFFFFFull - kBitmapHead) return -1;
  Bytes c;
  c.push_back(kCharFormatBitmap);
  c.push_back(kCharClass0);
  AppendBe16(c, static_cast<std::uint16_t>(bits->ptlOrigin.x));
  AppendBe16(c, static_cast<std::uint16_t>(-bits->ptlOrigin.y));
  AppendBe16(c, static_cast<std::uint32_t>(width));
  AppendBe16(c, static_cast<std::uint32_t>(height));
  c.insert(c.end(), bits->aj, bits->aj + imageBytes);
  return xl_ReadChar(pdev, code, static_cast<std::uint32_t>(c.size()), c.data());
}

int DownloadGlyphsOf(DriverPdev* pdev, DownloadedFont* df, FONTOBJ* font, ULONG count, const GLYPHPOS* glyphs,
                     const TrueTypeFontTables* tables, std::uint16_t* ids) {
  bool begun = false;
  for (ULONG i = 0; i < count; ++i) {
    std::uint16_t* slots = Slots(df);
    std::uint32_t slot = 0;
    while (slot < df->count && slots[slot] != ids[i]) ++slot;
    if (slot == df->count) {
      // The header told the printer the capacity; no font takes more.
      if (df->count >= df->capacity) return -1;
      slots[df->count++] = ids[i];
      if (!begun) {
        if (xl_BeginChar(pdev, NameLength(df), NameBytes(df)) != 0) return -1;
        begun = true;
      }
      const auto code = static_cast<std::uint16_t>(slot);
      const int rc = df->kind == tarnrender::kFontKindTrueType
                         ? (tables == nullptr ? -1 : DownloadTrueTypeGlyph(pdev, *tables, ids[i], code))
                         : DownloadBitmapGlyph(pdev, font, glyphs[i], code);
      if (rc != 0) return -1;
    }
    ids[i] = static_cast<std::uint16_t>(slot);
  }
  if (begun && xl_EndChar(pdev) != 0) return -1;
  return 0;
}

}  // namespace

const WCHAR* txt_FaceName(FONTOBJ* font) {
  const IFIMETRICS* ifi = font != nullptr ? FONTOBJ_pifi(font) : nullptr;
  if (ifi == nullptr || ifi->dpwszFaceName <= 0 ||
      static_cast<std::size_t>(ifi->dpwszFaceName) + sizeof(WCHAR) > ifi->cjThis)
    return nullptr;
  return reinterpret_cast<const WCHAR*>(reinterpret_cast<const std::uint8_t*>(ifi) + ifi->dpwszFaceName);
}

int txt_LoadTrueTypeTables(DriverPdev* pdev, FONTOBJ* font, const WCHAR* faceName, TrueTypeFontTables* tables) {
  if (pdev == nullptr || font == nullptr || tables == nullptr) return -1;
  ULONG size = 0;
  const void* file = FONTOBJ_pvTrueTypeFontFile(font, &size);
  if (file == nullptr) return -1;
  return tarnrender::tt_ReadFontTables(static_cast<const std::uint8_t*>(file), size, faceName, tables);
}

DownloadedFont* txt_FindDownloadedFont(DriverPdev* pdev, const char* name) {
  if (pdev == nullptr || name == nullptr) return nullptr;
  for (DownloadedFont* f = Head(pdev); f != nullptr; f = f->next)
    if (std::strcmp(f->name, name) == 0) return f;
  return nullptr;
}

int txt_DownloadFontHeader(DriverPdev* pdev, FONTOBJ*, STROBJ*, ULONG count, int kind,
                           const tarnrender::TextAttributes& attributes, const TrueTypeFontTables* tables) {
  if (pdev == nullptr) return -1;
  if (kind != tarnrender::kFontKindTrueType && kind != tarnrender::kFontKindBitmap) return -1;
  if (kind == tarnrender::kFontKindTrueType && tables == nullptr) return -1;
  // Character codes are 16-bit and 0xFFFF is the components' code: no font
  // can number more glyphs than that.
  if (count >= tarnrender::kComponentCharCode) return -1;
  const std::size_t nameLength = strnlen(attributes.fontName, sizeof attributes.fontName);
  if (nameLength == 0 || nameLength == sizeof attributes.fontName) return -1;

  DownloadedFont* font = txt_FindDownloadedFont(pdev, attributes.fontName);
  if (font != nullptr) {
    // A font whose slots this run could overflow is removed and downloaded again.
    const std::uint32_t limit = font->separate ? font->capacity : tarnrender::kInlineSlotLimit;
    if (font->count + count > limit) {
      if (RemoveFont(pdev, font) != 0) return -1;
      xl_ResetFontState(pdev);
      font = nullptr;
    }
  }
  if (font != nullptr) {
    Unlink(pdev, font);
    PushFront(pdev, font);
    return 0;
  }

  std::uint32_t capacity = tarnrender::kInlineSlots;
  if (count >= tarnrender::kInlineSlots)
    capacity = kind == tarnrender::kFontKindTrueType ? tables->glyphCount : count;
  auto* created = static_cast<DownloadedFont*>(GlobalAlloc(GPTR, sizeof(DownloadedFont)));
  if (created == nullptr) return -1;
  std::memcpy(created->name, attributes.fontName, nameLength);
  created->kind = static_cast<std::uint8_t>(kind);
  created->capacity = capacity;
  if (count >= tarnrender::kInlineSlots) {
    created->separate = true;
    created->table = static_cast<std::uint16_t*>(GlobalAlloc(GPTR, sizeof(std::uint16_t) * capacity));
    if (created->table == nullptr) {
      GlobalFree(created);
      return -1;
    }
  }
  PushFront(pdev, created);
  int rc = -1;
  try {
    rc = WriteHeader(pdev, created, tables);
  } catch (const std::bad_alloc&) {
    rc = -1;
  }
  if (rc != 0) {
    Unlink(pdev, created);
    FreeFont(created);
  }
  return rc;
}

int txt_DownloadGlyphs(DriverPdev* pdev, FONTOBJ* font, STROBJ*, ULONG count, const GLYPHPOS* glyphs, int kind,
                       const tarnrender::TextAttributes& attributes, const TrueTypeFontTables* tables,
                       std::uint16_t* ids, const WCHAR*) {
  if (pdev == nullptr || ids == nullptr || (count != 0 && glyphs == nullptr)) return -1;
  DownloadedFont* df = txt_FindDownloadedFont(pdev, attributes.fontName);
  if (df == nullptr || df->kind != kind) return -1;
  const std::uint16_t before = df->count;
  int rc = -1;
  try {
    rc = DownloadGlyphsOf(pdev, df, font, count, glyphs, tables, ids);
  } catch (const std::bad_alloc&) {
    rc = -1;
  }
  if (rc != 0) df->count = before;
  return rc;
}

int txt_RemoveAllDownloadedFonts(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  const bool any = Head(pdev) != nullptr;
  while (Head(pdev) != nullptr) {
    DownloadedFont* last = Head(pdev);
    while (last->next != nullptr) last = last->next;
    if (RemoveFont(pdev, last) != 0) {
      // The stream failed; the records must not outlive the page.
      ForgetAll(pdev);
      return -1;
    }
  }
  if (any) xl_ResetFontState(pdev);
  pdev->downloadBudget.bytesThisPage = 0;
  return 0;
}

int txt_ResetPageDownloadBudget(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  // Fonts of an earlier page were removed when it was sent; records still
  // here would only leak.
  ForgetAll(pdev);
  pdev->downloadBudget.bytesThisPage = 0;
  return 0;
}
