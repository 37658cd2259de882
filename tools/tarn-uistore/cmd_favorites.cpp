// favorites, export, import: a printer's favourites as the main page lists
// them, and the favourite export file.
//
//   tarn-uistore favorites PRINTER     one line per favourite in display order:
//                                      "<number> <preset|user> <name>"; the
//                                      model's presets are made when the
//                                      printer has no order list yet
#include <cstdio>
#include <vector>

#include "tarndevmode/favorites.h"
#include "tarnmodelctx/ddd_context.h"
#include "uistore.h"

namespace uistore {
namespace {

constexpr DWORD kNameChars = 33;
constexpr DWORD kCommentChars = 256;
// Favourites beyond the model's presets that a user may keep.
constexpr int kUserFavoriteRoom = 23;

int MaxFavorites(DddContext* model) {
  DWORD count = 0;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  if (!ddd_GetIdRecord(model, tarndevmode::kFidPresetFavorites, nullptr, &count, nullptr, &record, &error))
    return kUserFavoriteRoom;
  ddd_FreeRecord(record);
  return static_cast<int>(count) + kUserFavoriteRoom;
}

int Favorites(int argc, char** argv) {
  if (argc != 1) return Fail("usage: favorites PRINTER");
  Printer printer(argv[0]);
  if (!printer.error().empty()) return Fail(printer.error());
  std::vector<std::uint8_t> devmode, printerData;
  if (std::string e = printer.LoadSettings(&devmode, &printerData); !e.empty()) return Fail(e);
  const int max = MaxFavorites(printer.model());
  std::vector<WORD> order(static_cast<std::size_t>(max), 0);
  if (!pd_ReadFavoriteIndex(printer.handle(), printer.model(), order.data(), max) &&
      !pd_CreatePresetFavorites(printer.handle(), printer.model(), printer.name().c_str(), order.data(), max))
    return Fail("the preset favourites cannot be made");
  for (WORD n : order) {
    if (n == 0) break;
    WCHAR name[kNameChars] = {};
    WCHAR comment[kCommentChars] = {};
    DWORD flag = 0;
    std::vector<std::uint8_t> settings(devmode.size(), 0);
    if (!pd_ReadFavorite(printer.handle(), printer.model(), devmode.data(), printerData.data(), n, settings.data(),
                         name, kNameChars, comment, kCommentChars, &flag, max))
      continue;  // the main page leaves out a favourite that does not read back
    std::printf("%u %s %s\n", unsigned(n), flag == tarndevmode::kPresetFavoriteFlag ? "preset" : "user",
                Utf8(name).c_str());
  }
  return 0;
}

int NotYet(int, char**) { return Fail("the favourite export file is not in this build yet"); }

}  // namespace

TARN_UISTORE_COMMAND("favorites", "PRINTER", Favorites);
TARN_UISTORE_COMMAND("export", "PRINTER NUMBER FILE", NotYet);
TARN_UISTORE_COMMAND("import", "PRINTER FILE", NotYet);

}  // namespace uistore
