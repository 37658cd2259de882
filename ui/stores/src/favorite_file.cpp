// The favourite export file: writer and reader over the profile functions.
#include "tarnui/favorite_file.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tarncore/data_model.h"
#include "tarncore/fid.h"
#include "tarncore/trace.h"
#include "tarncore/utils.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/favorites.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/winlocale.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/winprofile.h"
#include "tarnstore/pd_user.h"
#include "tarnui/favorites_state.h"
#include "tarnui/margins.h"
#include "tarnui/option_list.h"
#include "tarnui/ui_text.h"

using namespace tarnui;

namespace {

// Rows of the settings range table.
constexpr std::uint32_t kRangeRows = 13;

// Settings an export never records: the printer's own name and state, the
// selected favourite, and the margin page's working values (the margins
// travel in their own section).
constexpr std::uint16_t kNeverWritten[] = {1, 6, 260, 261, 374, 439, 442, 1824, 1825, 1826, 1827, 1828};
// Settings that hold a path or file name of the computer that wrote the
// file: a file must not point the importing printer at files of its
// choosing, so they are never taken from it.
constexpr std::uint16_t kPathSettings[] = {338, 1829, 1832, 1833, 1857};

// A value read from a key that is not there: no stored value can be this,
// for a value never holds a line break.
constexpr const WCHAR* kAbsent = u"\n";

bool Contains(const std::uint16_t* first, const std::uint16_t* last, std::uint16_t id) {
  return std::find(first, last, id) != last;
}

struct Devmode {
  void* p = dm_AllocDevmode(0);
  ~Devmode() {
    if (p) GlobalFree(p);
  }
};

std::u16string Decimal(long long value) {
  const std::string narrow = std::to_string(value);
  return std::u16string(narrow.begin(), narrow.end());
}

std::u16string PieceKey(int n) {
  WCHAR key[32];
  wsprintfW(key, kKeyPieceFormat, n);
  return key;
}

// The profile reader drops the blanks around a value and one pair of
// quotes enclosing it; a value it would change is written inside quotes of
// its own, which the reader takes off again, so that every text comes back
// byte for byte.
std::u16string Quoted(std::u16string_view value) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v'; };
  auto quote = [](char16_t c) { return c == u'"' || c == u'\''; };
  const bool needs = !value.empty() && (blank(value.front()) || blank(value.back()) ||
                                        (value.size() >= 2 && quote(value.front()) && value.back() == value.front()));
  return needs ? u'"' + std::u16string(value) + u'"' : std::u16string(value);
}

bool Write(LPCWSTR section, LPCWSTR key, LPCWSTR value, TarnProfileText* file) {
  return file->Write(section, key, Quoted(value).c_str()) != FALSE;
}

// A setting's value and type; false when it cannot be read.
bool ReadSetting(std::uint16_t id, const void* devmode, void* printerData, std::uint16_t* type, std::int32_t* size,
                 tarncore::FidValueHolder* value) {
  return fid_GetValue(id, const_cast<void*>(devmode), printerData, type, size, value) == tarndm::kDmaOk;
}

// A text value's characters up to its NUL or the end of its `size` bytes.
// Text fields of the DEVMODE may lie at odd offsets, so they are copied
// byte-wise rather than read in place.
std::u16string TextOf(const tarncore::FidValueHolder& value, std::int32_t size) {
  std::u16string text(static_cast<std::size_t>(size > 0 ? size : 0) / sizeof(WCHAR), u'\0');
  if (!text.empty()) std::memcpy(text.data(), value.Pointer(), text.size() * sizeof(WCHAR));
  return text.substr(0, text.find(u'\0'));
}

