/*
 * Builds and tears down PDEVs inside the test process. MakePdev puts the PDEV in a private heap,
 * binds the data-model library, then opens the model database, loads the printer data, sets the
 * default settings and computes the geometry, in that order because later steps read what earlier
 * ones stored. FreePdev undoes this, and the setting helpers read and write a PDEV through the
 * bound library. PdevTest ties it to a test's life: SetUp installs the driver's files before the
 * first PDEV is made, and TearDown frees PDEVs before closing printers and puts the direct data
 * model back into the shared core.
 */
#include "pdev_fixture.h"

#include "tarndraw/ddi.h"

#include <cstring>
#include <new>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/direct_model.h"
#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"
#include "tarndraw/data_model_binding.h"
#include "tarndraw/geometry_settings.h"
#include "tarndraw/job.h"
#include "tarndraw/page_geometry.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"

namespace fid = tarndraw::fid;

namespace ddtest {

namespace {

constexpr std::uint16_t kModelKindFax = 2;

// The printer's name, as the engine would give it to the driver.
std::u16string PrinterName(HANDLE printer) {
  DWORD needed = 0;
  // Called without a buffer only to learn the byte count; the second call below fills a buffer of
  // that size.
  GetPrinterW(printer, 1, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  if (needed == 0 || !GetPrinterW(printer, 1, buffer.data(), needed, &needed)) return u"";
  const auto* info = reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data());
  // The name is copied because pName points into the local buffer.
  return info->pName != nullptr ? std::u16string(info->pName) : u"";
}

// Holds a partly built PDEV until it is handed out.
struct PdevGuard {
  DriverPdev* pdev = nullptr;
  HANDLE heap = nullptr;
  bool bound = false;
  ~PdevGuard() {
    // Once pdev is set, FreePdev gives back the heap and the binding as well, so the other branch
    // must not run too. Before that, the heap and the binding are undone one by one, as far as
    // they were reached.
    if (pdev != nullptr) {
      FreePdev(pdev);
    } else {
      if (heap != nullptr) HeapDestroy(heap);
      if (bound) dml_FreeLibrary();
    }
  }
};

}  // namespace

DriverPdev* MakePdev(HANDLE printer, PdevSetup setup) {
  PdevGuard guard;
  guard.heap = HeapCreate(0, tarndraw::kPdevHeapInitialSize, 0);
  if (guard.heap == nullptr) {
    ADD_FAILURE() << "no heap";
    return nullptr;
  }
  // The PDEV lives in the heap it will own, so destroying that heap releases its memory too.
  void* memory = HeapAlloc(guard.heap, HEAP_ZERO_MEMORY, sizeof(DriverPdev));
  if (memory == nullptr) {
    ADD_FAILURE() << "no PDEV";
    return nullptr;
  }
  utl_SetModuleHandle(GetModuleHandleW(nullptr));  // this program carries the driver's strings
  if (dml_LoadLibrary(utl_GetModuleHandle()) != 1) {
    ADD_FAILURE() << "tarndm64 not bound";
    return nullptr;
  }
  guard.bound = true;
  dml_InstallIntoCore();

  auto* pdev = new (memory) DriverPdev();
  pdev->heap = guard.heap;
  pdev->printerHandle = printer;
  pdev->signature = pdev->signature2 = tarndraw::kPdevSignature;
  guard.pdev = pdev;  // from here FreePdev undoes everything

  {
    // The slot lock covers only the opening of the database and is released at the end of this
    // block.
    tarncore::SlotLock lock(tarncore::kSlotModelDatabase);
    pdev->dddContext = ddd_OpenContext(printer);
  }
  if (pdev->dddContext == nullptr) {
    ADD_FAILURE() << "no model database for the printer";
    return nullptr;
  }
  // Both pointers lead into the context, so they are valid only while dddContext stays open.
  pdev->modelFile = &pdev->dddContext->primary;
  pdev->modelFile2 = &pdev->dddContext->shared;

  pdev->printerData = static_cast<std::uint8_t*>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, tarndm::kPrinterDataSize));
  if (pdev->printerData == nullptr || pd_LoadPrinterData(printer, pdev->printerData, pdev->dddContext) != 1) {
    ADD_FAILURE() << "no printer data";
    return nullptr;
  }

  // The settings as the UI plug-in's DEVMODE would bring them: the model's
  // defaults, of which the PDEV keeps the document part.
  std::vector<std::uint8_t> settings(tarndm::kDriverDevmodeSize, 0);
  // The defaults get a printer data buffer of their own, so pdev->printerData keeps what
  // pd_LoadPrinterData read.
  std::vector<std::uint8_t> scratch(tarndm::kPrinterDataSize, 0);
  if (!fid_BuildDefaults(pdev->dddContext, settings.data(), scratch.data(), PrinterName(printer).c_str())) {
    ADD_FAILURE() << "no default settings";
    return nullptr;
  }
  // The PDEV's settings end with their document part.
  dml_SetValueV(settings.data(), nullptr, fid::kDriverExtra, tarndm::kTypeWord, sizeof(std::uint16_t),
                tarndm::kDriverExtraSize);
  // Only the document part is copied; the rest of devmode stays zero.
  std::memcpy(pdev->devmode, settings.data(), tarndm::kDocumentPartSize);

  pdev->copyCount = static_cast<std::uint32_t>(gd_GetSettingShort(pdev, tarndraw::fid::kCopies));
  // Dots per inch for GDI. The model's defaults leave the scale 0, which
  // counts as 100 (as for GDIINFO's millimetres) rather than giving 0.
  const std::int32_t scale = gd_GetSettingShort(pdev, tarndraw::fid::kScale);
  // Multiplying before dividing keeps the precision in integers: 600 dpi at scale 50 gives 600 *
  // 50 / 100 = 300, and at scale 0 it gives 600 * 100 / 100 = 600.
  pdev->logPixels = static_cast<std::uint32_t>(gd_GetSettingShort(pdev, tarndraw::fid::kResolution) *
                                               (scale > 0 ? scale : 100) / 100);
  pdev->fax.faxModel = utl_GetModelKind(pdev->modelFile) == kModelKindFax ? 1 : 0;
  // The escapes for applications start switched off without overrides, as
  // GDIINFO's filling leaves them; a model that refuses them keeps them so.
  if (job_InitExtensionState(pdev) != 0) gd_ExtStateInit(&pdev->extState, 0, 0, 0);
  if (setup.geometry && gd_ComputePaperGeometry(pdev) != 1) {
    ADD_FAILURE() << "no paper geometry";
    return nullptr;
  }
  // Ownership passes to the caller. All three fields must be cleared: with pdev alone cleared, the
  // guard would destroy the heap and drop the binding under the PDEV being returned.
  guard.pdev = nullptr;
  guard.heap = nullptr;
  guard.bound = false;
  return pdev;
}

