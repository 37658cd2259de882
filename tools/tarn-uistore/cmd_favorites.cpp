// favorites, save, show, export, import: a printer's favourites and the
// favourite export file.
//
//   tarn-uistore favorites PRINTER
//       one line per favourite in display order: "<number> <preset|user>
//       <name>"; the model's presets are made when the printer has none
//   tarn-uistore save PRINTER NAME [--comment TEXT] [--margins CODE=T,B,R,L]... [ID=VALUE]...
//       the model's default settings with the pairs applied (numbers; text
//       settings take the text) saved as a new user favourite, as the save
//       dialog saves it; --margins gives the user's margins of a paper (0.1
//       mm, as printed) and puts the user's margins in use
//   tarn-uistore show PRINTER NUMBER
//       the favourite: name, comment, every setting an export may record
//       ("<id>=<value>") and its margins as printed ("margin <code>=T,B,R,L")
//   tarn-uistore export PRINTER NUMBER FILE
//   tarn-uistore import PRINTER FILE [--name NAME]
//       the favourite export file; an imported favourite is added at the end
//       of the list, its number printed. --name stores it under another
//       name than the file's; a name another favourite bears is refused
//       (nothing is stored), as the manager refuses it
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarncore/setting_ids.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/favorites.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/tarnplat.h"
#include "tarnui/favorite_file.h"
#include "tarnui/favorites_state.h"
#include "tarnui/keyed_list.h"
#include "tarnui/margins.h"
#include "tarnui/option_list.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_units.h"
#include "tarntool/error_text.h"
#include "tarntool/numbers.h"
#include "tarntool/used_files.h"
#include "uistore.h"

