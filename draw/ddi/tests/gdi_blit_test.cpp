// Hatches, pattern brushes and blits an application draws on a printer's
// page through the GDI front into libtarndraw.so, checked in the decoded
// job: a hatch under SetBkMode(TRANSPARENT) leaves its gaps unpainted, a
// monochrome pattern brush takes the device context's colours, StretchBlt
// mirrors for a negative extent, SetDIBitsToDevice prints, and what the
// driver hands back to the engine fails rather than vanishing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host_fixture.h"
#include "jpeg_encode.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/tarnspool.h"
#include "tarnpxl/pxldump.h"
#include "tarnrender/image.h"

namespace {

using dditest::DriverHost;

// What is in force when a fill or an image is painted.
struct Paint {
  std::string op;       // "Rectangle", "PaintPath" or "BeginImage"
  std::int64_t rop = -1;
  std::int64_t paintTx = 0;
  std::string palette;  // the latest PaletteData, as "r,g,b,..."
  std::vector<std::uint8_t> image;  // BeginImage: its rows as sent
  std::int64_t compression = -1;    // BeginImage: its first ReadImage's CompressMode
  std::int64_t width = 0, height = 0;
};

std::string Items(const tarnpxl::Value& v) {
  std::string s;
  for (std::size_t i = 0; i < v.items.size(); ++i) s += (i ? "," : "") + std::to_string(v.Int(i));
  return s;
}

std::vector<Paint> Paints(const tarnpxl::Job& job) {
  std::vector<Paint> out;
  Paint state;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "SetROP") state.rop = op.Find("ROP3")->value.Int();
    if (op.name == "SetPaintTxMode") state.paintTx = op.Find("TxMode")->value.Int();
    if (op.name == "SetColorSpace" && op.Find("PaletteData") != nullptr) state.palette = Items(op.Find("PaletteData")->value);
    if (op.name == "Rectangle" || op.name == "PaintPath" || op.name == "BeginImage") {
      Paint p = state;
      p.op = op.name;
      if (op.name == "BeginImage") {
        p.width = op.Find("SourceWidth")->value.Int();
        p.height = op.Find("SourceHeight")->value.Int();
      }
      out.push_back(p);
    }
    if (op.name == "ReadImage" && !out.empty()) {
      if (out.back().compression < 0) out.back().compression = op.Find("CompressMode")->value.Int();
      out.back().image.insert(out.back().image.end(), op.data.begin(), op.data.end());
    }
  }
  return out;
}

