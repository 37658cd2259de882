// Document-property file: splitting and checking, extract and replace.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "dma_test_support.h"
#include "tarnplat/testing/temp_root.h"

using namespace tarndm;
using dmatest::DmaFixture;

namespace {

// First block of the file: a 16-byte UTF-16 tag (seven letters and a NUL), the version at 16, the
// data length at 20, then the data. The changing pattern i * 7 makes shifted or misplaced bytes
// show up in comparisons.
std::vector<BYTE> NdevBlock(std::uint32_t dataLength, std::uint32_t version = 21048) {
  std::vector<BYTE> b(24 + dataLength);
  std::memcpy(b.data(), u"NDEV001", 16);
  std::memcpy(b.data() + 16, &version, 4);
  std::memcpy(b.data() + 20, &dataLength, 4);
  for (std::uint32_t i = 0; i < dataLength; ++i) b[24 + i] = static_cast<BYTE>(i * 7);
  return b;
}

// Second block: 16 bytes of tag and the data length at 16, with no version, so the header is 20
// bytes.
std::vector<BYTE> TmbBlock(std::uint32_t dataLength) {
  std::vector<BYTE> b(20 + dataLength, 0x3C);
  std::memcpy(b.data(), u"TMBINFO", 16);
  std::memcpy(b.data() + 16, &dataLength, 4);
  return b;
}

// Third block: a fixed part of 1442 bytes and 742 per entry, with the entry count at 16; two
// entries make 2926 bytes.
std::vector<BYTE> FaxBlock(std::uint16_t entries) {
  std::vector<BYTE> b(1442 + 742u * entries, 0x11);
  std::memcpy(b.data(), u"DFAX001", 16);
  std::memcpy(b.data() + 16, &entries, 2);
  return b;
}

std::vector<BYTE> Concat(std::initializer_list<std::vector<BYTE>> parts) {
  std::vector<BYTE> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Drops the last n bytes; n must not exceed the size.
std::vector<BYTE> Cut(const std::vector<BYTE>& v, std::size_t n) {
  return std::vector<BYTE>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() - n));
}

// Three equal output buffers and the DmaBlocks describing them. The blocks point into the vectors,
// so a copy of this struct would still aim at the original's storage.
struct Buffers {
  explicit Buffers(std::size_t n = 8192) : ndev(n), tmb(n), fax(n) {
    blocks.ndev = {ndev.data(), static_cast<DWORD>(n)};
    blocks.tmb = {tmb.data(), static_cast<DWORD>(n)};
    blocks.fax = {fax.data(), static_cast<DWORD>(n)};
  }
  std::vector<BYTE> ndev, tmb, fax;
  DmaBlocks blocks{};
};