namespace uistore {
namespace {

using tarnui::FavoritesState;

constexpr const char* kNameRule =
    "the name must have 1 to 32 characters, and only letters, digits, blanks, '-', '.' and '_'";

// A printer with its current settings and its favourites as a sheet's.
class Session {
 public:
  explicit Session(const char* name) : printer_(name) {
    if (!printer_.error().empty()) {
      error_ = printer_.error();
      return;
    }
    error_ = printer_.LoadSettings(&devmode_, &printerData_);
    if (!error_.empty()) return;
    sheet_.printer = printer_.handle();
    sheet_.model = printer_.model();
    if (!fav_CreateFavoritesState(&sheet_)) {
      error_ = "no memory";
      return;
    }
    state_ = static_cast<FavoritesState*>(pg_GetFavoritesState(&sheet_));
    if (!fav_LoadEntries(printer_.handle(), printer_.model(), state_, devmode_.data(), printerData_.data(),
                         printer_.name().c_str()))
      error_ = "the favourites of \"" + std::string(name) + "\" cannot be read";
  }
  ~Session() { fav_DestroyFavoritesState(&sheet_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& error() const { return error_; }
  HANDLE handle() const { return printer_.handle(); }
  DddContext* model() const { return printer_.model(); }
  FavoritesState* state() { return state_; }
  void* devmode() { return devmode_.data(); }
  void* printerData() { return printerData_.data(); }
  // Copies to judge changes on, leaving the settings as they are.
  std::vector<std::uint8_t> DevmodeCopy() const { return devmode_; }
  std::vector<std::uint8_t> PrinterDataCopy() const { return printerData_; }
  tarnui::FavoriteFileContext FileContext() {
    return {handle(), model(), devmode(), printerData(), state_->maxFavorites};
  }
  std::vector<WORD> Order() {
    std::vector<WORD> order(static_cast<std::size_t>(state_->maxFavorites), 0);
    fav_ReadOrderList(handle(), model(), order.data(), state_->maxFavorites, printer_.name().c_str());
    return order;
  }
  // Favourite n's settings, name and comment; false when it does not read.
  bool Read(WORD n, std::vector<std::uint8_t>* settings, std::u16string* name, std::u16string* comment,
            DWORD* flag) {
    settings->assign(tarndm::kDriverDevmodeSize, 0);
    WCHAR nameText[tarnui::kSaveNameChars] = {}, commentText[tarnui::kFavoriteCommentChars] = {};
    if (!pd_ReadFavorite(handle(), model(), devmode(), printerData(), n, settings->data(), nameText,
                         tarnui::kSaveNameChars, commentText, tarnui::kFavoriteCommentChars, flag,
                         state_->maxFavorites))
      return false;
    *name = nameText;
    *comment = commentText;
    return true;
  }
  // Why favourite n does not read: the printer has none of that number, or
  // its stored copy cannot be read.
  std::string Unread(WORD n) {
    for (std::int32_t i = 0; i < itm_ListCount(state_->entries); ++i)
      if (static_cast<const tarnui::FavoriteEntry*>(uiu_ListDataAt(state_->entries, i))->number == n)
        return "favourite " + std::to_string(n) + " cannot be read";
    return "\"" + Utf8(printer_.name().c_str()) + "\" has no favourite " + std::to_string(n) +
           " (tarn-uistore favorites lists them)";
  }

 private:
  Printer printer_;
  std::vector<std::uint8_t> devmode_, printerData_;
  tarnui::SheetState sheet_;
  FavoritesState* state_ = nullptr;
  std::string error_;
};

bool ParseNumber(const char* text, WORD* out) {
  return tarntool::ParseNumber(text, 1, 0xFFFF, out, tarntool::NumberForm::kDecimal);
}

// A setting's FunctionID (decimal, or 0x hex) as given on the command line.
bool ParseSettingId(const std::string& text, long long* id) {
  return tarntool::ParseNumber(text, 1, 0xFFFF, id, tarntool::NumberForm::kDecimalOrHex);
}

// Whether a favourite keeps setting `id`: one of the document's settings,
// which its DEVMODE holds (a printer's own, in its settings block, or a
// user's own setting is not).
bool KeptInFavorite(std::uint16_t id) {
  for (std::uint32_t row = 0;; ++row) {
    std::uint16_t area = 0;
    if (!fid_GetRangeArea(row, &area)) return false;
    for (std::uint32_t i = 0;; ++i) {
      const std::uint16_t at = fid_GetRangeItemId(row, i);
      if (at == 0) break;
      if (at == id) return area != tarndm::kAreaPrinterData;
    }
  }
}

// "ID=VALUE" applied to the settings; empty when done, else what failed
// (*wrongLine set when the command line itself is wrong: no ID=VALUE, no
// setting ID, no number for a number setting, and with `keptOnly` a
// setting a favourite does not keep).
std::string ApplyPair(const char* pair, void* devmode, void* printerData, bool* wrongLine = nullptr,
                      bool keptOnly = false) {
  bool ignored = false;
  bool& wrong = wrongLine ? *wrongLine : ignored;
  wrong = true;
  const char* equals = std::strchr(pair, '=');
  if (!equals) return "not ID=VALUE: " + tarntool::Quoted(pair);
  const std::string idText(pair, equals);
  long long id = 0;
  if (!ParseSettingId(idText, &id)) return "not a setting ID: " + tarntool::Quoted(idText);
  wrong = false;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder current;
  if (fid_GetValue(static_cast<std::uint16_t>(id), devmode, printerData, &type, &size, &current) != tarndm::kDmaOk) {
    wrong = true;  // as tarn-print refuses a setting the model lacks
    return "the printer's model has no setting " + idText;
  }
  // A setting the favourite would not keep is refused, not dropped unsaid:
  // the device name is the printer's, written whenever a favourite is read.
  if (keptOnly && id == tarncore::fid::kDeviceName) {
    wrong = true;
    return "a favourite does not keep setting " + idText + " (the device name: the printer's name takes its place)";
  }
  if (keptOnly && !KeptInFavorite(static_cast<std::uint16_t>(id))) {
    wrong = true;
    return "a favourite does not keep setting " + idText +
           " (the printer's own or the user's settings are set by printing, tarn-print --set)";
  }
  std::uint16_t rc = 0;
  if (type == tarndm::kTypeString) {
    const std::u16string text = Wide(equals + 1);
    const WCHAR* address = text.c_str();
    rc = fid_SetValue(static_cast<std::uint16_t>(id), devmode, printerData, type,
                      static_cast<std::int32_t>((text.size() + 1) * sizeof(WCHAR)), &address);
  } else {
    long long value = 0;
    if (!tarntool::ParseNumber(equals + 1, INT32_MIN, UINT32_MAX, &value, tarntool::NumberForm::kDecimalOrHex)) {
      wrong = true;
      return "setting " + idText + " takes a number, not " + tarntool::Quoted(equals + 1);
    }
    if (std::string outside = tarntool::NumberOutsideSetting(static_cast<WORD>(id), value); !outside.empty()) {
      wrong = true;
      return outside;
    }
    tarncore::FidValueHolder holder;
    holder.SetRaw(static_cast<std::uint64_t>(value));
    rc = fid_SetValue(static_cast<std::uint16_t>(id), devmode, printerData, type, size, holder.bytes);
    // What the setting keeps must be the number given (an on/off setting
    // keeps 9 as 1).
    std::int64_t held = 0;
    if (rc == tarndm::kDmaOk && (!fid_GetNumber(static_cast<std::uint16_t>(id), devmode, printerData, &held) || held != value)) {
      wrong = true;
      return "setting " + idText + " cannot hold " + std::to_string(value);
    }
  }
  if (rc == tarndm::kDmaOk) return {};
  wrong = true;  // a value the model refuses is a wrong command line, as for tarn-print
  return "setting " + idText + " refuses the value";
}

// The setting of an "ID=VALUE" pair when it holds a number; 0 otherwise.
std::uint16_t NumberSettingOf(const char* pair, void* devmode, void* printerData) {
  long long id = 0;
  const char* equals = std::strchr(pair, '=');
  if (!equals || !ParseSettingId(std::string(pair, equals), &id)) return 0;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder value;
  if (fid_GetValue(static_cast<std::uint16_t>(id), devmode, printerData, &type, &size, &value) != tarndm::kDmaOk ||
      type == tarndm::kTypeString)
    return 0;
  return static_cast<std::uint16_t>(id);
}

// A number setting's value as the user gave it.
std::string ValueText(std::uint16_t id, void* devmode, void* printerData) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder value;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &value) != tarndm::kDmaOk) return "?";
  return std::to_string(fid_ValueToInt(type, &value));
}

std::string ApplyNumber(std::uint16_t id, long long value, void* devmode, void* printerData) {
  const std::string pair = std::to_string(id) + "=" + std::to_string(value);
  return ApplyPair(pair.c_str(), devmode, printerData);
}

// Why the model's rules refuse the number settings given beside the others
// (empty when they do not): a setting a rule refuses as a control refuses
// the user's choice, one a rule would change, or one whose value fires a
// rule that only refuses. Judged on copies; the settings stay as given.
std::string RuleRefusal(Session& s, const std::vector<std::uint16_t>& numbers) {
  if (numbers.empty()) return {};
  const auto refused = [&](std::uint16_t id, const std::u16string& text) {
    return "setting " + std::to_string(id) + " cannot be " + ValueText(id, s.devmode(), s.printerData()) +
           " with the other settings: " +
           (text.empty() ? std::string("the printer's model rules do not allow the combination") : Utf8(text.c_str()));
  };
  const auto given = [&numbers](std::uint16_t id) {
    return std::find(numbers.begin(), numbers.end(), id) != numbers.end();
  };
  tarndevmode::DmRuleRefusal judged;
  const int judgedFound = dm_FindRefusedSetting(s.handle(), s.model(), s.devmode(), s.printerData(), numbers, &judged);
  if (judgedFound == 0) return "the printer's model rules cannot be applied to the settings";
  if (judgedFound == 2) return refused(judged.setting, judged.text);
  std::vector<std::uint8_t> devmode = s.DevmodeCopy(), block = s.PrinterDataCopy();
  std::vector<tarndevmode::DmRuleChange> applied;
  if (dm_ApplyModelRules(s.handle(), s.model(), devmode.data(), block.data(), &applied) != 1)
    return "the printer's model rules cannot be applied to the settings";
  for (const tarndevmode::DmRuleChange& rule : applied)
    for (const std::uint16_t id : rule.settings)
      if (given(id)) return refused(id, rule.text);
  tarndevmode::DmRuleRefusal rule;
  const int found = dm_FindRefusingRule(s.handle(), s.model(), s.devmode(), s.printerData(), &rule);
  if (found == 0) return "the printer's model rules cannot be applied to the settings";
  if (found != 2) return {};
  if (given(rule.setting)) return refused(rule.setting, rule.text);
  for (const std::uint16_t id : rule.conditions)
    if (given(id)) return refused(id, rule.text);
  return {};
}

// "CODE=T,B,R,L": a paper code and its margins (tenths of a millimetre, top,
// bottom, right, left as the page lies), each a whole decimal number.
bool ParseMargins(const std::string& text, WORD* code, LONG oriented[4]) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || !tarntool::ParseNumber(text.substr(0, equals), 1, 0xFFFF, code))
    return false;
  std::size_t at = equals + 1;
  for (int side = 0; side < 4; ++side) {
    const std::size_t end = side < 3 ? text.find(',', at) : text.size();
    if (end == std::string::npos ||
        !tarntool::ParseNumber(text.substr(at, end - at), INT32_MIN, INT32_MAX, &oriented[side]))
      return false;
    at = end + 1;
  }
  return true;
}