class GdiBlit : public DriverHost {
 protected:
  // A colour page, without image compression unless asked (so rows arrive
  // as drawn).
  HDC Start(int* job, int compression = 0) {
    HDC dc = CreateDc(Devmode({dditest::Set(tarndraw::fid::kColourMode, 2),
                               dditest::Set(tarndraw::fid::kImageCompression, compression)}));
    EXPECT_NE(dc, nullptr) << "error " << lastError_;
    if (dc == nullptr) return nullptr;
    DOCINFOW doc{sizeof(DOCINFOW), u"Blits", nullptr, nullptr, 0};
    *job = StartDocW(dc, &doc);
    EXPECT_GT(*job, 0);
    EXPECT_GT(StartPage(dc), 0);
    return dc;
  }
  tarnpxl::Job Finish(HDC dc, int job, const char* name) {
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    if (const char* out = std::getenv("TARN_BLIT_JOB_OUT")) {
      const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(static_cast<DWORD>(job));
      std::ofstream(std::string(out) + name + ".prn", std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return DecodeSpoolJob(job);
  }
};

// A hatch is drawn as a two-colour pattern: opaque, its line colour and the
// background colour with opaque transfer; transparent, its line colour and
// white with transparent transfer, so the printer leaves the gaps alone.
// Filled shapes and PatBlt alike; text drawn first stays readable.
TEST_F(GdiBlit, ATransparentHatchLeavesItsGapsUnpainted) {
  int job = 0;
  HDC dc = Start(&job);
  ASSERT_NE(dc, nullptr);
  SetBkColor(dc, RGB(0, 0, 255));
  SelectObject(dc, GetStockObject(NULL_PEN));
  SelectObject(dc, Keep(CreateHatchBrush(HS_DIAGCROSS, RGB(255, 0, 0))));
  HFONT font = Keep(dditest::Font(u"Venspar Sans", 120));
  SelectObject(dc, font);
  struct Case {
    int mode;
    bool patBlt;
  };
  const Case cases[] = {{OPAQUE, false}, {TRANSPARENT, false}, {OPAQUE, true}, {TRANSPARENT, true}};
  int y = 150;
  for (const Case& c : cases) {
    SetBkMode(dc, TRANSPARENT);
    ASSERT_TRUE(TextOutW(dc, 200, y, u"Hatched over", 12));
    SetBkMode(dc, c.mode);
    if (c.patBlt) {
      ASSERT_TRUE(PatBlt(dc, 150, y - 20, 1500, 200, PATCOPY));
    }
    else ASSERT_TRUE(Rectangle(dc, 150, y - 20, 1650, y + 180));
    y += 400;
  }
  const tarnpxl::Job decoded = Finish(dc, job, "hatch");
  std::vector<Paint> fills;
  for (const Paint& p : Paints(decoded))
    if (p.op != "BeginImage") fills.push_back(p);
  ASSERT_EQ(fills.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const bool transparent = cases[i].mode == TRANSPARENT;
    EXPECT_EQ(fills[i].rop, 0xF0);
    EXPECT_EQ(fills[i].paintTx, transparent ? 1 : 0);
    EXPECT_EQ(fills[i].palette, transparent ? "255,0,0,255,255,255" : "255,0,0,0,0,255");
  }
}

// A pattern brush of a monochrome bitmap paints its 0 bits in the text
// colour and its 1 bits in the background colour of the device context
// at the time it is drawn.
TEST_F(GdiBlit, AMonochromePatternBrushTakesTheTextAndBackgroundColours) {
  int job = 0;
  HDC dc = Start(&job);
  ASSERT_NE(dc, nullptr);
  const WORD rows[8] = {0x55, 0xAA, 0x55, 0xAA, 0x0F, 0xF0, 0x0F, 0xF0};
  HBITMAP bits = Keep(CreateBitmap(8, 8, 1, 1, rows));
  SelectObject(dc, Keep(CreatePatternBrush(bits)));
  const COLORREF colours[][2] = {{RGB(255, 0, 0), RGB(0, 0, 255)}, {RGB(0, 160, 0), RGB(255, 255, 0)}};
  int y = 150;
  for (const auto& c : colours) {
    SetTextColor(dc, c[0]);
    SetBkColor(dc, c[1]);
    ASSERT_TRUE(PatBlt(dc, 150, y, 600, 300, PATCOPY));
    y += 400;
  }
  const tarnpxl::Job decoded = Finish(dc, job, "mono");
  const std::vector<Paint> fills = Paints(decoded);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].palette, "255,0,0,0,0,255");
  EXPECT_EQ(fills[1].palette, "0,160,0,255,255,0");
}

// The header of a 24-bit DIB, rows top first or bottom first.
std::vector<BYTE> Header24(LONG width, LONG height, bool topDown) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = topDown ? -height : height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  return std::vector<BYTE>(reinterpret_cast<BYTE*>(&h), reinterpret_cast<BYTE*>(&h) + sizeof h);
}