// Runs one table of file images through the splitter, comparing result, sizes and copied bytes.
TEST(DmaDocPropSplit, BlocksAndTheirSizes) {
  // The sizes are in the order ndev, tmb, fax and are compared only when the result is DMA_OK.
  struct Case {
    const char* name;
    std::vector<BYTE> image;
    LONG result;
    DWORD sizes[3];
  };
  // With headers of 24 and 20 bytes these two become 4316 and 53 bytes, the figures in the table.
  const std::vector<BYTE> ndev = NdevBlock(4292);
  const std::vector<BYTE> tmb = TmbBlock(33);
  const std::vector<Case> cases = {
      {"empty file", {}, DMA_OK, {0, 0, 0}},
      {"header only", NdevBlock(0), DMA_OK, {24, 0, 0}},
      {"three blocks", Concat({ndev, tmb, FaxBlock(2)}), DMA_OK, {4316, 53, 2926}},
      {"trailing bytes ignored", Concat({ndev, tmb, std::vector<BYTE>(100, 9)}), DMA_OK, {4316, 53, 0}},
      {"short file has no blocks", std::vector<BYTE>(19, 0), DMA_OK, {0, 0, 0}},
      {"wrong version", NdevBlock(8, 21049), DMA_ERR_FILE_FORMAT, {}},
      {"truncated data", std::vector<BYTE>(ndev.begin(), ndev.end() - 1), DMA_ERR_FILE_FORMAT, {}},
      {"bad second header", Concat({ndev, std::vector<BYTE>(20, 'x')}), DMA_ERR_FILE_FORMAT, {}},
      {"bad third header", Concat({ndev, tmb, std::vector<BYTE>(1442, 0)}), DMA_ERR_FILE_FORMAT, {}},
      {"truncated fax entries", Cut(Concat({ndev, tmb, FaxBlock(2)}), 742), DMA_ERR_FILE_FORMAT, {}},
  };
  for (const Case& c : cases) {
    const std::vector<BYTE>& image = c.image;
    Buffers b;
    const LONG rc = dma_SplitDocPropBlocks(image.data(), image.size(), &b.blocks);
    EXPECT_EQ(rc, c.result) << c.name;
    if (rc != DMA_OK) continue;
    EXPECT_EQ(b.blocks.ndev.size, c.sizes[0]) << c.name;
    EXPECT_EQ(b.blocks.tmb.size, c.sizes[1]) << c.name;
    EXPECT_EQ(b.blocks.fax.size, c.sizes[2]) << c.name;
    // The three outputs joined must equal the start of the image. Comparing only that much lets
    // the trailing-bytes case pass with its last 100 bytes left over.
    const std::vector<BYTE> copied = Concat({std::vector<BYTE>(b.ndev.begin(), b.ndev.begin() + c.sizes[0]),
                                             std::vector<BYTE>(b.tmb.begin(), b.tmb.begin() + c.sizes[1]),
                                             std::vector<BYTE>(b.fax.begin(), b.fax.begin() + c.sizes[2])});
    EXPECT_EQ(copied, std::vector<BYTE>(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(copied.size())))
        << c.name;
  }
}

TEST(DmaDocPropSplit, LengthFieldsNeverWrapAround) {
  // 24 + 0xFFFFFFF0 would wrap to 8 in 32-bit arithmetic and pass the check.
  std::vector<BYTE> image = NdevBlock(16);
  // Put into the length field at offset 20, after the block was built with 16 bytes of data, so
  // the stated length runs far past the image.
  const std::uint32_t huge = 0xFFFFFFF0u;
  std::memcpy(image.data() + 20, &huge, 4);
  Buffers b;
  EXPECT_EQ(dma_SplitDocPropBlocks(image.data(), image.size(), &b.blocks), DMA_ERR_FILE_FORMAT);

  // The first block is a bare 24-byte header, so the second block's length field is at 24 + 16 =
  // 40.
  std::vector<BYTE> two = Concat({NdevBlock(0), TmbBlock(4)});
  const std::uint32_t wraps = 0xFFFFFFEFu;  // 20 + this wraps to 3
  std::memcpy(two.data() + 24 + 16, &wraps, 4);
  EXPECT_EQ(dma_SplitDocPropBlocks(two.data(), two.size(), &b.blocks), DMA_ERR_FILE_FORMAT);
}

// One unsuitable buffer has to stop the whole split, while each size still comes back for a retry.
TEST(DmaDocPropSplit, SmallOrMissingBuffersGetTheSizes) {
  const std::vector<BYTE> image = Concat({NdevBlock(4292), TmbBlock(10), FaxBlock(2)});
  // 4316 is exactly 24 + 4292, and the 30 set below is exactly 20 + 10, so only the null third
  // buffer can cause the error.
  Buffers b(4316);
  b.blocks.tmb.size = 30;
  b.blocks.fax.data = nullptr;
  // A filler different from the tag's first byte reveals whether anything was copied despite the
  // error.
  std::fill(b.ndev.begin(), b.ndev.end(), 0xAB);
  EXPECT_EQ(dma_SplitDocPropBlocks(image.data(), image.size(), &b.blocks), DMA_ERR_BUFFER);
  EXPECT_EQ(b.blocks.ndev.size, 4316u);
  EXPECT_EQ(b.blocks.tmb.size, 30u);
  EXPECT_EQ(b.blocks.fax.size, 2926u);
  EXPECT_EQ(b.ndev[0], 0xAB);  // nothing copied

  Buffers c;
  c.blocks.tmb.size = 29;  // one short
  EXPECT_EQ(dma_SplitDocPropBlocks(image.data(), image.size(), &c.blocks), DMA_ERR_BUFFER);
  EXPECT_EQ(c.blocks.tmb.size, 30u);
  // Even an empty image needs a first buffer that is not null.
  Buffers d;
  d.blocks.ndev.data = nullptr;
  EXPECT_EQ(dma_SplitDocPropBlocks(nullptr, 0, &d.blocks), DMA_ERR_BUFFER);
}

