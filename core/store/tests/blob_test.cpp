// Printer-data blobs: chunking, limits, reading, deleting, refusal of a
// half-written blob and of a caller without rights.
#include <cstring>
#include <string>

#include "store_fixture.h"
#include "tarnstore/pd_blob.h"

using namespace storetest;
using namespace tarnstore;

namespace {

// Builds the value name of one chunk: the number follows the base name in plain decimal without
// padding, so ("PrinterData", 2) gives "PrinterData2".
std::u16string Chunk(const char16_t* base, int n) { return std::u16string(base) + tarn_FromUtf8(std::to_string(n)); }

class Blob : public StoreTest {};

// One blob size with the split expected for it: the size divided by 768 and rounded up, and the
// bytes left for the last chunk. For 769 that is 2 chunks, the last holding 1 byte.
struct ChunkCase {
  DWORD size;
  DWORD chunks;
  DWORD lastChunk;
};

TEST_F(Blob, SplitsIntoChunksOf768Bytes) {
  // The sizes sit on and just past the chunk boundary. The largest one must fill 99 chunks
  // completely, 99 * 768 = 76032 bytes.
  const ChunkCase cases[] = {{1, 1, 1}, {768, 1, 768}, {769, 2, 1}, {1536, 2, 768}, {kBlobMaxSize, 99, 768}};
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.size);
    // Clears the values of the previous round, so that what is found below was written in this
    // one. On the first round there may be nothing to delete, which also returns 1.
    ASSERT_EQ(pd_DeleteBlob(printer_, kBlobPrinterData), 1);
    const auto data = Pattern(c.size, static_cast<std::uint8_t>(c.size));
    ASSERT_EQ(pd_WriteBlob(printer_, data.data(), c.size, kBlobPrinterData), 1);
    DWORD stored = 0;
    // The total size is kept apart from the chunks, as a raw DWORD in a value named after the blob
    // with "Size" appended.
    std::memcpy(&stored, Value(printer_, u"PrinterDataSize").data(), 4);
    EXPECT_EQ(stored, c.size);
    EXPECT_EQ(Value(printer_, Chunk(u"PrinterData", static_cast<int>(c.chunks)).c_str()).size(), c.lastChunk);
    // An exact multiple must not leave an extra chunk behind: 1536 bytes end with chunk 2, and
    // chunk 3 must not exist.
    EXPECT_FALSE(HasValue(printer_, Chunk(u"PrinterData", static_cast<int>(c.chunks) + 1).c_str()));
    std::vector<std::uint8_t> back(c.size);
    // The size goes in as the capacity of the buffer and comes back as the number of bytes read.
    DWORD size = c.size;
    ASSERT_EQ(pd_ReadBlob(printer_, kBlobPrinterData, back.data(), &size), 1);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(back, data);
  }
}

TEST_F(Blob, RefusedWritesWriteNothing) {
  // One byte more than the limit is really allocated, so the oversized call has valid memory
  // behind its pointer and is refused for its size alone.
  const auto data = Pattern(kBlobMaxSize + 1);
  EXPECT_EQ(pd_WriteBlob(printer_, data.data(), kBlobMaxSize + 1, kBlobPaperMarginArray), 0);
  EXPECT_EQ(pd_WriteBlob(printer_, data.data(), 0, kBlobPaperMarginArray), 0);
  EXPECT_EQ(pd_WriteBlob(printer_, nullptr, 10, kBlobPaperMarginArray), 0);
  EXPECT_EQ(pd_WriteBlob(nullptr, data.data(), 10, kBlobPaperMarginArray), 0);
  // Blob numbers outside the known range, above and below, are refused like bad sizes and null
  // arguments.
  EXPECT_EQ(pd_WriteBlob(printer_, data.data(), 10, 5), 0);
  EXPECT_EQ(pd_WriteBlob(printer_, data.data(), 10, -1), 0);
  EXPECT_FALSE(HasValue(printer_, u"PaperMarginArraySize"));
  EXPECT_FALSE(HasValue(printer_, u"PaperMarginArray1"));
}

