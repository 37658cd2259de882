// The graphics driver's binding of tarndm64: loaded from the driver's folder
// by the name in its own string 32766, counted per PDEV, refused without
// both entries, and read through like the plug-in's compiled-in core.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/data_model.h"
#include "tarncore/trace.h"
#include "tarndm/dm_core.h"
#include "tarndraw/data_model_binding.h"
#include "tarnplat/testing/temp_root.h"

namespace {

using tarncore::FidValueHolder;

class Binding : public ::testing::Test {
 protected:
  void SetUp() override {
    utl_SetModuleHandle(GetModuleHandleW(nullptr));  // this program carries the driver's strings
    UseFolder(TARN_MODULE_DIR "/");
  }
  void TearDown() override {
    while (dml_GetBinding().refCount != 0) dml_FreeLibrary();
    dml_RemoveFromCore();
    tarncore::testing::SetModuleDirectory(nullptr);
  }
  static void UseFolder(const char* linuxFolder) {
    std::u16string dir = u"Z:";
    for (const char* p = linuxFolder; *p; ++p) dir.push_back(*p == '/' ? u'\\' : char16_t(*p));
    tarncore::testing::SetModuleDirectory(dir.c_str());
  }
  tarn::testing::TempRoot root_;
  std::vector<std::uint8_t> devmode_ = std::vector<std::uint8_t>(tarndm::kDocumentPartSize + 4292);
  std::vector<std::uint8_t> printer_ = std::vector<std::uint8_t>(6148);
};

TEST_F(Binding, TwoPdevsShareOneLoadAndTheLastDisableUnloads) {
  ASSERT_EQ(1, dml_LoadLibrary(GetModuleHandleW(nullptr)));
  const DataModelBinding first = dml_GetBinding();
  EXPECT_EQ(1, first.refCount);
  EXPECT_NE(nullptr, first.library);
  EXPECT_NE(nullptr, first.getEntry);
  EXPECT_NE(nullptr, first.setEntry);
  ASSERT_EQ(1, dml_LoadLibrary(GetModuleHandleW(nullptr)));
  EXPECT_EQ(2, dml_GetBinding().refCount);
  EXPECT_EQ(first.library, dml_GetBinding().library);
  dml_FreeLibrary();
  EXPECT_EQ(1, dml_GetBinding().refCount);
  EXPECT_NE(nullptr, dml_GetBinding().library);  // still loaded
  dml_FreeLibrary();
  const DataModelBinding last = dml_GetBinding();
  EXPECT_EQ(0, last.refCount);
  EXPECT_EQ(nullptr, last.library);
  EXPECT_EQ(nullptr, last.getEntry);
  EXPECT_EQ(nullptr, last.setEntry);
  EXPECT_EQ(nullptr, last.entries);
  // A later PDEV binds again.
  EXPECT_EQ(1, dml_LoadLibrary(GetModuleHandleW(nullptr)));
}

TEST_F(Binding, RefusedWithoutALibraryWithBothEntries) {
  struct Case {
    const char* what;
    const char* folder;  // null: no module handle
  } cases[] = {
      {"no module handle", nullptr},
      {"no library in the folder", TARN_BINARY_DIR "/draw/no-such-folder/"},
      {"library without dma_SetValue", TARN_DML_VARIANT_DIR "/"},
      {"library without the table of lookups", TARN_DML_NOTABLE_DIR "/"},
  };
  for (const Case& c : cases) {
    if (c.folder != nullptr) UseFolder(c.folder);
    EXPECT_EQ(0, dml_LoadLibrary(c.folder ? GetModuleHandleW(nullptr) : nullptr)) << c.what;
    const DataModelBinding b = dml_GetBinding();
    EXPECT_EQ(0, b.refCount) << c.what;
    EXPECT_EQ(nullptr, b.library) << c.what;
    EXPECT_EQ(nullptr, b.getEntry) << c.what;
    EXPECT_EQ(nullptr, b.setEntry) << c.what;
    EXPECT_EQ(nullptr, b.entries) << c.what;
  }
}

TEST_F(Binding, PseudoSettingsAnswerWhileUnboundAndOthersFail) {
  struct Case {
    std::uint16_t id;
    std::uint16_t result, type;
    std::int32_t size;
    std::uint32_t value;
  } cases[] = {
      {0x9029, tarndm::kDmaOk, 1, 4, 1},
      {0x9031, tarndm::kDmaOk, 3, 2, 4},
      {0x0001, tarndm::kDmaFailed, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    FidValueHolder holder;
    EXPECT_EQ(c.result, dml_GetValue(c.id, devmode_.data(), printer_.data(), &type, &size, &holder)) << c.id;
    if (c.result != tarndm::kDmaOk) continue;
    EXPECT_EQ(c.type, type) << c.id;
    EXPECT_EQ(c.size, size) << c.id;
    EXPECT_EQ(c.value, holder.Raw()) << c.id;
  }
  const std::uint32_t one = 1;
  EXPECT_EQ(tarndm::kDmaFailed, dml_SetValue(0x0001, devmode_.data(), printer_.data(), 1, 4, &one));
  EXPECT_EQ(0, dml_SetValueV(devmode_.data(), printer_.data(), 0x0001, 1, 4, 1));
  EXPECT_EQ(-1, dml_SetValueV(nullptr, printer_.data(), 0x0001, 1, 4, 1));
  // The core's fid_* reach the data model only through the installed
  // entries: unbound, a read fails and the trace says why.
  std::vector<std::u16string> lines;
  UseFolder(TARN_DML_THROWING_DIR "/");  // whose trace settings send lines to the sink
  tarncore::SetTraceDebuggerSink([&](const std::u16string& line) { lines.push_back(line); });
  trc_ReloadSettings();
  dml_InstallIntoCore();
  std::uint16_t type = 0;
  std::int32_t size = 0;
  FidValueHolder holder;
  EXPECT_EQ(tarndm::kDmaFailed, fid_GetValue(0x0001, devmode_.data(), printer_.data(), &type, &size, &holder));
  EXPECT_EQ(tarndm::kDmaFailed, fid_SetValue(0x0001, devmode_.data(), printer_.data(), 1, 4, &one));
  tarncore::SetTraceDebuggerSink(nullptr);
  UseFolder(TARN_MODULE_DIR "/");
  trc_ReloadSettings();
  ASSERT_EQ(2u, lines.size());
  EXPECT_NE(std::u16string::npos,
            lines[0].find(u"Setting read without the data-model library bound: wFuncID[0x0001]"));
  EXPECT_NE(std::u16string::npos, lines[1].find(u"Setting set without the data-model library bound: wFuncID[0x0001]"));
}

// The driver carries no dictionary of its own: before a library is bound
// (and after the last PDEV let it go) the core's lookups fail, each with a
// trace line, and nothing crashes; once bound they answer from the library.
TEST_F(Binding, LookupsBeforeTheLibraryIsBoundFailLoudly) {
  std::vector<std::u16string> lines;
  UseFolder(TARN_DML_THROWING_DIR "/");  // whose trace settings send lines to the sink
  tarncore::SetTraceDebuggerSink([&](const std::u16string& line) { lines.push_back(line); });
  trc_ReloadSettings();
  dml_InstallIntoCore();
  tarndm::LookupResult row;
  std::uint32_t width = 0;
  EXPECT_EQ(tarndm::kDmaFailed, dmr_LookupId(0x0001, devmode_.data(), printer_.data(), &row));
  EXPECT_FALSE(dmr_TypeSize(0x0001, tarndm::kTypeInt32, &width));
  EXPECT_EQ(nullptr, dmr_RangeTable()->rows);
  EXPECT_EQ(0u, dmr_RangeCount());
  EXPECT_EQ(nullptr, dmr_IdMapRanges()->pairs);
  EXPECT_TRUE(dmr_UserSettingFirstGroup().empty());
  tarncore::SetTraceDebuggerSink(nullptr);
  UseFolder(TARN_MODULE_DIR "/");
  trc_ReloadSettings();
  for (const char16_t* name : {u"dma_LookupId", u"dma_TypeSize", u"dma_RangeTable", u"dma_RangeCount",
                               u"dma_IdMapRanges", u"dma_UserSettingFirstGroup"}) {
    const std::u16string text = std::u16string(name) + u" without a data model installed";
    bool traced = false;
    for (const std::u16string& l : lines) traced = traced || l.find(text) != std::u16string::npos;
    EXPECT_TRUE(traced) << std::string(text.begin(), text.end());
  }

  ASSERT_EQ(1, dml_LoadLibrary(GetModuleHandleW(nullptr)));
  EXPECT_EQ(tarndm::kDmaOk, dmr_LookupId(0x0001, devmode_.data(), printer_.data(), &row));
  EXPECT_NE(nullptr, dmr_RangeTable()->rows);
  EXPECT_NE(0u, dmr_RangeCount());
  EXPECT_FALSE(dmr_UserSettingFirstGroup().empty());
  EXPECT_FALSE(tarncore::IsSecretSetting(0x0001));
  dml_FreeLibrary();
  EXPECT_EQ(tarndm::kDmaFailed, dmr_LookupId(0x0001, devmode_.data(), printer_.data(), &row));
  EXPECT_EQ(nullptr, dmr_RangeTable()->rows);
}

// An exception that escapes the library's read is caught at the binding: the
// read fails like any other (type 1, result 16, no address made), the trace
// says which setting it was, and the process goes on to read again.
TEST_F(Binding, AnExceptionInsideTheLibraryIsAFailedRead) {
  UseFolder(TARN_DML_THROWING_DIR "/");
  std::vector<std::u16string> lines;
  tarncore::SetTraceDebuggerSink([&](const std::u16string& line) { lines.push_back(line); });
  trc_ReloadSettings();
  ASSERT_EQ(1, dml_LoadLibrary(GetModuleHandleW(nullptr)));
  dml_InstallIntoCore();
  for (std::uint16_t id : {std::uint16_t{0x0001}, std::uint16_t{0x0129}}) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    FidValueHolder holder;
    EXPECT_EQ(tarndm::kDmaFailed, dml_GetValue(id, devmode_.data(), printer_.data(), &type, &size, &holder)) << id;
    EXPECT_EQ(tarndm::kTypeInt32, type) << id;
    EXPECT_EQ(tarndm::kDmaFailed, fid_GetValue(id, devmode_.data(), printer_.data(), &type, &size, &holder)) << id;
  }
  tarncore::SetTraceDebuggerSink(nullptr);
  UseFolder(TARN_MODULE_DIR "/");
  trc_ReloadSettings();
  const std::u16string first = u"An exception occurred in dma_GetValue. wFuncID[0x0001]";
  const std::u16string second = u"An exception occurred in dma_GetValue. wFuncID[0x0129]";
  auto traced = [&](const std::u16string& text) {
    int n = 0;
    for (const std::u16string& l : lines) n += l.find(text) != std::u16string::npos ? 1 : 0;
    return n;
  };
  EXPECT_EQ(2, traced(first));
  EXPECT_EQ(2, traced(second));
}

// A text of the device part comes back 1604 bytes into the DEVMODE plus the
// library's offset.
TEST_F(Binding, TextOfTheDevicePartIsAnAddressPastTheDocumentPart) {
  ASSERT_EQ(1, dml_LoadLibrary(GetModuleHandleW(nullptr)));
  const DataModelBinding b = dml_GetBinding();
  std::uint16_t id = 0, type = 0, area = 0;
  std::int32_t size = 0;
  std::intptr_t offset = 0;
  for (std::uint32_t candidate = 0x0701; candidate <= 0x0A00 && id == 0; ++candidate) {
    std::uint8_t value[8] = {};
    if (b.getEntry(static_cast<std::uint16_t>(candidate), devmode_.data(), printer_.data(), &type, &size, value,
                   &area) == tarndm::kDmaOk &&
        type == tarndm::kTypeString && area == tarndm::kAreaDevicePart) {
      id = static_cast<std::uint16_t>(candidate);
      std::memcpy(&offset, value, sizeof offset);
    }
  }
  ASSERT_NE(0, id) << "no text setting in the device part";
  FidValueHolder holder;
  ASSERT_EQ(tarndm::kDmaOk, dml_GetValue(id, devmode_.data(), printer_.data(), &type, &size, &holder));
  EXPECT_EQ(static_cast<const void*>(devmode_.data() + tarndm::kDocumentPartSize + offset), holder.Pointer());
  EXPECT_EQ(1604u, tarndm::kDocumentPartSize);
  // With the binding installed, the core reads the same.
  dml_InstallIntoCore();
  FidValueHolder viaCore;
  ASSERT_EQ(tarndm::kDmaOk, fid_GetValue(id, devmode_.data(), printer_.data(), &type, &size, &viaCore));
  EXPECT_EQ(holder.Pointer(), viaCore.Pointer());
}

}  // namespace
