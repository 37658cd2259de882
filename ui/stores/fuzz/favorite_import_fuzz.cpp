// libFuzzer target: the input is a favourite export file as a user hands it
// over (from another computer, or made by hand). It is imported on a
// printer of the spooler stand-in with the sample's favourites; any crash,
// leak or undefined behaviour is a finding, and so is a refused file that
// leaves a favourite stored.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/favorites.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/winspool.h"
#include "tarnstore/pd_user.h"
#include "tarnui/favorite_file.h"
#include "tarnui/favorites_state.h"

namespace {

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "favorite_import_fuzz: %s\n", what);
  std::abort();
}

// The sample installed once for the whole run, its presets made.
class Printer {
 public:
  Printer() {
    if (!driver_.Install().empty()) Die("cannot install the sample driver");
    PRINTER_DEFAULTSW full{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, &full))
      Die("cannot open the sample printer");
    model_ = ddd_OpenContext(printer_);
    if (!model_) Die("cannot open the sample model");
    if (!fid_BuildDefaults(model_, devmode_.data(), printerData_.data(), tarn::testing::kSamplePrinterName))
      Die("cannot build the default settings");
    max_ = fav_GetMaxFavorites(model_);
    order_.assign(static_cast<std::size_t>(max_), 0);
    if (!pd_CreatePresetFavorites(printer_, model_, tarn::testing::kSamplePrinterName, order_.data(), max_))
      Die("cannot make the presets");
    path_ = root_.path() + "/favourite.ini";
  }
  ~Printer() {
    if (model_) ddd_CloseContext(model_);
    if (printer_) ClosePrinter(printer_);
    driver_.Remove();
  }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void Run(const std::uint8_t* data, std::size_t size) {
    {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::u16string path(path_.begin(), path_.end());
    const tarnui::FavoriteFileContext context{printer_, model_, devmode_.data(), printerData_.data(), max_};
    std::vector<std::uint8_t> settings(tarndm::kDriverDevmodeSize, 0);
    WCHAR name[tarnui::kSaveNameChars] = {}, comment[tarnui::kFavoriteCommentChars] = {};
    WORD number = 0;
    const int stored = fav_ReadExportFile(context, order_.data(), path.c_str(), settings.data(), name, comment,
                                          &number);
    const WORD free = static_cast<WORD>(pd_FindFreeFavoriteIndex(order_.data(), max_));
    WCHAR key[64];
    wsprintfW(key, tarndevmode::kFavoriteKeyFormat, static_cast<unsigned>(free));
    if (!stored) {
      void* value = nullptr;
      DWORD valueSize = 0;
      if (pd_ReadUserValueAlloc(printer_, model_, &value, &valueSize, nullptr, key, tarndevmode::kFavoriteNameValue) ==
          0)
        Die("a refused file left a favourite stored");
      if (pd_ReadFavoriteMarginCount(printer_, model_, free) != 0) Die("a refused file left margins stored");
      return;
    }
    if (number != free) Die("the favourite was not stored under the free number");
    // Every input starts from the same store.
    pd_DeleteFavoriteMargins(printer_, model_, number);
    pd_DeleteUserSubkey(printer_, model_, key);
  }

 private:
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  int max_ = 0;
  std::vector<WORD> order_;
  std::string path_;
  std::vector<std::uint8_t> devmode_ = std::vector<std::uint8_t>(tarndm::kDriverDevmodeSize, 0);
  std::vector<std::uint8_t> printerData_ = std::vector<std::uint8_t>(tarndm::kPrinterDataSize, 0);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  // Export files are small; the profile functions refuse huge ones anyway.
  if (size > 64 * 1024) return 0;
  static Printer printer;
  printer.Run(data, size);
  return 0;
}