int Favorites(int argc, char** argv) {
  if (argc != 1) return UsageError("favorites takes PRINTER");
  Session s(argv[0]);
  if (!s.error().empty()) return Fail(s.error());
  for (std::int32_t i = 0; i < itm_ListCount(s.state()->entries); ++i) {
    const auto* entry = static_cast<const tarnui::FavoriteEntry*>(uiu_ListDataAt(s.state()->entries, i));
    std::printf("%u %s %s\n", unsigned(entry->number),
                entry->userFlag == tarndevmode::kPresetFavoriteFlag ? "preset" : "user", Utf8(entry->name).c_str());
  }
  return 0;
}

int Save(int argc, char** argv) {
  if (argc < 2) return UsageError("save takes PRINTER NAME [--comment TEXT] [--margins CODE=T,B,R,L]... [ID=VALUE]...");
  Session s(argv[0]);
  if (!s.error().empty()) return Fail(s.error());
  FavoritesState* state = s.state();
  // A name or comment longer than the store keeps is refused, not cut.
  const std::u16string name = Wide(argv[1]);
  if (name.size() >= static_cast<std::size_t>(tarnui::kSaveNameChars))
    return Fail("the name has more than " + std::to_string(tarnui::kFavoriteNameBytes) + " characters");
  lstrcpynW(state->saveName, name.c_str(), tarnui::kSaveNameChars);
  std::vector<const char*> margins;
  std::vector<std::uint16_t> numbers;  // the number settings given
  for (int i = 2; i < argc; ++i) {
    const bool takesValue = std::strcmp(argv[i], "--comment") == 0 || std::strcmp(argv[i], "--margins") == 0;
    if (takesValue && i + 1 >= argc)
      return UsageError(std::string(argv[i]) + (std::strcmp(argv[i], "--comment") == 0 ? " needs a text"
                                                                                      : " needs CODE=T,B,R,L"));
    bool wrongLine = false;
    if (std::strcmp(argv[i], "--comment") == 0) {
      const std::u16string comment = Wide(argv[++i]);
      if (comment.size() >= static_cast<std::size_t>(tarnui::kFavoriteCommentChars))
        return Fail("the comment has more than " + std::to_string(tarnui::kFavoriteCommentBytes) + " characters");
      lstrcpynW(state->comment, comment.c_str(), tarnui::kFavoriteCommentChars);
    } else if (std::strcmp(argv[i], "--margins") == 0) {
      margins.push_back(argv[++i]);
    } else if (argv[i][0] == '-' && std::strchr(argv[i], '=') == nullptr) {
      return UsageError("unknown option " + tarntool::Quoted(argv[i]));
    } else if (std::string e = ApplyPair(argv[i], s.devmode(), s.printerData(), &wrongLine, true);
               !e.empty()) {
      return wrongLine ? Refused(e) : Fail(e);
    } else if (std::uint16_t id = NumberSettingOf(argv[i], s.devmode(), s.printerData())) {
      numbers.push_back(id);
    }
  }
  // Each number must be one the printer's model offers, as printing asks
  // (checked once all are set: a value may be offered only beside another).
  for (std::uint16_t id : numbers)
    if (!dm_ValueOffered(s.model(), id, s.devmode(), s.printerData(), tarndevmode::kMergeForDocument))
      return Refused("setting " + std::to_string(id) + " cannot be " + ValueText(id, s.devmode(), s.printerData()) +
                     ": the printer's model does not offer it");
  // A pair the model's rules refuse is refused as printing and the sheet
  // refuse it: a favourite the sheet would turn into other settings when
  // picked is not stored.
  if (std::string refusal = RuleRefusal(s, numbers); !refusal.empty()) return Refused(refusal);
  // Every margin given is checked before any is stored: a refused one
  // leaves the user's margins as they were.
  struct PaperMargins {
    WORD code;
    LONG oriented[4];  // top, bottom, right, left
  };
  std::vector<PaperMargins> given;
  for (const char* m : margins) {
    PaperMargins p{};
    if (!ParseMargins(m, &p.code, p.oriented))
      return UsageError("--margins takes CODE=T,B,R,L (a paper code and four whole tenths of a millimetre), not " +
                        tarntool::Quoted(m));
    given.push_back(p);
  }
  if (!given.empty()) {
    for (auto [id, value] : {std::pair<std::uint16_t, long long>{tarnui::kFidUserMarginsInUse, 1},
                             {tarnui::kFidMarginStore, 1}})
      if (std::string e = ApplyNumber(id, value, s.devmode(), s.printerData()); !e.empty()) return Fail(e);
    for (std::size_t i = 0; i < given.size(); ++i) {
      const PaperMargins& p = given[i];
      // The margin page's check of an edited margin: each side's pair,
      // against the paper's size as the orientation lays it.
      const tarnui::MarginSettings settings{s.model(), s.devmode(), s.printerData()};
      const LONG pageOrder[4] = {p.oriented[3], p.oriented[0], p.oriented[2], p.oriented[1]};  // l, t, r, b
      const int across = mrg_CheckMarginsFit(s.handle(), settings, p.code, 0, pageOrder, nullptr, nullptr, false, 0);
      const int along = mrg_CheckMarginsFit(s.handle(), settings, p.code, 1, pageOrder, nullptr, nullptr, false, 0);
      if (across == tarnui::kMarginsUnchecked || along == tarnui::kMarginsUnchecked)
        return Fail("--margins " + std::string(margins[i]) + ": the printer's model has no paper " +
                    std::to_string(p.code));
      if (across != tarnui::kMarginsFit || along != tarnui::kMarginsFit)
        return Fail("--margins " + std::string(margins[i]) + ": the margins do not fit paper " +
                    std::to_string(p.code) +
                    " (none may be negative, and each side's pair must leave room on the paper)");
    }
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder orientation;
    if (fid_GetValue(tarnui::kFidOrientation, s.devmode(), s.printerData(), &type, &size, &orientation) !=
        tarndm::kDmaOk)
      return Fail("the orientation cannot be read");
    WCHAR* modelPath = nullptr;
    if (ddd_GetRegistryPath(&s.model()->primary, 0, &modelPath) != 0 || !modelPath)
      return Fail("the model names no registry path");
    std::string failed;
    for (const PaperMargins& p : given)
      if (mrg_PutUserMargins(s.handle(), s.model(), p.code, p.oriented, modelPath,
                             static_cast<int>(fid_ValueToDword(type, &orientation))) != 1) {
        failed = "the margins of paper " + std::to_string(p.code) + " cannot be stored";
        break;
      }
    ddd_FreeBuffer(modelPath);
    if (!failed.empty()) return Fail(failed);
  }
  switch (fav_SaveFavorite(s.handle(), s.model(), state, s.devmode(), s.printerData())) {
    case tarnui::SaveResult::kSaved:
      break;
    case tarnui::SaveResult::kNameInvalid:
      return Fail(kNameRule);
    case tarnui::SaveResult::kPresetName:
      return Fail("a preset favourite bears the name");
    case tarnui::SaveResult::kListFull:
      return Fail("the list is full: " + std::to_string(state->maxFavorites) + " favourites");
    case tarnui::SaveResult::kStoreFailed:
      return Fail("the favourite cannot be stored");
  }
  std::printf("%u\n", unsigned(static_cast<tarnui::FavoriteEntry*>(uiu_ListDataAt(state->entries, 0))->number));
  return 0;
}