// True when another setting with a public number keeps its value in the
// same field (the document name a stored job is kept under has two IDs,
// only one of them numbered).
bool SharesFieldWithNumberedSetting(std::uint16_t id) {
  const tarndm::FidRangeRow* table = dmr_RangeTable();
  const tarndm::FidRangeRow* ownRange = nullptr;
  const tarndm::FidItemRow* own = nullptr;
  for (const tarndm::FidRangeRow* range = table; range && range->rows && !own; ++range)
    for (const tarndm::FidItemRow* row = range->rows; row->id != 0; ++row)
      if (static_cast<std::uint16_t>(row->id) == id) {
        ownRange = range;
        own = row;
        break;
      }
  if (!own) return false;
  for (const tarndm::FidRangeRow* range = table; range && range->rows; ++range) {
    if (range->area != ownRange->area) continue;
    for (const tarndm::FidItemRow* row = range->rows; row->id != 0; ++row) {
      const auto other = static_cast<std::uint16_t>(row->id);
      std::uint16_t publicId = 0;
      if (other != id && row->offset == own->offset && row->type == own->type && row->size == own->size &&
          fid_InternalToPublicId(other, &publicId))
        return true;
    }
  }
  return false;
}

bool ReadWord(std::uint16_t id, const void* devmode, void* printerData, std::uint32_t* out) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder value;
  if (!ReadSetting(id, devmode, printerData, &type, &size, &value)) return false;
  *out = fid_ValueToDword(type, &value);
  return true;
}

// The number as a value of the type shows it in the file.
bool WriteNumber(LPCWSTR section, LPCWSTR key, std::uint16_t type, std::uint32_t number, TarnProfileText* file) {
  tarncore::FidValueHolder holder;
  holder.SetRaw(number);
  WCHAR text[32];
  return opt_FormatValue(type, &holder, text, 32) && Write(section, key, text, file);
}