// A 24-bit source whose every pixel differs.
struct Source {
  static constexpr LONG kWidth = 6, kHeight = 4;
  std::vector<BYTE> info;
  std::vector<BYTE> rows;
  explicit Source(bool topDown) : info(Header24(kWidth, kHeight, topDown)) {
    const LONG stride = (kWidth * 3 + 3) / 4 * 4;
    rows.assign(static_cast<std::size_t>(stride * kHeight), 0);
    for (LONG y = 0; y < kHeight; ++y)
      for (LONG x = 0; x < kWidth; ++x) {
        BYTE* p = rows.data() + y * stride + x * 3;
        p[0] = static_cast<BYTE>(40 * y + 20);   // blue
        p[1] = static_cast<BYTE>(40 * x + 10);   // green
        p[2] = static_cast<BYTE>(200 - 30 * x);  // red
      }
  }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// The rows of an image as sent (3 bytes a pixel, padded to 4 bytes).
std::vector<std::vector<BYTE>> Rows(const Paint& image) {
  const std::size_t stride = (static_cast<std::size_t>(image.width) * 3 + 3) / 4 * 4;
  std::vector<std::vector<BYTE>> out;
  for (std::int64_t y = 0; y < image.height; ++y) {
    const BYTE* row = image.image.data() + stride * static_cast<std::size_t>(y);
    out.emplace_back(row, row + image.width * 3);
  }
  return out;
}

std::vector<BYTE> Reversed(const std::vector<BYTE>& row) {
  std::vector<BYTE> out;
  for (std::size_t x = row.size() / 3; x-- > 0;) out.insert(out.end(), row.begin() + x * 3, row.begin() + x * 3 + 3);
  return out;
}

// StretchBlt from a memory device context with a negative destination
// width mirrors left to right, a negative source height top to bottom,
// both negative both; each succeeds and sends the same pixels reordered.
TEST_F(GdiBlit, StretchBltWithANegativeExtentMirrors) {
  int job = 0;
  HDC dc = Start(&job);
  ASSERT_NE(dc, nullptr);
  const Source source(true);
  HDC memory = CreateCompatibleDC(dc);
  ASSERT_NE(memory, nullptr);
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(dc, source.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  std::memcpy(bits, source.rows.data(), source.rows.size());
  HGDIOBJ old = SelectObject(memory, section);
  const LONG w = Source::kWidth, h = Source::kHeight;
  ASSERT_TRUE(StretchBlt(dc, 150, 150, 600, 400, memory, 0, 0, w, h, SRCCOPY));
  ASSERT_TRUE(StretchBlt(dc, 1450, 150, -600, 400, memory, 0, 0, w, h, SRCCOPY));
  ASSERT_TRUE(StretchBlt(dc, 150, 700, 600, 400, memory, 0, h, w, -h, SRCCOPY));
  ASSERT_TRUE(StretchBlt(dc, 1450, 1500, -600, -400, memory, 0, 0, w, h, SRCCOPY));
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(section);
  const tarnpxl::Job decoded = Finish(dc, job, "mirror");
  const std::vector<Paint> images = Paints(decoded);
  ASSERT_EQ(images.size(), 4u);
  for (const Paint& p : images) {
    ASSERT_EQ(p.width, w);
    ASSERT_EQ(p.height, h);
  }
  const auto plain = Rows(images[0]), acrossX = Rows(images[1]), acrossY = Rows(images[2]), both = Rows(images[3]);
  for (LONG y = 0; y < h; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(acrossX[y], Reversed(plain[y]));
    EXPECT_EQ(acrossY[y], plain[h - 1 - y]);
    EXPECT_EQ(both[y], Reversed(plain[h - 1 - y]));
  }
  EXPECT_NE(plain[0], plain[1]);
  EXPECT_NE(plain[0], Reversed(plain[0]));
}

// SetDIBitsToDevice prints the DIB unscaled: top-down and bottom-up rows,
// the whole DIB or a band of its scan lines, each the same pixels as
// StretchDIBits sends for that part.
TEST_F(GdiBlit, SetDIBitsToDevicePrintsTheRowsItIsGiven) {
  int job = 0;
  HDC dc = Start(&job);
  ASSERT_NE(dc, nullptr);
  const Source down(true), up(false);
  const LONG w = Source::kWidth, h = Source::kHeight;
  const std::size_t stride = (w * 3 + 3) / 4 * 4;
  ASSERT_EQ(h, StretchDIBits(dc, 150, 150, w, h, 0, 0, w, h, down.rows.data(), down.Info(), DIB_RGB_COLORS,
                             SRCCOPY));
  EXPECT_EQ(h, SetDIBitsToDevice(dc, 300, 150, w, h, 0, 0, 0, h, down.rows.data(), down.Info(), DIB_RGB_COLORS));
  EXPECT_EQ(h, SetDIBitsToDevice(dc, 450, 150, w, h, 0, 0, 0, h, up.rows.data(), up.Info(), DIB_RGB_COLORS));
  // A band of the bottom-up DIB: scan lines 2 and 3 from the bottom, which
  // are its top two rows.
  EXPECT_EQ(2, SetDIBitsToDevice(dc, 600, 150, w, h, 0, 0, 2, 2, up.rows.data() + 2 * stride, up.Info(),
                                 DIB_RGB_COLORS));
  const tarnpxl::Job decoded = Finish(dc, job, "setdibits");
  const std::vector<Paint> images = Paints(decoded);
  ASSERT_EQ(images.size(), 4u);
  const auto reference = Rows(images[0]);
  EXPECT_EQ(Rows(images[1]), reference);
  // The bottom-up DIB of the same memory rows shows them the other way up.
  const auto upRows = Rows(images[2]);
  ASSERT_EQ(upRows.size(), static_cast<std::size_t>(h));
  for (LONG y = 0; y < h; ++y) EXPECT_EQ(upRows[y], reference[h - 1 - y]);
  ASSERT_EQ(images[3].height, 2);
  const auto band = Rows(images[3]);
  EXPECT_EQ(band[0], upRows[0]);
  EXPECT_EQ(band[1], upRows[1]);
}

// A transparent hatch with a raster operation the printer language has no
// pattern fill for goes back to the engine, which cannot draw on the
// driver's surface: the call fails instead of reporting a fill that never
// reaches the page.
TEST_F(GdiBlit, WhatTheEngineCannotDrawFails) {
  int job = 0;
  HDC dc = Start(&job);
  ASSERT_NE(dc, nullptr);
  SelectObject(dc, Keep(CreateHatchBrush(HS_CROSS, RGB(255, 0, 0))));
  SetBkMode(dc, TRANSPARENT);
  EXPECT_FALSE(PatBlt(dc, 150, 150, 600, 300, PATINVERT));
  SetBkMode(dc, OPAQUE);
  EXPECT_TRUE(PatBlt(dc, 150, 150, 600, 300, PATINVERT));
  const tarnpxl::Job decoded = Finish(dc, job, "fallback");
  EXPECT_EQ(Paints(decoded).size(), 1u);
}

// Image compression (setting 330) by JPEG.
constexpr int kCompressionJpeg = 2;
// CompressMode of JPEG data.
constexpr std::int64_t kCompressModeJpeg = 2;

// A 24-bit DIB, rows padded to 4 bytes: smooth ramps with a little grain
// (a photo, whose JPEG pays off), or noise (whose JPEG does not).
struct PhotoDib {
  LONG width, height;
  bool topDown;
  std::size_t stride;
  std::vector<BYTE> info;
  std::vector<BYTE> rows;
  PhotoDib(LONG w, LONG h, bool down, bool noise) : width(w), height(h), topDown(down), info(Header24(w, h, down)) {
    stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
    rows.assign(stride * static_cast<std::size_t>(h), 0);
    std::uint32_t seed = 12345;
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) {
        BYTE* p = rows.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
        for (int c = 0; c < 3; ++c) {
          seed = seed * 1103515245u + 12345u;
          const unsigned grain = (seed >> 16) & (noise ? 0xFFu : 0x07u);
          p[c] = static_cast<BYTE>(noise ? grain : (x * (c + 1) + y * (3 - c) + grain) & 0xFF);
        }
      }
  }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
  // The pixels of the source rectangle as shown (top row first), blue,
  // green, red, back to back; mirrored left to right when asked.
  std::vector<BYTE> Shown(LONG x0, LONG ySrc, LONG w, LONG h, bool mirrored) const {
    // A bottom-up DIB counts ySrc from its last row.
    const LONG top = topDown ? ySrc : height - (ySrc + h);
    std::vector<BYTE> out;
    for (LONG y = top; y < top + h; ++y) {
      const LONG memoryRow = topDown ? y : height - 1 - y;
      for (LONG i = 0; i < w; ++i) {
        const LONG x = mirrored ? x0 + w - 1 - i : x0 + i;
        const BYTE* p = rows.data() + static_cast<std::size_t>(memoryRow) * stride + static_cast<std::size_t>(x) * 3;
        out.insert(out.end(), p, p + 3);
      }
    }
    return out;
  }
};

// A plain copy of a 24-bit photo with JPEG compression is the JPEG that
// libjpeg-turbo makes of the pixels shown: top-down and bottom-up DIBs,
// whole or a part of them, and mirrored (which takes the driver's copy of
// the rows). The application's rows are as they were after the call. A
// noisy image whose JPEG would not be smaller goes as its rows.
TEST_F(GdiBlit, APhotoGoesAsTheJpegOfThePixelsShownAndItsRowsStayAsTheyWere) {
  struct Case {
    const char* name;
    bool topDown, mirrored, noise;
    LONG width, height, xSrc, ySrc, srcWidth, srcHeight;
  };
  const Case cases[] = {
      {"top-down, whole", true, false, false, 160, 120, 0, 0, 160, 120},
      {"bottom-up, whole", false, false, false, 160, 120, 0, 0, 160, 120},
      {"top-down, part", true, false, false, 160, 120, 16, 10, 128, 96},
      {"bottom-up, part", false, false, false, 160, 120, 16, 10, 128, 96},
      {"bottom-up, mirrored", false, true, false, 160, 120, 0, 0, 160, 120},
      {"noise", true, false, true, 172, 2, 0, 0, 172, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int job = 0;
    HDC dc = Start(&job, kCompressionJpeg);
    ASSERT_NE(dc, nullptr);
    const PhotoDib dib(c.width, c.height, c.topDown, c.noise);
    const std::vector<BYTE> before = dib.rows;
    const LONG destWidth = c.mirrored ? -c.srcWidth : c.srcWidth;
    const LONG left = c.mirrored ? 150 + c.srcWidth : 150;
    ASSERT_EQ(c.srcHeight, StretchDIBits(dc, left, 150, destWidth, c.srcHeight, c.xSrc, c.ySrc, c.srcWidth,
                                         c.srcHeight, dib.rows.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY));
    EXPECT_EQ(dib.rows, before);
    const tarnpxl::Job decoded = Finish(dc, job, "photo");
    const std::vector<Paint> images = Paints(decoded);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, c.srcWidth);
    EXPECT_EQ(images[0].height, c.srcHeight);
    const std::vector<BYTE> shown = dib.Shown(c.xSrc, c.ySrc, c.srcWidth, c.srcHeight, c.mirrored);
    const std::vector<std::uint8_t> reference =
        tarnpxl::test::EncodeJpeg(shown.data(), static_cast<std::uint32_t>(c.srcWidth),
                                  static_cast<std::uint32_t>(c.srcHeight), JCS_EXT_BGR, 3, tarnrender::kJpegQuality, true);
    if (!c.noise) {
      ASSERT_LT(reference.size(), shown.size());
      EXPECT_EQ(images[0].compression, kCompressModeJpeg);
      EXPECT_EQ(images[0].image, reference);
      continue;
    }
    ASSERT_GE(reference.size(), shown.size());
    EXPECT_NE(images[0].compression, kCompressModeJpeg);
    const auto sent = Rows(images[0]);
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(c.srcHeight));
    const std::size_t rowBytes = static_cast<std::size_t>(c.srcWidth) * 3;
    for (LONG y = 0; y < c.srcHeight; ++y) {
      // Sent red, green, blue.
      std::vector<BYTE> expected(shown.begin() + static_cast<std::ptrdiff_t>(rowBytes) * y,
                                 shown.begin() + static_cast<std::ptrdiff_t>(rowBytes) * (y + 1));
      for (std::size_t x = 0; x < expected.size(); x += 3) std::swap(expected[x], expected[x + 2]);
      EXPECT_EQ(sent[y], expected) << "row " << y;
    }
  }
}

}  // namespace