int Show(int argc, char** argv) {
  WORD n = 0;
  if (argc != 2 || !ParseNumber(argv[1], &n)) return UsageError("show takes PRINTER NUMBER");
  Session s(argv[0]);
  if (!s.error().empty()) return Fail(s.error());
  std::vector<std::uint8_t> settings;
  std::u16string name, comment;
  DWORD flag = 0;
  if (!s.Read(n, &settings, &name, &comment, &flag)) return Fail(s.Unread(n));
  std::printf("name %s\ncomment %s\nflag %u\n", Utf8(name.c_str()).c_str(), Utf8(comment.c_str()).c_str(),
              unsigned(flag));
  for (std::uint32_t row = 0;; ++row) {
    std::uint16_t area = 0;
    if (!fid_GetRangeArea(row, &area)) break;
    if (area == tarndm::kAreaPrinterData) continue;
    for (std::uint32_t i = 0;; ++i) {
      const std::uint16_t id = fid_GetRangeItemId(row, i);
      if (id == 0) break;
      std::uint16_t type = 0;
      std::int32_t size = 0;
      tarncore::FidValueHolder value;
      if (fid_GetValue(id, settings.data(), s.printerData(), &type, &size, &value) != tarndm::kDmaOk ||
          !fav_IsExportedSetting(id, type))
        continue;
      if (type == tarndm::kTypeString) {
        // Text fields may lie at odd offsets: copied out, not read in place.
        std::u16string text(static_cast<std::size_t>(size > 0 ? size : 0) / sizeof(WCHAR), u'\0');
        if (!text.empty()) std::memcpy(text.data(), value.Pointer(), text.size() * sizeof(WCHAR));
        std::printf("%u=%s\n", unsigned(id), Utf8(text.substr(0, text.find(u'\0')).c_str()).c_str());
        continue;
      }
      WCHAR text[32];
      if (!opt_FormatValue(type, &value, text, 32)) continue;
      std::printf("%u=%s\n", unsigned(id), Utf8(text).c_str());
    }
  }
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder orientation;
  if (fid_GetValue(tarnui::kFidOrientation, settings.data(), s.printerData(), &type, &size, &orientation) !=
      tarndm::kDmaOk)
    return Fail("the orientation cannot be read");
  HKEY key = nullptr;
  const DWORD count = pd_ReadFavoriteMarginCount(s.handle(), s.model(), n);
  if (count && pd_OpenFavoriteMarginKey(s.handle(), s.model(), &key, n)) {
    for (DWORD i = 0, found = 0; found < count && i < count + 1; ++i) {
      WCHAR code[tarndevmode::kMarginValueNameChars];
      LONG m[4];
      if (!pd_ReadMarginValueAt(s.handle(), key, i, static_cast<int>(fid_ValueToDword(type, &orientation)), code, m))
        continue;  // the count value
      ++found;
      std::printf("margin %s=%ld,%ld,%ld,%ld\n", Utf8(code).c_str(), long(m[0]), long(m[1]), long(m[2]),
                  long(m[3]));
    }
    RegCloseKey(key);
  }
  return 0;
}