// The whole file; false at the first failure (nothing is then written).
bool WriteFile(const FavoriteFileContext& c, const void* settings, WORD number, LPCWSTR name, LPCWSTR comment,
               TarnProfileText* file) {
  Devmode reference;
  if (!reference.p || !pd_ReadFavorite(c.printer, c.model, c.currentDevmode, c.printerData, kReferenceFavorite,
                                       reference.p, nullptr, 0, nullptr, 0, nullptr, c.maxFavorites))
    return false;

  std::u16string modelName;
  std::uint32_t driverVersion = 0, privateVersion = 0;
  if (!fav_ReadTextSetting(tarncore::fid::kModelName, settings, c.printerData, &modelName) ||
      !ReadWord(kFidDriverVersionSetting, settings, c.printerData, &driverVersion) ||
      !ReadWord(kFidPrivateVersion, settings, c.printerData, &privateVersion))
    return false;
  if (!Write(kSectionHeader, kKeyModelName, modelName.c_str(), file) ||
      !WriteNumber(kSectionHeader, kKeyDriverVersion, tarndm::kTypeWord, driverVersion, file) ||
      !WriteNumber(kSectionHeader, kKeyPrivateVersion, tarndm::kTypeWord, privateVersion, file))
    return false;
  DddHeaderRecord* header = nullptr;
  if (ddd_ReadHeader(&c.model->primary, &header) == kDddOk && header) {
    const DWORD packed = ddd_PackVersion(header->major, header->minor, header->build);
    ddd_FreeRecordOfType(reinterpret_cast<DddRecord**>(&header), kRecOwnType);
    if (!WriteNumber(kSectionHeader, kKeyModelFileVersion, tarndm::kTypeDword, packed, file)) return false;
  }
  if (!WriteNumber(kSectionHeader, kKeyFileVersion, tarndm::kTypeWord, kFavoriteFileVersion, file) ||
      !WriteNumber(kSectionHeader, kKeyLanguage, tarndm::kTypeWord, GetUserDefaultLangID(), file))
    return false;
  const std::u16string shownName = std::u16string(name).substr(0, kSaveNameChars - 1);
  if (!Write(kSectionHeader, kKeyName, shownName.c_str(), file)) return false;
  const std::u16string shownComment = std::u16string(comment).substr(0, kFavoriteCommentChars - 1);
  if (!fav_WriteMultiLineValue(kSectionComment, tarndm::kTypeString, shownComment.c_str(), file)) return false;

  std::u16string stampName;
  if (!fav_ReadTextSetting(kFidStampName, settings, c.printerData, &stampName)) return false;
  for (std::uint32_t row = 0; row < kRangeRows; ++row) {
    std::uint16_t area = 0;
    if (!fid_GetRangeArea(row, &area)) break;
    if (area == tarndm::kAreaPrinterData) continue;
    for (std::uint32_t i = 0;; ++i) {
      const std::uint16_t id = fid_GetRangeItemId(row, i);
      if (id == 0) break;
      std::uint16_t type = 0, refType = 0;
      std::int32_t size = 0, refSize = 0;
      tarncore::FidValueHolder value, refValue;
      if (!ReadSetting(id, settings, c.printerData, &type, &size, &value) ||
          !ReadSetting(id, reference.p, c.printerData, &refType, &refSize, &refValue))
        return false;
      if (!fav_IsExportedSetting(id, type) || (fid_IsStampSettingId(id) && stampName.empty()))
        continue;
      const std::int16_t compared = fid_CompareValues(type, &value, &refValue);
      if (compared == 2) return false;
      if (compared == 0) continue;
      std::uint16_t publicId = 0;
      if (!fid_InternalToPublicId(id, &publicId)) {
        // Another name of a field that a setting with a number holds is
        // written under that setting's number.
        if (SharesFieldWithNumberedSetting(id)) continue;
        return false;
      }
      const std::u16string section = Decimal(publicId);
      // A value that cannot be written leaves the setting at the
      // reference's value on import; the rest of the file still holds.
      if (type == tarndm::kTypeString)
        (void)fav_WriteMultiLineValue(section.c_str(), type, TextOf(value, size).c_str(), file);
      else
        (void)WriteNumber(section.c_str(), kKeyData, type, fid_ValueToDword(type, &value), file);
    }
  }

  std::uint32_t marginsInUse = 0, orientation = 0;
  if (!ReadWord(kFidUserMarginsInUse, settings, c.printerData, &marginsInUse)) return false;
  if (marginsInUse != 1) return true;
  if (!ReadWord(kFidOrientation, settings, c.printerData, &orientation)) return false;
  LONG defaults[4];
  if (mrg_SetDefaultMargins(defaults, static_cast<int>(orientation)) != 1) return false;  // no such orientation
  // Nothing stored, nothing to write (and no key to make by reading).
  const DWORD count = pd_ReadFavoriteMarginCount(c.printer, c.model, number);
  if (count == 0) return true;
  HKEY key = nullptr;
  if (!pd_OpenFavoriteMarginKey(c.printer, c.model, &key, number)) return false;
  // The key also holds the count, which may enumerate anywhere among the
  // margins: every value is looked at, and only margins are written.
  DWORD values = 0;
  bool ok = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr) == ERROR_SUCCESS;
  for (DWORD i = 0; ok && i < values; ++i) {
    WCHAR valueName[tarndevmode::kMarginValueNameChars];
    LONG oriented[4];  // top, bottom, right, left
    if (!pd_ReadMarginValueAt(c.printer, key, i, static_cast<int>(orientation), valueName, oriented)) continue;
    WCHAR text[96];
    wsprintfW(text, kMarginValueFormat, oriented[3], oriented[2], oriented[0], oriented[1]);
    ok = Write(kSectionMargins, valueName, text, file);
  }
  RegCloseKey(key);
  return ok;
}

// --- reading ---------------------------------------------------------------------------

// The value of a key, whole: false when the key is absent or the value does
// not fit `chars` characters (a cut value would be another value).
bool ReadValue(LPCWSTR section, LPCWSTR key, LPCWSTR path, DWORD chars, std::u16string* out) {
  std::vector<WCHAR> buffer(static_cast<std::size_t>(chars) + 1, 0);
  const DWORD got = GetPrivateProfileStringW(section, key, kAbsent, buffer.data(), chars + 1, path);
  if (got >= chars) return false;
  out->assign(buffer.data(), got);
  return *out != kAbsent;
}

// A NUL-separated list (section names, a section's lines) whole; false when
// the list is cut.
bool ReadList(LPCWSTR section, LPCWSTR path, std::vector<std::u16string>* out) {
  std::vector<WCHAR> buffer(kListReadChars, 0);
  const DWORD got = section ? GetPrivateProfileSectionW(section, buffer.data(), kListReadChars, path)
                            : GetPrivateProfileSectionNamesW(buffer.data(), kListReadChars, path);
  if (got >= kListReadChars - 2) return false;
  out->clear();
  for (DWORD at = 0; at < got && buffer[at];) {
    const std::u16string item(buffer.data() + at);
    out->push_back(item);
    at += static_cast<DWORD>(item.size()) + 1;
  }
  return true;
}

