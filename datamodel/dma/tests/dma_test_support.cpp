/*
 * Builds the context the tests run on and reads or writes settings behind the back of the public
 * calls. The constructor points ctx into three zeroed buffers, and the helpers find a field in
 * them by function ID, either through the core's get and set calls or by looking up its address.
 * GetText and GetScalar go through the public API instead, so a test can write by one route and
 * check by the other.
 */
#include "dma_test_support.h"

namespace dmatest {

DmaFixture::DmaFixture()
    : devmode(tarndm::kDriverDevmodeSize),
      printerData(tarndm::kPrinterDataSize),
      fax(sizeof(FaxAddressHeader) + kFaxEntries * sizeof(FaxAddressEntry)) {
  // Clears every pointer and list first, so parts a test does not attach stay null or empty.
  std::memset(&ctx, 0, sizeof(ctx));
  ctx.devmode = devmode.data();
  ctx.printerData = printerData.data();
  ctx.faxHeader = fax.data();
  std::memcpy(fax.data(), u"DFAX001", 16);
  const SHORT portrait = 1;
  std::memcpy(devmode.data() + offsetof(DEVMODEW, dmOrientation), &portrait, 2);
}

std::uint64_t DmaFixture::Get(std::uint16_t fid) {
  std::uint16_t type = 0, area = 0;
  std::int32_t size = 0;
  BYTE value[8] = {};
  EXPECT_EQ(dma_GetValue(fid, devmode.data(), printerData.data(), &type, &size, value, &area), 0) << fid;
  std::uint64_t v = 0;
  std::memcpy(&v, value, 8);
  // Settings shorter than eight bytes come back zero-extended, because value starts out zeroed.
  return v;
}

void DmaFixture::Set(std::uint16_t fid, std::uint16_t type, std::int32_t size, std::uint64_t value) {
  BYTE buf[8];
  std::memcpy(buf, &value, 8);
  ASSERT_EQ(dma_SetValue(fid, devmode.data(), printerData.data(), type, size, buf), 0) << fid;
}

BYTE* DmaFixture::FieldAddress(std::uint16_t fid) {
  tarndm::LookupResult row;
  EXPECT_EQ(tarndm::dma_LookupId(fid, devmode.data(), printerData.data(), &row), 0) << fid;
  return row.address;
}

std::u16string DmaFixture::WideField(std::uint16_t fid) {
  tarndm::LookupResult row;
  EXPECT_EQ(tarndm::dma_LookupId(fid, devmode.data(), printerData.data(), &row), 0) << fid;
  std::u16string out;
  for (std::uint32_t i = 0; i + 1 < row.size; i += 2) {
    char16_t c;
    std::memcpy(&c, row.address + i, 2);
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

void DmaFixture::SetWideField(std::uint16_t fid, const std::u16string& text) {
  tarndm::LookupResult row;
  ASSERT_EQ(tarndm::dma_LookupId(fid, devmode.data(), printerData.data(), &row), 0) << fid;
  ASSERT_LE((text.size() + 1) * 2, row.size);
  // Clearing the whole field supplies the NUL and removes remains of a longer text.
  std::memset(row.address, 0, row.size);
  std::memcpy(row.address, text.data(), text.size() * 2);
}

std::string DmaFixture::GetText(WORD dmaId) {
  char buf[2048] = {};
  DWORD size = sizeof(buf);
  EXPECT_EQ(DMA_GetStringData(&ctx, dmaId, buf, &size), DMA_OK) << std::hex << dmaId;
  return buf;
}

LONGLONG DmaFixture::GetScalar(WORD dmaId) {
  LONGLONG v = 0;
  EXPECT_EQ(DMA_GetValue(&ctx, dmaId, &v), DMA_OK) << std::hex << dmaId;
  return v;
}

std::u16string WideOf(const WCHAR* p, std::size_t maxChars) {
  std::u16string out;
  for (std::size_t i = 0; i < maxChars && p[i] != 0; ++i) out.push_back(p[i]);
  return out;
}

}  // namespace dmatest