// Adds helpers for tests that go through real files: paths are set in Windows form and checked in
// the host's directory tree.
class DmaDocPropFile : public DmaFixture {
 protected:
  LONG SetPath(WORD dmaId, const std::string& windowsPath) {
    // The drive directory is made only when a path is set, which lets EmptyPathTouchesNoFile check
    // that nothing created it.
    std::filesystem::create_directories(root.drive_c());
    // The length passed includes the NUL, as DMA_SetStringData requires.
    return DMA_SetStringData(&ctx, dmaId, windowsPath.c_str(), static_cast<DWORD>(windowsPath.size() + 1));
  }
  // A file that cannot be opened gives an empty vector, so comparing with expected bytes fails
  // without a separate check.
  std::vector<BYTE> ReadLinux(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
  }
};

// Extract writes the caller's blocks to the file and Replace reads them back. Both take the path
// from setting 0x0176, so it is set once.
TEST_F(DmaDocPropFile, ExtractThenReplaceRoundTrip) {
  std::vector<BYTE> ndev = NdevBlock(4292), tmb = TmbBlock(40), faxBlock = FaxBlock(1);
  DmaBlocks out{};
  out.ndev = {ndev.data(), static_cast<DWORD>(ndev.size())};
  out.tmb = {tmb.data(), static_cast<DWORD>(tmb.size())};
  out.fax = {faxBlock.data(), static_cast<DWORD>(faxBlock.size())};
  ASSERT_EQ(SetPath(0x0176, "C:\\docprop.bin"), DMA_OK);
  ASSERT_EQ(DMA_ExtractDocProp(&ctx, &out), DMA_OK);
  const std::vector<BYTE> file = ReadLinux(root.drive_c() + "/docprop.bin");
  EXPECT_EQ(file, Concat({ndev, tmb, faxBlock}));

  // Fresh buffers of 8192 bytes are larger than each block, so the returned size must come from
  // the file and not from the capacity.
  Buffers in;
  ASSERT_EQ(DMA_ReplaceDocProp(&ctx, &in.blocks), DMA_OK);
  EXPECT_EQ(in.blocks.ndev.size, ndev.size());
  EXPECT_EQ(std::vector<BYTE>(in.ndev.begin(), in.ndev.begin() + ndev.size()), ndev);
  EXPECT_EQ(std::vector<BYTE>(in.tmb.begin(), in.tmb.begin() + tmb.size()), tmb);
  EXPECT_EQ(std::vector<BYTE>(in.fax.begin(), in.fax.begin() + faxBlock.size()), faxBlock);

  // Null third buffer: only the first two blocks are written.
  out.fax.data = nullptr;
  // The shorter result also shows that the earlier, longer file was replaced and not overwritten
  // in part.
  ASSERT_EQ(DMA_ExtractDocProp(&ctx, &out), DMA_OK);
  EXPECT_EQ(ReadLinux(root.drive_c() + "/docprop.bin"), Concat({ndev, tmb}));
}