// The number of a text that must be a number (as the file's numbers are).
bool ParseNumber(const std::u16string& text, std::int32_t* out) {
  if (text.empty() || text.size() > 11) return false;
  char narrow[12] = {};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] > 0x7F) return false;
    narrow[i] = static_cast<char>(text[i]);
  }
  return uiu_ParseInt32(narrow, out) == 1;
}

// A number that must fit the setting's type: signed or unsigned reading of
// its width, whose low bytes are the value.
bool FitsType(std::uint16_t type, std::int32_t value) {
  switch (type) {
    case tarndm::kTypeShort:
    case tarndm::kTypeWord:
      return value >= -32768 && value <= 65535;
    case tarndm::kTypeByte:
      return value >= -128 && value <= 255;
    case tarndm::kTypeInt32:
    case tarndm::kTypeInt:
    case tarndm::kTypeLong:
    case tarndm::kTypeDword:
      return true;
    default:
      return false;
  }
}

struct MarginLine {
  std::u16string code;
  LONG oriented[4];  // top, bottom, right, left
};

// Everything the file says, checked, before anything is stored.
bool ParseFile(const FavoriteFileContext& c, LPCWSTR path, void* base, void* scratchData, std::u16string* name,
               std::u16string* comment, std::vector<MarginLine>* margins, int* orientation,
               ImportRefusal* refusal) {
  // A setting of the file that is refused is named with the value it gives.
  const auto refuse = [refusal](const std::u16string& setting, const std::u16string& value) {
    if (refusal) *refusal = ImportRefusal{setting, value};
    return false;
  };
  std::u16string fileModel, currentModel;
  if (!ReadValue(kSectionHeader, kKeyModelName, path, kModelNameReadChars, &fileModel) ||
      !fav_ReadTextSetting(tarncore::fid::kModelName, c.currentDevmode, c.printerData, &currentModel) ||
      fileModel != currentModel)
    return false;
  std::int32_t driverVersion = 0, privateVersion = 0;
  if (!fav_ReadIntKey(kSectionHeader, kKeyDriverVersion, path, &driverVersion) ||
      !fav_ReadIntKey(kSectionHeader, kKeyPrivateVersion, path, &privateVersion) ||
      !FitsType(tarndm::kTypeWord, driverVersion) || !FitsType(tarndm::kTypeWord, privateVersion))
    return false;
  if (!ReadValue(kSectionHeader, kKeyName, path, kSaveNameChars, name) || name->empty()) return false;
  WCHAR* text = fav_ReadMultiLineValue(kSectionComment, path);
  if (!text) return false;
  comment->assign(text);
  GlobalFree(text);
  if (comment->size() >= static_cast<std::size_t>(kFavoriteCommentChars)) return false;

  if (!pd_ReadFavorite(c.printer, c.model, c.currentDevmode, c.printerData, kReferenceFavorite, base, nullptr, 0,
                       nullptr, 0, nullptr, c.maxFavorites))
    return false;
  std::u16string deviceName;
  if (!fav_ReadTextSetting(kFidDeviceName, c.currentDevmode, c.printerData, &deviceName)) return false;
  const WCHAR* deviceText = deviceName.c_str();
  if (!fid_SetValueSized(kFidDeviceName, base, scratchData, -1, tarndm::kTypeString, &deviceText)) return false;

  std::vector<std::u16string> sections;
  if (!ReadList(nullptr, path, &sections)) return false;
  const WORD fileVersion = static_cast<WORD>(privateVersion);
  struct NumberSet {
    std::uint16_t id;
    std::size_t section;
    std::int32_t value;
  };
  std::vector<NumberSet> numbers;  // the number settings the file sets
  for (std::size_t s = 2; s < sections.size() && sections[s] != kSectionMargins; ++s) {
    std::int32_t publicId = 0;
    std::uint16_t id = 0;
    if (!ParseNumber(sections[s], &publicId) || publicId < 0 || publicId > 0xFFFF ||
        !fid_PublicToInternalId(static_cast<std::uint16_t>(publicId), &id, fileVersion))
      return false;
    if (Contains(std::begin(kPathSettings), std::end(kPathSettings), id)) continue;
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder current;
    if (!ReadSetting(id, c.currentDevmode, c.printerData, &type, &size, &current)) return false;
    if (type == tarndm::kTypeString) {
      WCHAR* value = fav_ReadMultiLineValue(sections[s].c_str(), path);
      if (!value) return false;
      const std::int32_t bytes = (lstrlenW(value) + 1) * static_cast<std::int32_t>(sizeof(WCHAR));
      const WCHAR* address = value;
      const bool set = fid_SetValue(id, base, scratchData, type, bytes, &address) == tarndm::kDmaOk;
      const std::u16string given = value;
      GlobalFree(value);
      if (!set) return refuse(sections[s], u"\"" + given + u"\"");
    } else {
      std::int32_t number = 0;
      if (!fav_ReadIntKey(sections[s].c_str(), kKeyData, path, &number)) {
        std::u16string given;
        constexpr DWORD kShownValueChars = 64;  // enough to name a value that is no number
        ReadValue(sections[s].c_str(), kKeyData, path, kShownValueChars, &given);
        return refuse(sections[s], u"\"" + given + u"\"");
      }
      const std::u16string given = tarn_FromUtf8(std::to_string(number).c_str());
      if (!FitsType(type, number)) return refuse(sections[s], given);
      std::uint8_t bytes[8] = {};
      std::memcpy(bytes, &number, sizeof number);  // the low bytes, as many as the setting has
      if (fid_SetValue(id, base, scratchData, type, size, bytes) != tarndm::kDmaOk) return refuse(sections[s], given);
      // A setting may keep fewer bytes than it is handed out in: a value
      // that does not come back as it was given does not fit it, and the
      // file is refused rather than another value stored.
      std::uint16_t storedType = 0;
      std::int32_t storedSize = 0;
      tarncore::FidValueHolder stored;
      if (!ReadSetting(id, base, scratchData, &storedType, &storedSize, &stored) || storedType != type ||
          storedSize != size || size < 0 || size > static_cast<std::int32_t>(sizeof bytes) ||
          std::memcmp(stored.bytes, bytes, static_cast<std::size_t>(size)) != 0)
        return refuse(sections[s], given);
      numbers.push_back({id, s, number});
    }
  }
  // Every number must be one the printer's model offers for its setting
  // (checked once all are set: a value may be offered only beside
  // another); a file with one the setting refuses is refused as a whole.
  for (const NumberSet& n : numbers)
    if (!dm_ValueOffered(c.model, n.id, base, scratchData, tarndevmode::kMergeForDocument))
      return refuse(sections[n.section], tarn_FromUtf8(std::to_string(n.value).c_str()));

  const WORD versions[2] = {static_cast<WORD>(driverVersion), static_cast<WORD>(privateVersion)};
  if (fid_SetValue(kFidDriverVersionSetting, base, scratchData, tarndm::kTypeWord, 2, &versions[0]) !=
          tarndm::kDmaOk ||
      fid_SetValue(kFidPrivateVersion, base, scratchData, tarndm::kTypeWord, 2, &versions[1]) != tarndm::kDmaOk)
    return false;
  std::uint32_t oriented = 0;
  if (!ReadWord(kFidOrientation, base, scratchData, &oriented)) return false;
  *orientation = static_cast<int>(oriented);

  std::vector<std::u16string> lines;
  if (!ReadList(kSectionMargins, path, &lines)) return false;
  std::set<std::u16string> seen;
  for (const std::u16string& line : lines) {
    const std::size_t equals = line.find(u'=');
    if (equals == std::u16string::npos) return false;
    MarginLine m;
    m.code = line.substr(0, equals);
    std::int32_t code = 0;
    // The writer names each value by its paper code.
    if (m.code.size() >= kPaperCodeChars || !ParseNumber(m.code, &code) || code < 1 || code > 0xFFFF) return false;
    const std::u16string value = line.substr(equals + 1);
    std::int32_t left = 0, right = 0, top = 0, bottom = 0;
    if (!fav_ParseMarginLetter(value.c_str(), u'L', &left) || !fav_ParseMarginLetter(value.c_str(), u'R', &right) ||
        !fav_ParseMarginLetter(value.c_str(), u'T', &top) || !fav_ParseMarginLetter(value.c_str(), u'B', &bottom))
      return false;
    // As with keys, the first of several equal names counts.
    if (!seen.insert(m.code).second) continue;
    m.oriented[0] = top;
    m.oriented[1] = bottom;
    m.oriented[2] = right;
    m.oriented[3] = left;
    margins->push_back(m);
  }
  return true;
}

}  // namespace