void FreePdev(DriverPdev* pdev) {
  if (pdev == nullptr) return;
  // The palette is an engine object outside the PDEV's heap, so it is deleted while the PDEV can
  // still be read.
  if (pdev->palette != nullptr) EngDeletePalette(pdev->palette);
  pdev->palette = nullptr;
  gd_FreePdev(pdev);  // as the driver's disable frees it, heap and all
  dml_FreeLibrary();
}

void SetSetting(DriverPdev* pdev, std::uint16_t id, std::int64_t value) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder current;
  // The current value is read only to learn the setting's type, so callers need not know it. A
  // failed ASSERT leaves this function but not the calling test.
  ASSERT_EQ(tarndm::kDmaOk, dml_GetValue(id, pdev->devmode, pdev->printerData, &type, &size, &current)) << id;
  tarncore::FidValueHolder h;
  h.SetRaw(static_cast<std::uint64_t>(value));
  ASSERT_EQ(tarndm::kDmaOk, dml_SetValue(id, pdev->devmode, pdev->printerData, type,
                                         fid_ValueSize(h.bytes, type, -1), h.bytes))
      << id;
}

void SetSettingText(DriverPdev* pdev, std::uint16_t id, const std::u16string& text) {
  // A string is passed as the address of a pointer, with its size in bytes including the
  // terminator: "Letter" gives (6 + 1) * 2 = 14.
  const char16_t* p = text.c_str();
  ASSERT_EQ(tarndm::kDmaOk, dml_SetValue(id, pdev->devmode, pdev->printerData, tarndm::kTypeString,
                                         static_cast<std::int32_t>((text.size() + 1) * sizeof(char16_t)), &p))
      << id;
}