int Export(int argc, char** argv) {
  WORD n = 0;
  if (argc != 3 || !ParseNumber(argv[1], &n)) return UsageError("export takes PRINTER NUMBER FILE");
  const std::string failed = "favourite " + std::to_string(n) + " cannot be exported to \"" + argv[2] + "\"";
  // A file the export may not be written to, or one the run keeps (the
  // settings store, the spool and driver folders, this program), is
  // refused before any work.
  std::string target;
  std::vector<tarntool::UsedFile> used = tarntool::PlatformFiles();
  used.push_back(tarntool::ThisProgram());
  if (tarn_MapPath(tarntool::WindowsPathOfArgument(argv[2]), target))
    if (const std::string clash = tarntool::OutputClash({{target, "the export file"}}, used); !clash.empty())
      return UsageError(clash);
  if (!target.empty() && !tarn_CanReplaceWholeFile(target))
    return Fail(failed + ": " + (errno == EACCES || errno == EPERM ? "the file may not be written" : std::strerror(errno)));
  Session s(argv[0]);
  if (!s.error().empty()) return Fail(s.error());
  std::vector<std::uint8_t> settings;
  std::u16string name, comment;
  DWORD flag = 0;
  if (!s.Read(n, &settings, &name, &comment, &flag)) return Fail(s.Unread(n));
  // A preset comes with the printer's model, on every printer of it: only
  // the user's own favourites are exported, as in the favourites manager.
  if (flag == tarndevmode::kPresetFavoriteFlag)
    return Fail("favourite " + std::to_string(n) + " (\"" + Utf8(name.c_str()) +
                "\") is a preset of the printer's model; only your own favourites can be exported");
  SetLastError(0);
  const int written = fav_WriteExportFile(s.FileContext(), settings.data(), n, name.c_str(), comment.c_str(),
                                          tarntool::WindowsPathOfArgument(argv[2]).c_str());
  if (written != tarnui::kExportWritten) {
    if (written == tarnui::kExportSettingsFailed)
      return Fail(failed + ": its settings could not be put into a favourite file");
    switch (GetLastError()) {
      case ERROR_NO_DATA: return Fail(failed + ": its reader went away before it had the whole file");
      case ERROR_ACCESS_DENIED: return Fail(failed + ": the file may not be written");
      default: return Fail(tarntool::WithErrorWords(failed, GetLastError()));
    }
  }
  return 0;
}