TEST_F(Blob, SizeQueries) {
  // 77 is a marker: finding 0 afterwards proves that the call wrote the size even though it
  // failed.
  DWORD size = 77;
  EXPECT_EQ(pd_ReadBlob(printer_, kBlobFontSubTable, nullptr, &size), 0);
  EXPECT_EQ(size, 0u);
  // A stored size of zero is treated like a missing blob: the query fails and reports 0.
  ASSERT_TRUE(SetValue(printer_, u"FontSubTableSize", REG_DWORD, {0, 0, 0, 0}));
  size = 77;
  EXPECT_EQ(pd_ReadBlob(printer_, kBlobFontSubTable, nullptr, &size), 0);
  EXPECT_EQ(size, 0u);
  const auto data = Pattern(1000);
  ASSERT_EQ(pd_WriteBlob(printer_, data.data(), 1000, kBlobFontSubTable), 1);
  // With a null buffer the call is a size query. The size passed in is still 0 from the failed
  // query above, so it is not taken as a capacity here.
  EXPECT_EQ(pd_ReadBlob(printer_, kBlobFontSubTable, nullptr, &size), 1);
  EXPECT_EQ(size, 1000u);
  // A buffer below the stored size reads nothing.
  std::vector<std::uint8_t> small(999);
  size = 999;
  EXPECT_EQ(pd_ReadBlob(printer_, kBlobFontSubTable, small.data(), &size), 0);
  EXPECT_EQ(size, 0u);
  // The system font list is only read, never written here, but reads the same way.
  EXPECT_EQ(pd_ReadBlob(printer_, kBlobSysTTFontList, nullptr, &size), 0);
}

TEST_F(Blob, AHalfWrittenBlobIsRefused) {
  // 2000 bytes are stored as 768 + 768 + 464, so chunk 2, damaged below, is one that must be full.
  const auto data = Pattern(2000);
  ASSERT_EQ(pd_WriteBlob(printer_, data.data(), 2000, kBlobUserSettingInfo), 1);
  std::vector<std::uint8_t> back(2000);
  DWORD size = 2000;
  // A chunk shorter than the size value promises.
  ASSERT_TRUE(SetValue(printer_, u"UserSettingInfo2", REG_BINARY, Pattern(100)));
  EXPECT_EQ(pd_ReadBlob(printer_, kBlobUserSettingInfo, back.data(), &size), 0);
  // Chunk 1 had already been read when chunk 2 failed, so the size reports the 768 bytes delivered
  // so far and not 0.
  EXPECT_EQ(size, 768u);
  // A missing chunk.
  ASSERT_EQ(DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"UserSettingInfo2")), static_cast<DWORD>(ERROR_SUCCESS));
  // The failed read left 768 here, which as a capacity would be too small for the blob and would
  // hide the case being tested.
  size = 2000;
  EXPECT_EQ(pd_ReadBlob(printer_, kBlobUserSettingInfo, back.data(), &size), 0);
  EXPECT_EQ(size, 768u);
  // A size value beyond 99 chunks.
  const DWORD huge = kBlobMaxSize + 1;
  std::vector<std::uint8_t> hugeBytes(4);
  std::memcpy(hugeBytes.data(), &huge, 4);
  ASSERT_TRUE(SetValue(printer_, u"UserSettingInfoSize", REG_DWORD, hugeBytes));
  // The buffer is as large as the false size claims, so the refusal cannot come from a lack of
  // room. It happens before any chunk is counted, hence size 0 below.
  std::vector<std::uint8_t> big(huge);
  size = huge;
  EXPECT_EQ(pd_ReadBlob(printer_, kBlobUserSettingInfo, big.data(), &size), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(pd_DeleteBlob(printer_, kBlobUserSettingInfo), 0);
}

TEST_F(Blob, Delete) {
  EXPECT_EQ(pd_DeleteBlob(printer_, kBlobPaperMarginArray), 1);  // nothing to delete
  // Three chunks: 768 + 768 + 64 bytes.
  const auto data = Pattern(1600);
  ASSERT_EQ(pd_WriteBlob(printer_, data.data(), 1600, kBlobPaperMarginArray), 1);
  EXPECT_EQ(pd_DeleteBlob(printer_, kBlobPaperMarginArray), 1);
  for (const char16_t* name : {u"PaperMarginArraySize", u"PaperMarginArray1", u"PaperMarginArray2",
                               u"PaperMarginArray3"})
    EXPECT_FALSE(HasValue(printer_, name)) << tarn_ToUtf8(name);
  // Unlike a missing size value, which counts as nothing to delete and succeeds, a stored size of
  // zero makes the deletion fail.
  ASSERT_TRUE(SetValue(printer_, u"PaperMarginArraySize", REG_DWORD, {0, 0, 0, 0}));
  EXPECT_EQ(pd_DeleteBlob(printer_, kBlobPaperMarginArray), 0);
  // A chunk that cannot be deleted stops the deletion; the size value stays.
  ASSERT_EQ(pd_WriteBlob(printer_, data.data(), 1600, kBlobPaperMarginArray), 1);
  ASSERT_EQ(DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"PaperMarginArray2")), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(pd_DeleteBlob(printer_, kBlobPaperMarginArray), 0);
  EXPECT_TRUE(HasValue(printer_, u"PaperMarginArraySize"));
  // Chunk 3 surviving shows that the deletion does not start from the last chunk.
  EXPECT_TRUE(HasValue(printer_, u"PaperMarginArray3"));
}