TEST_F(DmaDocPropFile, RefusesBrokenFiles) {
  ASSERT_EQ(SetPath(0x0176, "C:\\broken.bin"), DMA_OK);
  Buffers in;
  EXPECT_EQ(DMA_ReplaceDocProp(&ctx, &in.blocks), DMA_ERR_FILE_OPEN);  // not there yet

  std::vector<BYTE> good = Concat({NdevBlock(100), TmbBlock(5)});
  std::vector<BYTE> truncated(good.begin(), good.end() - 3);
  std::vector<BYTE> badHeader = good;
  // Offset 124 is 24 + 100, and 2 bytes further is the second UTF-16 letter of the tag.
  badHeader[124 + 2] = 'X';  // "TXBINFO" right after the 124-byte first block
  // Extract is used to put the broken bytes on disk: the whole image goes in as the first block,
  // which it writes without checking. The second block has size 0 but needs a pointer that is not
  // null.
  for (const auto* image : {&truncated, &badHeader}) {
    DmaBlocks out{};
    std::vector<BYTE> copy = *image;
    out.ndev = {copy.data(), static_cast<DWORD>(copy.size())};
    std::vector<BYTE> none(1);
    out.tmb = {none.data(), 0};
    ASSERT_EQ(DMA_ExtractDocProp(&ctx, &out), DMA_OK);
    EXPECT_EQ(DMA_ReplaceDocProp(&ctx, &in.blocks), DMA_ERR_FILE_FORMAT);
  }
}

// With no path set, all three calls succeed and do nothing.
TEST_F(DmaDocPropFile, EmptyPathTouchesNoFile) {
  Buffers b;
  EXPECT_EQ(DMA_ExtractDocProp(&ctx, &b.blocks), DMA_OK);
  EXPECT_EQ(DMA_ReplaceDocProp(&ctx, &b.blocks), DMA_OK);
  EXPECT_EQ(DMA_ExtractOneTime(&ctx, &b.blocks), DMA_OK);
  EXPECT_FALSE(std::filesystem::exists(root.drive_c()));
}

// The one-time file has its own path setting, 0x0177, and takes only the third block; the other
// two may be null.
TEST_F(DmaDocPropFile, OneTimeFileHoldsTheThirdBuffer) {
  ASSERT_EQ(SetPath(0x0177, "C:\\onetime.bin"), DMA_OK);
  std::vector<BYTE> data = FaxBlock(0);
  DmaBlocks out{};
  out.fax = {data.data(), static_cast<DWORD>(data.size())};
  ASSERT_EQ(DMA_ExtractOneTime(&ctx, &out), DMA_OK);
  EXPECT_EQ(ReadLinux(root.drive_c() + "/onetime.bin"), data);
  // A missing folder makes both extract calls fail, each with its own error.
  ASSERT_EQ(SetPath(0x0177, "C:\\no such folder\\onetime.bin"), DMA_OK);
  EXPECT_EQ(DMA_ExtractOneTime(&ctx, &out), DMA_ERR_ONETIME_CREATE);
  ASSERT_EQ(SetPath(0x0176, "C:\\no such folder\\docprop.bin"), DMA_OK);
  Buffers b;
  EXPECT_EQ(DMA_ExtractDocProp(&ctx, &b.blocks), DMA_ERR_FILE_OPEN);
}

TEST_F(DmaDocPropFile, NullArguments) {
  Buffers b;
  EXPECT_EQ(DMA_ExtractDocProp(nullptr, &b.blocks), DMA_ERR_FAILED);
  EXPECT_EQ(DMA_ReplaceDocProp(&ctx, nullptr), DMA_ERR_FAILED);
  // The third buffer is required for the one-time file but optional for DMA_ExtractDocProp, so the
  // second buffer is cleared as well before that call is expected to fail.
  b.blocks.fax.data = nullptr;
  EXPECT_EQ(DMA_ExtractOneTime(&ctx, &b.blocks), DMA_ERR_FAILED);
  b.blocks.tmb.data = nullptr;
  EXPECT_EQ(DMA_ExtractDocProp(&ctx, &b.blocks), DMA_ERR_FAILED);
  ctx.devmode = nullptr;  // the path lives in the DEVMODE
  Buffers c;
  EXPECT_EQ(DMA_ReplaceDocProp(&ctx, &c.blocks), DMA_ERR_FAILED);
}

}  // namespace
