// Test support for blits on a page of a real job of the sample printer:
// bitmaps of every depth written row by row (top-down or bottom-up),
// colour translations, solid brushes, the DDI blit entries, and what the
// page received after a marker, decoded (operators, and image rows with the
// palette in force).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "job_fixture.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "image_block_faults.h"
#include "tarnplat/winddi_objects.h"
#include "tarnpxl/image.h"
#include "tarnrender/image_blt.h"

extern "C" {
BOOL WINAPI DrvCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
BOOL WINAPI DrvBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*,
                      ROP4);
BOOL WINAPI DrvStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                          POINTL*, ULONG);
BOOL WINAPI DrvStretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*,
                             RECTL*, POINTL*, ULONG, BRUSHOBJ*, DWORD);
}
BOOL WINAPI DrvTransparentBlt(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG);

namespace blttest {

using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

inline constexpr char kMarker[] = "blit";

// "Name Attribute=v,v ..." with embedded data as its byte count.
inline std::string Describe(const tarnpxl::Operator& op) {
  std::ostringstream out;
  out << op.name;
  for (const tarnpxl::Attribute& a : op.attributes) {
    out << ' ' << a.name << '=';
    if (a.value.items.size() > 8) {
      out << '[' << a.value.items.size() << ']';
      continue;
    }
    for (std::size_t i = 0; i < a.value.items.size(); ++i) out << (i ? "," : "") << a.value.Int(i);
  }
  if (op.hasData) out << " data=" << op.data.size();
  return out.str();
}

// One decoded image with the palette of the SetColorSpace before it, as
// three-byte (RGB) or one-byte (gray) pixels.
struct Picture {
  tarnpxl::DecodedImage image;
  Bytes palette;
  std::uint32_t paletteComponents = 0;
  // Pixel (x, y) as R, G, B (gray repeated).
  std::uint32_t Rgb(std::uint32_t x, std::uint32_t y) const {
    const Bytes& row = image.rows.at(y);
    std::uint32_t components = image.colorSpace == xlenum::kGray ? 1 : 3;
    Bytes c;
    if (image.colorMapping == xlenum::kIndexedPixel) {
      const std::uint32_t bits = image.bitsPerPixel;
      const std::uint32_t bit = x * bits;
      const std::uint32_t index = (row.at(bit / 8) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      components = paletteComponents;
      c.assign(palette.begin() + index * components, palette.begin() + (index + 1) * components);
    } else {
      c.assign(row.begin() + x * components, row.begin() + (x + 1) * components);
    }
    if (components == 1) return c[0] * 0x10101u;
    return (static_cast<std::uint32_t>(c[0]) << 16) | (c[1] << 8) | c[2];
  }
};

class BlitTest : public ddtest::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    surface_.iType = STYPE_DEVICE;
    tarn_ScriptEngineBlits(TRUE);
  }
  void TearDown() override {
    for (XLATEOBJ* x : xlates_) tarn_DeleteXlate(x);
    for (HBITMAP b : bitmaps_) EngDeleteSurface(reinterpret_cast<HSURF>(b));
    for (BRUSHOBJ* b : brushes_) tarn_DeleteBrush(b);
    for (CLIPOBJ* c : clips_) tarn_DeleteClip(c);
    JobTest::TearDown();
  }
  // StartDoc, a begun page and the marker.
  bool Begin() {
    if (!StartDoc()) return false;
    if (!job_StartPage(&surface_) || job_EnsurePageStarted(pdev_) != 0) return false;
    return Mark();
  }
  bool Mark() { return xl_Comment(pdev_, kMarker) == 0; }
  // Ends the job: the operators after the last marker, up to the page's end.
  std::vector<tarnpxl::Operator> Finish() {
    EXPECT_TRUE(job_SendPage(&surface_));
    EXPECT_TRUE(EndDoc());
    return AfterMarker(Decode(Spooled()), kMarker);
  }
  static Lines Describe(const std::vector<tarnpxl::Operator>& ops) {
    Lines lines;
    for (const tarnpxl::Operator& op : ops) lines.push_back(blttest::Describe(op));
    return lines;
  }
  Lines Written() { return Describe(Finish()); }
  // The images of the operators, each with its palette.
  static std::vector<Picture> Pictures(const std::vector<tarnpxl::Operator>& ops) {
    tarnpxl::ImageDecode d = tarnpxl::DecodeImages(ops);
    for (const tarnpxl::Problem& p : d.problems) ADD_FAILURE() << p.reason << " at " << p.offset;
    std::vector<Picture> pictures;
    Bytes palette;
    std::uint32_t components = 0;
    std::size_t next = 0;
    for (const tarnpxl::Operator& op : ops) {
      if (op.name == "SetColorSpace") {
        const tarnpxl::Attribute* data = op.Find("PaletteData");
        const tarnpxl::Attribute* space = op.Find("ColorSpace");
        palette.clear();
        if (data != nullptr)
          for (std::size_t i = 0; i < data->value.items.size(); ++i)
            palette.push_back(static_cast<std::uint8_t>(data->value.Int(i)));
        components = space != nullptr && space->value.Int() == xlenum::kGray ? 1 : 3;
      }
      if (op.name == "BeginImage" && next < d.images.size())
        pictures.push_back(Picture{d.images[next++], palette, components});
    }
    return pictures;
  }