// A text setting as a string; false when it cannot be read.
bool fav_ReadTextSetting(std::uint16_t id, const void* devmode, void* printerData, std::u16string* out) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder value;
  if (!ReadSetting(id, devmode, printerData, &type, &size, &value) || type != tarndm::kTypeString || size < 0)
    return false;
  *out = TextOf(value, size);
  return true;
}

bool fav_IsFileOfOtherModel(const FavoriteFileContext& context, LPCWSTR path) {
  if (!context.currentDevmode || !path) return false;
  std::u16string fileModel, currentModel;
  return ReadValue(kSectionHeader, kKeyModelName, path, kModelNameReadChars, &fileModel) && !fileModel.empty() &&
         fav_ReadTextSetting(tarncore::fid::kModelName, context.currentDevmode, context.printerData, &currentModel) &&
         fileModel != currentModel;
}

void fav_RemoveStoredFavorite(HANDLE printer, DddContext* model, WORD n) {
  pd_DeleteFavoriteMargins(printer, model, n);
  WCHAR key[64];
  wsprintfW(key, tarndevmode::kFavoriteKeyFormat, static_cast<unsigned>(n));
  pd_DeleteUserSubkey(printer, model, key);
}

int fav_WriteExportFile(const FavoriteFileContext& context, const void* settings, WORD number, LPCWSTR name,
                        LPCWSTR comment, LPCWSTR path) {
  if (!context.printer || !context.model || !context.currentDevmode || !settings || !name || !comment || !path)
    return kExportSettingsFailed;
  // Put together in memory and written to `path` whole: a partial file
  // would read as another, smaller favourite, and a device or pipe given as
  // `path` (or the file a link leads to) is written into instead of a file
  // put in its place, as a copy is written. No file of the export's own
  // lies in any folder while it is made, so a run ended at any moment
  // leaves none behind.
  TarnProfileText file;
  if (!WriteFile(context, settings, number, name, comment, &file)) return kExportSettingsFailed;
  const std::string bytes = file.Bytes();
  return tarn_WriteWholeFile(path, bytes.data(), bytes.size()) ? kExportWritten : kExportFileFailed;
}

