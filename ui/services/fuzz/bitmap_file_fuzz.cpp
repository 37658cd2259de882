// libFuzzer target: the input is a .bmp file (anything a user can name as a
// watermark picture). It is loaded twice, as it is and greyed. Besides
// crashes, reads past the input, leaks and undefined behaviour, these are
// findings:
// - the two loads disagree about success or size;
// - a loaded block is not one 40-byte header, its colour table and the
//   header's image size of rows;
// - the rows are fewer than the picture's |height| rows of padded stride;
// - a failed load leaves a block behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarnplat/windows.h"
#include "tarnui/bitmap_file.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "bitmap_file_fuzz: %s\n", what);
  std::abort();
}

// The picture file, in a folder of the platform's own root under TMPDIR.
const std::u16string& PicturePath() {
  static const std::u16string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    const std::string root = std::string(tmp != nullptr ? tmp : "/tmp") + "/tarn-bitmap-fuzz";
    setenv("TARN_ROOT", root.c_str(), 1);
    return std::u16string(u"C:\\fuzz.bmp");
  }();
  return path;
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
  HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(PicturePath().c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) Finding("cannot write the picture file");
  DWORD n = 0;
  if (size != 0 && (!WriteFile(h, data, static_cast<DWORD>(size), &n, nullptr) || n != size))
    Finding("cannot write the picture file");
  CloseHandle(h);
}

void CheckBlock(const std::vector<std::uint8_t>& dib) {
  BITMAPINFOHEADER h;
  if (!stp_GetDibHeader(dib, &h)) Finding("loaded block without a header");
  if (h.biSize != tarnui::kBitmapInfoHeaderSize) Finding("loaded header is not 40 bytes");
  if (h.biWidth <= 0 || h.biHeight == 0) Finding("loaded picture without area");
  const std::uint64_t stride = (static_cast<std::uint64_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  const std::uint64_t rows = static_cast<std::uint64_t>(h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight)
                                                                        : h.biHeight);
  if (h.biSizeImage < stride * rows) Finding("rows fewer than the picture needs");
  if (dib.size() != h.biSize + stp_GetDibColorTableSize(h) + h.biSizeImage)
    Finding("block is not header, colours and rows");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteInput(data, size);
  std::vector<std::uint8_t> plain, grey;
  const bool a = stp_LoadBitmapFile(PicturePath().c_str(), nullptr, false, &plain);
  const bool b = stp_LoadBitmapFile(PicturePath().c_str(), nullptr, true, &grey);
  if (a != b) Finding("greyed load disagrees");
  if (!a) {
    if (!plain.empty() || !grey.empty()) Finding("failed load left a block");
    return 0;
  }
  if (plain.size() != grey.size()) Finding("greyed block has another size");
  CheckBlock(plain);
  CheckBlock(grey);
  return 0;
}