int Import(int argc, char** argv) {
  const bool renamed = argc == 4 && std::strcmp(argv[2], "--name") == 0;
  if (argc != 2 && !renamed) return UsageError("import takes PRINTER FILE [--name NAME]");
  std::u16string newName;
  if (renamed) {
    newName = Wide(argv[3]);
    if (newName.size() >= static_cast<std::size_t>(tarnui::kSaveNameChars) || !fav_CheckName(newName.c_str(), false))
      return Fail(kNameRule);
  }
  Session s(argv[0]);
  if (!s.error().empty()) return Fail(s.error());
  // The import takes a free number and writes the list with it: no other
  // writer may come between.
  tarnui::FavoriteStoreLock lock;
  if (!lock.held()) return Fail("the favourites of \"" + std::string(argv[0]) + "\" are held by another program");
  std::vector<WORD> order = s.Order();
  std::vector<std::uint8_t> settings(tarndm::kDriverDevmodeSize, 0);
  WCHAR name[tarnui::kSaveNameChars] = {}, comment[tarnui::kFavoriteCommentChars] = {};
  WORD n = 0;
  tarnui::ImportRefusal refusal;
  const std::u16string path = tarntool::WindowsPathOfArgument(argv[1]);
  const std::string failed = "\"" + std::string(argv[1]) + "\" cannot be imported";
  // A file that is missing or may not be read is told apart from one that
  // is no export of this printer's model.
  if (std::string onDisk; tarn_MapPath(path, onDisk)) {
    const int fd = open(onDisk.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    const int error = fd < 0 ? errno : fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (fd >= 0) close(fd);
    if (error != 0) return Fail(failed + ": " + std::strerror(error));
  }
  const tarnui::FavoriteFileContext file = s.FileContext();
  if (fav_FindNewFavoriteNumber(s.handle(), s.model(), order.data(), file.maxFavorites) == 0)
    return Fail(failed + ": the list is full: " + std::to_string(file.maxFavorites) + " favourites");
  if (!fav_ReadExportFile(file, order.data(), path.c_str(), settings.data(), name, comment, &n, &refusal)) {
    if (!refusal.setting.empty())
      return Fail(failed + ": setting " + Utf8(refusal.setting.c_str()) + " cannot be " + Utf8(refusal.value.c_str()));
    if (fav_IsFileOfOtherModel(file, path.c_str()))
      return Fail(failed + ": it was exported from another printer model");
    return Fail(failed + ": it is no favourite export file");
  }
  // Two favourites under one name could not be told apart in the lists:
  // the stored copy goes again, and the user chooses another name.
  if (renamed) lstrcpynW(name, newName.c_str(), tarnui::kSaveNameChars);
  if (fav_FindEntryByName(s.state(), name)) {
    fav_RemoveStoredFavorite(s.handle(), s.model(), n);
    // The tool's own words, not the sheet's message (the sheet spells
    // the word its own way).
    return Fail("another favourite bears the name \"" + Utf8(name) + "\"" +
                (renamed ? "" : " (import it with --name NAME)"));
  }
  if (renamed && !pd_WriteFavorite(s.handle(), s.model(), n, nullptr, name, nullptr, nullptr)) {
    fav_RemoveStoredFavorite(s.handle(), s.model(), n);
    return Fail("the favourite cannot be stored");
  }
  // The new favourite's line goes at the end of the list.
  for (WORD& slot : order) {
    if (slot != 0) continue;
    slot = n;
    break;
  }
  if (!pd_WriteFavoriteIndex(s.handle(), s.model(), order.data(), static_cast<int>(order.size())))
    return Fail("the order list cannot be written");
  std::printf("%u\n", unsigned(n));
  return 0;
}

}  // namespace

TARN_UISTORE_COMMAND("favorites", "PRINTER", Favorites);
TARN_UISTORE_COMMAND("save", "PRINTER NAME [--comment TEXT] [--margins CODE=T,B,R,L]... [ID=VALUE]...", Save);
TARN_UISTORE_COMMAND("show", "PRINTER NUMBER", Show);
TARN_UISTORE_COMMAND("export", "PRINTER NUMBER FILE", Export);
TARN_UISTORE_COMMAND("import", "PRINTER FILE [--name NAME]", Import);

}  // namespace uistore
