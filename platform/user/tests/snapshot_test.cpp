// Pictures of window trees: a PNG that decodes, with the frame's size.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>

#include "data/dialog_ids.h"
#include "message_log.h"
#include "tarnplat/snapshot.h"
#include "tarnplat/windows.h"

namespace {

using tarn::testing::LoggingDialogProc;
using tarn::testing::WindowModelTest;

struct Decoded {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  std::vector<png_bytep> rows;
  std::vector<std::vector<png_byte>> data;
};

Decoded ReadPng(const std::string& path) {
  Decoded d;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return d;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    d.width = png_get_image_width(png, info);
    d.height = png_get_image_height(png, info);
    const auto rowBytes = png_get_rowbytes(png, info);
    d.data.assign(d.height, std::vector<png_byte>(rowBytes));
    for (auto& row : d.data) d.rows.push_back(row.data());
    png_read_image(png, d.rows.data());
    png_read_end(png, nullptr);
    d.ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return d;
}

using SnapshotTest = WindowModelTest;

TEST_F(SnapshotTest, DialogPictureDecodesWithTheFramesSize) {
  HWND dlg = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, LoggingDialogProc, 0);
  ASSERT_NE(dlg, nullptr);
  for (const char16_t* s : {u"Letter", u"A4", u"Legal"}) {
    SendDlgItemMessageW(dlg, IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendDlgItemMessageW(dlg, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  SendDlgItemMessageW(dlg, IDC_COMBO, CB_SETCURSEL, 1, 0);
  SendDlgItemMessageW(dlg, IDC_LIST, LB_SETCURSEL, 2, 0);
  SetDlgItemTextW(dlg, IDC_EDIT, u"3");
  SetDlgItemTextW(dlg, IDC_PASSWORD, u"secret");
  CheckDlgButton(dlg, IDC_CHECK, BST_CHECKED);
  CheckRadioButton(dlg, IDC_RADIO1, IDC_RADIO2, IDC_RADIO1);
  SendDlgItemMessageW(dlg, IDC_SLIDER, TBM_SETPOS, TRUE, 60);
  ShowWindow(dlg, SW_SHOW);

  const std::string path = std::string(TARN_BINARY_DIR) + "/platform/user/sample_dialog.png";
  ASSERT_TRUE(tarnplat::WriteWindowPng(dlg, path));
  const Decoded d = ReadPng(path);
  ASSERT_TRUE(d.ok);
  RECT frame{};
  GetWindowRect(dlg, &frame);
  EXPECT_EQ(d.width, static_cast<png_uint_32>(frame.right - frame.left));
  EXPECT_EQ(d.height, static_cast<png_uint_32>(frame.bottom - frame.top));
  // The edit box is white inside its border; the dialog face is not.
  RECT edit{};
  GetWindowRect(GetDlgItem(dlg, IDC_EDIT), &edit);
  const png_byte* inside = &d.rows[static_cast<std::size_t>(edit.top - frame.top + 2)][(edit.right - frame.left - 3) * 3];
  EXPECT_EQ(inside[0], 255);
  EXPECT_EQ(d.rows[1][3], 240);
  // The picture is the same every time (fixed font, fixed units).
  tarnplat::Picture a, b;
  ASSERT_TRUE(tarnplat::DrawWindow(dlg, &a));
  ASSERT_TRUE(tarnplat::DrawWindow(dlg, &b));
  EXPECT_EQ(a.rgb, b.rgb);
  // Text was drawn: some pixels are dark.
  EXPECT_NE(std::count_if(a.rgb.begin(), a.rgb.end(), [](std::uint8_t v) { return v < 64; }), 0);
}

TEST_F(SnapshotTest, NoWindowOrNoFileFails) {
  tarnplat::Picture p;
  EXPECT_FALSE(tarnplat::DrawWindow(nullptr, &p));
  HWND dlg = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SAMPLE), nullptr, LoggingDialogProc, 0);
  EXPECT_FALSE(tarnplat::WriteWindowPng(dlg, "/nonexistent-dir/x.png"));
}

}  // namespace
