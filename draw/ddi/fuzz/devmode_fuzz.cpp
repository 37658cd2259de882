// libFuzzer target: the input is a DEVMODE as an application (or a store)
// hands it over, in a heap block of exactly its length, and its length is
// what the caller vouches for. It is merged into the sample's default
// DEVMODE on a printer of the spooler stand-in (for a document, with the
// form database of the model configuration file, and for the device
// capabilities), and migrated into the current layout; any crash, read past
// the input, leak or undefined behaviour is a finding.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/migrate.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/winspool.h"

namespace {

// The form database maps bins, media and the collate field, and the merge
// takes it because setting 0x1451 is on in the defaults it merges into.
constexpr const char* kConfig =
    "[DME,1]\n"
    "bin.WindowsValue=1\n"
    "media.WindowsValue=1\n"
    "media.merge=1\n"
    "collate.merge=1\n"
    "resolution.merge=1\n";
constexpr WORD kFidFormDbMerge = 0x1451;

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "devmode_fuzz: %s\n", what);
  std::abort();
}

// The sample installed once for the whole run, with its default DEVMODE and
// settings block.
class Printer {
 public:
  Printer() {
    if (!driver_.Install().empty()) Die("cannot install the sample driver");
    if (!driver_.Write("VTQ8FAM.cfg", kConfig)) Die("cannot write the model configuration file");
    model_ = ddd_OpenContextForFile(driver_.PathWin(u"VTQ820D.DDD").c_str());
    if (!model_) Die("cannot open the sample model");
    if (!OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, nullptr))
      Die("cannot open the sample printer");
    if (!fid_BuildDefaults(model_, devmode_.data(), printerData_.data(), tarn::testing::kSamplePrinterName))
      Die("cannot build the default settings");
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder current;
    if (fid_GetValue(kFidFormDbMerge, devmode_.data(), printerData_.data(), &type, &size, &current) != 0 ||
        fid_SetValueTypedV(devmode_.data(), printerData_.data(), kFidFormDbMerge, type, std::int64_t{1}) != 0)
      Die("cannot switch the form database on");
  }
  ~Printer() {
    if (printer_) ClosePrinter(printer_);
    if (model_) ddd_CloseContext(model_);
    driver_.Remove();
  }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void Run(const std::uint8_t* input, DWORD size) {
    Merge(input, size, tarndevmode::kMergeForDocument, dm_MergeDevmode);
    Merge(input, size, tarndevmode::kMergeForDocument, dm_MergeDevmodeTraced);
    Merge(input, size, tarndevmode::kMergeForCapabilities, dm_MergeDevmode);
    std::vector<std::uint8_t> document(tarndm::kDocumentPartSize, 0);
    (void)dm_MigrateDevmode(input, size, document.data(), tarn::testing::kSamplePrinterName, model_);
  }

 private:
  using MergeFn = int (*)(DddContext*, void*, const void*, DWORD, void*, HANDLE, std::uint16_t);
  // Into copies of the defaults, so that every input starts from the same.
  void Merge(const std::uint8_t* input, DWORD size, std::uint16_t mode, MergeFn merge) {
    std::vector<std::uint8_t> dest = devmode_;
    std::vector<std::uint8_t> printerData = printerData_;
    (void)merge(model_, dest.data(), input, size, printerData.data(), printer_, mode);
  }

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  std::vector<std::uint8_t> devmode_ = std::vector<std::uint8_t>(tarndm::kDriverDevmodeSize, 0);
  std::vector<std::uint8_t> printerData_ = std::vector<std::uint8_t>(tarndm::kPrinterDataSize, 0);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  static Printer printer;
  // A block of exactly the input's length, so that any read past it is seen.
  std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[size]);
  if (size) std::memcpy(input.get(), data, size);
  printer.Run(input.get(), static_cast<DWORD>(size));
  return 0;
}