std::int64_t GetSetting(DriverPdev* pdev, std::uint16_t id) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder h;
  EXPECT_EQ(tarndm::kDmaOk, dml_GetValue(id, pdev->devmode, pdev->printerData, &type, &size, &h)) << id;
  // Narrowing to the setting's own type before widening gives the right sign: the bits 0x8001 read
  // as 32769 from a word but as -32767 from a short.
  switch (type) {
    case tarndm::kTypeShort: return static_cast<std::int16_t>(h.Raw());
    case tarndm::kTypeWord: return static_cast<std::uint16_t>(h.Raw());
    case tarndm::kTypeByte: return static_cast<std::uint8_t>(h.Raw());
    case tarndm::kTypeDword: return static_cast<std::uint32_t>(h.Raw());
    default: return static_cast<std::int32_t>(h.Raw());
  }
}

PdevTest::PdevTest() : driver_(root_, {.resourceFile = true}) {}

void PdevTest::SetUp() {
  ASSERT_EQ(driver_.Install(), "");
  // The data-model library is installed beside the driver.
  ASSERT_TRUE(driver_.CopyIn(TARN_DML_LIBRARY, "libtarndm64.so"));
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, nullptr));
  pdev_ = MakePdev(printer_);
  ASSERT_NE(pdev_, nullptr);
}

// GoogleTest calls this even when SetUp failed half way, so each member may still be null here.
void PdevTest::TearDown() {
  FreePdev(pdev_);
  pdev_ = nullptr;
  for (HANDLE h : extraPrinters_) ClosePrinter(h);
  extraPrinters_.clear();
  if (printer_ != nullptr) ClosePrinter(printer_);
  printer_ = nullptr;
  dml_RemoveFromCore();
  fid_InstallDirectDataModel();
  driver_.Remove();
}

HANDLE PdevTest::AddModelPrinter(const std::string& source, const std::string& file, const char16_t* printerName) {
  std::string errors;
  if (!driver_.Compile(source, file + ".DDD", file + "F.DDD", &errors)) {
    ADD_FAILURE() << errors;
    return nullptr;
  }
  // Widens the name character by character, which suits ASCII file names only.
  std::u16string dataFile(file.begin(), file.end());
  dataFile += u".DDD";
  std::u16string driverName = std::u16string(printerName) + u" driver";
  if (!driver_.AddPrinter(printerName, driverName.c_str(), dataFile.c_str())) {
    ADD_FAILURE() << "cannot install the printer (error " << GetLastError() << ")";
    return nullptr;
  }
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &h, nullptr)) {
    ADD_FAILURE() << "cannot open the printer";
    return nullptr;
  }
  // From here the fixture owns the handle; the caller must not close it.
  extraPrinters_.push_back(h);
  return h;
}

void PdevTest::AddForm(const char16_t* name, LONG width, LONG length, RECTL imageableArea) {
  // The caller has to count as an administrator before the printer is opened with full access.
  tarn_SetSpoolerCallerAdmin(1);
  HANDLE admin = nullptr;
  PRINTER_DEFAULTSW full{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &admin, &full));
  FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(name), {width, length}, imageableArea};
  // EXPECT rather than ASSERT, so that a refused form still gets the handle closed and the
  // caller's rights put back.
  EXPECT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&form)));
  ClosePrinter(admin);
  tarn_SetSpoolerCallerAdmin(0);
}

void PdevTest::UsePrinter(HANDLE printer, PdevSetup setup) {
  // The old PDEV goes first, so pointers a test took from it are dangling afterwards. If the new
  // one cannot be built, pdev_ is null, which TearDown accepts.
  FreePdev(pdev_);
  pdev_ = MakePdev(printer, setup);
  ASSERT_NE(pdev_, nullptr);
}

}  // namespace ddtest
