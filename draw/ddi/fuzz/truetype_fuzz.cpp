// libFuzzer target: the input is a font file as a document brings it (a
// TrueType font or a collection), in a heap block of exactly its length. The
// reader either refuses it or describes tables, glyph programs, metrics and
// components that all lie inside the input; every accepted glyph is walked.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "tarnrender/truetype.h"

namespace {

using namespace tarnrender;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Inside(const std::uint8_t* block, std::size_t size, const std::uint8_t* p, std::uint64_t length) {
  return p >= block && static_cast<std::uint64_t>(p - block) + length <= size;
}

void Walk(const std::uint8_t* block, std::size_t size, const char16_t* face) {
  TrueTypeFontTables t{};
  if (tt_ReadFontTables(block, static_cast<std::uint32_t>(size), face, &t) != 0) return;
  for (const TrueTypeTable* e = t.tables; e->tag != kTagListEnd; ++e) {
    Check(Inside(block, size, block + e->offset, e->length));
    tt_TableChecksum(t, *e);
  }
  std::vector<std::uint16_t> components;
  for (std::uint32_t g = 0; g < t.glyphCount; ++g) {
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    Check(tt_GlyphData(t, g, &data, &length) == 0);
    Check(Inside(block, size, data, length));
    if (tt_GlyphComponents(t, g, &components) == 0)
      for (std::uint16_t c : components) Check(c < t.glyphCount && c != g);
    std::int16_t lsb = 0;
    std::uint16_t advance = 0;
    tt_HorizontalMetrics(t, g, &lsb, &advance);
  }
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  Check(tt_GlyphData(t, t.glyphCount, &data, &length) != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(block.get(), data, size);
  // A plain font, and the members of the committed collections by name.
  Walk(block.get(), size, nullptr);
  Walk(block.get(), size, u"Tarn One Regular");
  Walk(block.get(), size, u"Tarn Two Regular");
  return 0;
}