TEST_F(Blob, ChunkedValuesOfAnyName) {
  const auto data = Pattern(1700, 9);
  ASSERT_EQ(pd_WriteChunkedValue(printer_, data.data(), 1700, u"N_Dev", u"N_DevSize"), 1);
  EXPECT_EQ(Value(printer_, u"N_Dev3").size(), 1700u - 2 * 768u);
  void* back = nullptr;
  DWORD size = 0;
  // The reader allocates the buffer itself and hands it over; the caller releases it with
  // GlobalFree.
  ASSERT_EQ(pd_ReadChunkedValue(printer_, &back, &size, u"N_Dev", u"N_DevSize"), 1);
  ASSERT_EQ(size, 1700u);
  EXPECT_EQ(std::memcmp(back, data.data(), 1700), 0);
  GlobalFree(back);
  // The pointer still holds the freed address and the size still holds 1700, so the checks below
  // prove that a failed read resets both.
  EXPECT_EQ(pd_ReadChunkedValue(printer_, &back, &size, u"TMBInfo", u"TMBInfoSize"), 0);
  EXPECT_EQ(back, nullptr);
  EXPECT_EQ(size, 0u);
}

// A stored size is refused before anything is allocated for it when more
// chunks than a value may have would be needed: the largest size that fits
// reads, one byte more does not, nor does the largest size a DWORD holds.
TEST_F(Blob, ChunkedValueSizesBeyondTheChunkLimitAreRefused) {
  const auto data = Pattern(kBlobMaxSize, 3);
  // All 99 chunks are present for the whole test. The loop rewrites just the size value, so that
  // value alone decides each result.
  ASSERT_EQ(pd_WriteChunkedValue(printer_, data.data(), kBlobMaxSize, u"N_Dev", u"N_DevSize"), 1);
  struct Case {
    DWORD stored;
    int result;
  };
  // The largest DWORD guards against wrap-around: rounding up with size + 767 in 32 bits would
  // give 766, hence 0 chunks, and pass a plain limit check.
  for (const Case c : {Case{kBlobMaxSize, 1}, Case{kBlobMaxSize + 1, 0}, Case{0xFFFFFFFFu, 0}}) {
    DWORD value = c.stored;
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"N_DevSize"), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                              sizeof value),
              static_cast<DWORD>(ERROR_SUCCESS));
    void* back = nullptr;
    DWORD size = 77;
    EXPECT_EQ(pd_ReadChunkedValue(printer_, &back, &size, u"N_Dev", u"N_DevSize"), c.result) << c.stored;
    EXPECT_EQ(size, c.result ? kBlobMaxSize : 0u) << c.stored;
    EXPECT_EQ(back != nullptr, c.result == 1) << c.stored;
    if (back) GlobalFree(back);
  }
}

TEST_F(Blob, AUserWithoutRightsCanReadButNotWrite) {
  const auto data = Pattern(900);
  HANDLE admin = OpenLockedPrinterAsAdmin();
  ASSERT_NE(admin, nullptr);
  // The blob is written through the admin handle first, so the user's handle has something to read
  // and something to fail to change.
  ASSERT_EQ(pd_WriteBlob(admin, data.data(), 900, kBlobPrinterData), 1);
  HANDLE user = OpenLockedPrinter();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(pd_WriteBlob(user, Pattern(10).data(), 10, kBlobPrinterData), 0);
  EXPECT_EQ(pd_DeleteBlob(user, kBlobPrinterData), 0);
  std::vector<std::uint8_t> back(900);
  DWORD size = 900;
  // Getting the admin's 900 bytes back also shows that the refused write and delete left the blob
  // as it was.
  ASSERT_EQ(pd_ReadBlob(user, kBlobPrinterData, back.data(), &size), 1);
  EXPECT_EQ(back, data);
}

}  // namespace