int fav_ReadExportFile(const FavoriteFileContext& context, const WORD* order, LPCWSTR path, void* settings,
                       WCHAR* name, WCHAR* comment, WORD* number, ImportRefusal* refusal) {
  if (!number) return 0;
  *number = 0;
  if (!context.printer || !context.model || !context.currentDevmode || !context.printerData || !order || !path ||
      !settings || !name || !comment || context.maxFavorites <= 0)
    return 0;
  // Never the number of a favourite that is stored, listed or not.
  const WORD n = fav_FindNewFavoriteNumber(context.printer, context.model, order, context.maxFavorites);
  if (n == 0) return 0;

  // Settings of the file that live in the printer's block are set into a
  // copy of it: a favourite carries document settings only.
  std::vector<std::uint8_t> scratch(tarndm::kPrinterDataSize, 0);
  std::memcpy(scratch.data(), context.printerData, scratch.size());
  std::u16string fileName, fileComment;
  std::vector<MarginLine> margins;
  int orientation = 0;
  if (!ParseFile(context, path, settings, scratch.data(), &fileName, &fileComment, &margins, &orientation, refusal))
    return 0;

  // Stored only now, and removed again when a write fails: a refused file
  // leaves nothing behind.
  const DWORD userFlag = 1;
  pd_DeleteFavoriteMargins(context.printer, context.model, n);
  bool ok = pd_WriteFavorite(context.printer, context.model, n, settings, fileName.c_str(), fileComment.c_str(),
                             &userFlag) == 1;
  for (const MarginLine& m : margins) {
    if (!ok) break;
    ok = pd_WriteFavoriteMargin(context.printer, context.model, n, orientation, m.code.c_str(), m.oriented) == 1;
  }
  if (ok && !margins.empty())
    ok = pd_WriteFavoriteMarginCount(context.printer, context.model, n, static_cast<DWORD>(margins.size())) == 1;
  if (!ok) {
    fav_RemoveStoredFavorite(context.printer, context.model, n);
    return 0;
  }
  lstrcpynW(name, fileName.c_str(), kSaveNameChars);
  lstrcpynW(comment, fileComment.c_str(), kFavoriteCommentChars);
  *number = n;
  return 1;
}

