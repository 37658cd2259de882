// What the merge tests share: the fixture with the model configuration
// file in reach, settings set by number in their own type, and DEVMODEs as
// applications hand them over.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devmode_fixture.h"
#include "tarndevmode/devmode.h"
#include "tarndm/dm_core.h"
#include "tarnplat/wingdi_types.h"

namespace dmtest {

// The type a setting is handed out in.
inline WORD SettingType(WORD id) {
  tarndm::LookupResult row;  // the type is known without the buffers
  tarndm::dma_LookupId(id, nullptr, nullptr, &row);
  EXPECT_NE(row.type, 0) << std::hex << id;
  return row.presented ? row.presented : row.type;
}

// A copy of `size` bytes in a heap block of exactly that size, so that the
// address sanitizer reports any read beyond it.
class ExactBuffer {
 public:
  ExactBuffer(const void* source, std::size_t size) : bytes_(new std::uint8_t[size]), size_(size) {
    std::memcpy(bytes_.get(), source, size);
  }
  std::uint8_t* data() { return bytes_.get(); }
  DWORD size() const { return static_cast<DWORD>(size_); }
  std::vector<std::uint8_t> Bytes() const { return {bytes_.get(), bytes_.get() + size_}; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_;
};

class MergeTest : public DevmodeTest {
 protected:
  // Writes the model configuration file (VTQ8FAM.cfg) and opens the model
  // again, so that its overrides and form database are in the context.
  void UseConfig(const std::string& text) {
    ASSERT_TRUE(driver_.Write("VTQ8FAM.cfg", text));
    ddd_CloseContext(model_);
    model_ = ddd_OpenContextForFile(driver_.PathWin(u"VTQ820D.DDD").c_str());
    ASSERT_NE(model_, nullptr);
  }

  void SetNumber(WORD id, std::int64_t v) { Set(id, SettingType(id), v); }
  static void SetNumberIn(std::vector<std::uint8_t>* devmode, WORD id, std::int64_t v) {
    SetSetting(devmode->data(), nullptr, id, SettingType(id), v);
  }

  // This driver's document part as an application holds it.
  std::vector<std::uint8_t> OwnDocument() const {
    return {devmode_.begin(), devmode_.begin() + tarndm::kDocumentPartSize};
  }
  // A public DEVMODE without a private part (another driver's, or made by
  // an application), holding the given fields.
  static DEVMODEW PublicDevmode(DWORD fields) {
    DEVMODEW dm{};
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmFields = fields;
    return dm;
  }

  int Merge(const void* input, DWORD size, std::uint16_t mode = tarndevmode::kMergeForDocument) {
    return dm_MergeDevmode(model_, devmode_.data(), input, size, printerData_.data(), printer_, mode);
  }

  // The bytes from `first` up to `last` (excluded) of the DEVMODE.
  std::vector<std::uint8_t> Slice(std::size_t first, std::size_t last) const {
    return {devmode_.begin() + first, devmode_.begin() + last};
  }
  std::vector<std::uint8_t> PrivatePart() const { return Slice(tarndm::kPublicDevmodeSize, tarndm::kDocumentPartSize); }
};

}  // namespace dmtest