  // A bitmap of `format` whose rows (top first, `rowBytes` each) are
  // written through pvScan0 and lDelta; bottom-up unless `topDown`.
  SURFOBJ* Bitmap(ULONG format, LONG width, LONG height, const Bytes& rows, bool topDown = true) {
    HBITMAP bitmap = EngCreateBitmap(SIZEL{width, height}, 0, format, topDown ? BMF_TOPDOWN : 0, nullptr);
    if (bitmap == nullptr) return nullptr;
    bitmaps_.push_back(bitmap);
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
    const std::size_t rowBytes = rows.size() / static_cast<std::size_t>(height);
    for (LONG y = 0; y < height; ++y)
      std::memcpy(static_cast<BYTE*>(so->pvScan0) + static_cast<std::ptrdiff_t>(y) * so->lDelta,
                  rows.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    return so;
  }
  XLATEOBJ* Table(std::vector<ULONG> colours) {
    return Keep(tarn_CreateXlate(PAL_INDEXED, static_cast<ULONG>(colours.size()), colours.data(), 0, 0, 0, PAL_BGR));
  }
  XLATEOBJ* Fields(FLONG red, FLONG green, FLONG blue) {
    return Keep(tarn_CreateXlate(PAL_BITFIELDS, 0, nullptr, red, green, blue, PAL_BGR));
  }
  XLATEOBJ* Kind(ULONG mode) { return Keep(tarn_CreateXlate(mode, 0, nullptr, 0, 0, 0, PAL_BGR)); }
  XLATEOBJ* Keep(XLATEOBJ* x) {
    EXPECT_NE(x, nullptr);
    if (x != nullptr) xlates_.push_back(x);
    return x;
  }
  BRUSHOBJ* Solid(ULONG colour) {
    BRUSHOBJ* b = tarn_CreateBrush(colour, 0, nullptr);
    brushes_.push_back(b);
    return b;
  }
  CLIPOBJ* RectClip(const RECTL& r) {
    CLIPOBJ* c = tarn_CreateClip(DC_RECT, 1, &r, &r);
    clips_.push_back(c);
    return c;
  }
  // DrvBitBlt of `source` (no mask, no clip) at `target` from `origin`.
  BOOL Blt(SURFOBJ* source, XLATEOBJ* xlate, RECTL target, POINTL origin, ROP4 rop4, BRUSHOBJ* brush = nullptr) {
    return DrvBitBlt(&surface_, source, nullptr, nullptr, xlate, &target, &origin, nullptr, brush, nullptr, rop4);
  }
  static bool Has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // The blit succeeds, then fails with each of its image writer calls
  // failing in turn (the page is left with unfinished images).
  void ExpectEachWriterCallFails(const std::function<BOOL()>& blit) {
    imgtest::FailWriterCall(0);
    ASSERT_TRUE(blit());
    const int calls = imgtest::WriterCalls();
    ASSERT_GT(calls, 3);
    for (int n = 1; n <= calls; ++n) {
      ASSERT_EQ(0, xl_InvalidateStateCache(pdev_));
      imgtest::FailWriterCall(n);
      EXPECT_FALSE(blit()) << "writer call " << n << " of " << calls;
    }
    imgtest::FailWriterCall(0);
  }
  static std::vector<TarnEngineBlit> EngineCalls() {
    std::vector<TarnEngineBlit> calls(64);
    calls.resize(tarn_GetEngineBlits(calls.data(), 64));
    return calls;
  }

  std::vector<HBITMAP> bitmaps_;
  std::vector<XLATEOBJ*> xlates_;
  std::vector<BRUSHOBJ*> brushes_;
  std::vector<CLIPOBJ*> clips_;
};

}  // namespace blttest