bool fav_IsExportedSetting(std::uint16_t id, std::uint16_t valueType) {
  return valueType != tarndm::kTypeLogFont && !Contains(std::begin(kNeverWritten), std::end(kNeverWritten), id) &&
         !tarncore::IsSecretSetting(id);
}

int fav_WriteMultiLineValue(LPCWSTR section, std::uint16_t valueType, LPCWSTR text, TarnProfileText* file) {
  if (valueType != tarndm::kTypeString || !section || !text || !file) return 0;
  char* ansi = nullptr;
  int bytes = 0;
  if (text[0] && !uiu_WideToAnsi(text, &ansi, &bytes)) return 0;
  if (ansi) GlobalFree(ansi);
  if (!Write(section, kKeySize, Decimal(static_cast<long long>(bytes) + 1).c_str(), file)) return 0;
  const std::u16string_view whole(text);
  int pieces = 0;
  for (std::size_t at = 0;;) {
    const std::size_t end = whole.find(u"\r\n", at);
    const std::u16string piece(whole.substr(at, end == std::u16string_view::npos ? whole.npos : end - at));
    if (!Write(section, PieceKey(++pieces).c_str(), piece.c_str(), file)) return 0;
    if (end == std::u16string_view::npos) break;
    at = end + 2;
  }
  return Write(section, kKeyCount, Decimal(pieces).c_str(), file) ? 1 : 0;
}

WCHAR* fav_ReadMultiLineValue(LPCWSTR section, LPCWSTR path) {
  if (!section || !path) return nullptr;
  std::int32_t size = 0, count = 0;
  if (!fav_ReadIntKey(section, kKeySize, path, &size) || !fav_ReadIntKey(section, kKeyCount, path, &count))
    return nullptr;
  // Size counts the text and its terminator; n pieces take n - 1 line
  // breaks of two characters, so they need at least 2n - 1 of it.
  if (size < 1 || size > kMaxMultiLineBytes + 1 || count < 1 || count > (size + 1) / 2) return nullptr;
  std::u16string whole;
  for (int i = 1; i <= count; ++i) {
    std::u16string piece;
    if (!ReadValue(section, PieceKey(i).c_str(), path, static_cast<DWORD>(size), &piece)) return nullptr;
    if (i > 1) whole += u"\r\n";
    whole += piece;
    if (whole.size() > static_cast<std::size_t>(size - 1)) return nullptr;
  }
  auto* out = static_cast<WCHAR*>(GlobalAlloc(GPTR, (whole.size() + 1) * sizeof(WCHAR)));
  if (out) std::memcpy(out, whole.c_str(), (whole.size() + 1) * sizeof(WCHAR));
  return out;
}

int fav_ReadIntKey(LPCWSTR section, LPCWSTR key, LPCWSTR path, std::int32_t* out) {
  if (!section || !key || !path || !out) return 0;
  std::u16string text;
  if (!ReadValue(section, key, path, kValueReadChars, &text)) return 0;
  return ParseNumber(text, out) ? 1 : 0;
}

int fav_ParseMarginLetter(LPCWSTR value, WCHAR letter, std::int32_t* out) {
  if (!value || !out) return 0;
  const std::u16string_view text(value);
  const std::size_t at = text.find(letter);
  if (at == std::u16string_view::npos) return 0;
  const std::size_t end = text.find(u',', at + 1);
  const std::u16string number(text.substr(at + 1, end == std::u16string_view::npos ? text.npos : end - at - 1));
  return ParseNumber(number, out) ? 1 : 0;
}
