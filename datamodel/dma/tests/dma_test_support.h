// A DMA context over zeroed settings buffers, and small helpers for tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarndm/dm_core.h"
#include "tarndm/dma_api.h"
#include "tarndm/dma_internal.h"
#include "tarnplat/testing/temp_root.h"

namespace dmatest {

// The context a tool would hold: a DEVMODE, a printer block and a fax block
// with room for `kFaxEntries` entries, all zeroed; orientation portrait. Each
// test runs on a fresh machine root (registry, drive C:), so the machine's
// scrambling key is the built-in one unless the test sets another.
class DmaFixture : public ::testing::Test {
 protected:
  static constexpr std::size_t kFaxEntries = 4;

  DmaFixture();

  // Settings by function ID, straight from the buffers.
  std::uint64_t Get(std::uint16_t fid);
  void Set(std::uint16_t fid, std::uint16_t type, std::int32_t size, std::uint64_t value);
  // Wide text of a setting's field.
  std::u16string WideField(std::uint16_t fid);
  void SetWideField(std::uint16_t fid, const std::u16string& text);
  BYTE* FieldAddress(std::uint16_t fid);

  // Through the API.
  std::string GetText(WORD dmaId);
  LONGLONG GetScalar(WORD dmaId);

  FaxAddressHeader* FaxHeader() { return reinterpret_cast<FaxAddressHeader*>(fax.data()); }

  tarn::testing::TempRoot root;
  std::vector<BYTE> devmode;
  std::vector<BYTE> printerData;
  std::vector<BYTE> fax;
  DmaContext ctx;
};

// Copies a UTF-16 text into a fixed array, NUL-terminated.
template <std::size_t N>
void PutWide(WCHAR (&dst)[N], const std::u16string& s) {
  ASSERT_LT(s.size(), N);
  std::memset(dst, 0, sizeof(dst));
  std::memcpy(dst, s.data(), s.size() * sizeof(WCHAR));
}

std::u16string WideOf(const WCHAR* p, std::size_t maxChars);

}  // namespace dmatest
