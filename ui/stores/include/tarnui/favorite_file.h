// The favourite export file: an INI file holding one favourite as the
// settings in which it differs from favourite 1, each under the setting's
// public number, with its name, comment and user paper margins. Import lays
// the recorded settings over the importing printer's favourite 1 and stores
// the result as a new user favourite.
//
//   [Header]        Model Name, DRVVersion, DDMVersion, DDDVersion,
//                   FavoriteFileVersion, Lang, Sel Name
//   [Sel Comment]   the comment as a multi-line value
//   [<public id>]   Data=<decimal>, or a multi-line value for a text
//   [Paper Margin]  <paper code>=L<left>,R<right>,T<top>,B<bottom> (0.1 mm,
//                   as they apply in the favourite's orientation)
//
// A multi-line value: Size (ANSI bytes + 1), String1..StringN (the text cut
// at each CR LF), Num (N).
//
// The file is outside input: every read is bounded, numbers are checked
// whole, and an import that fails leaves nothing stored.
#pragma once

#include <string>

#include <cstdint>

#include "tarnplat/windows.h"

struct DddContext;
class TarnProfileText;

namespace tarnui {

inline constexpr const WCHAR* kSectionHeader = u"Header";
inline constexpr const WCHAR* kSectionComment = u"Sel Comment";
inline constexpr const WCHAR* kSectionMargins = u"Paper Margin";
inline constexpr const WCHAR* kKeyModelName = u"Model Name";
inline constexpr const WCHAR* kKeyDriverVersion = u"DRVVersion";
inline constexpr const WCHAR* kKeyPrivateVersion = u"DDMVersion";
inline constexpr const WCHAR* kKeyModelFileVersion = u"DDDVersion";
inline constexpr const WCHAR* kKeyFileVersion = u"FavoriteFileVersion";
inline constexpr const WCHAR* kKeyLanguage = u"Lang";
inline constexpr const WCHAR* kKeyName = u"Sel Name";
inline constexpr const WCHAR* kKeyData = u"Data";
inline constexpr const WCHAR* kKeySize = u"Size";
inline constexpr const WCHAR* kKeyPieceFormat = u"String%d";
inline constexpr const WCHAR* kKeyCount = u"Num";
inline constexpr const WCHAR* kMarginValueFormat = u"L%ld,R%ld,T%ld,B%ld";
inline constexpr std::uint16_t kFavoriteFileVersion = 100;

// Read buffers, in characters: a model name, a key's value, the lists of
// section names and of margin lines, a margin line's paper code.
inline constexpr DWORD kModelNameReadChars = 32;
inline constexpr DWORD kValueReadChars = 64;
inline constexpr DWORD kListReadChars = 2048;
inline constexpr DWORD kPaperCodeChars = 256;
// The longest text a multi-line value may carry on import, in ANSI bytes:
// the longest setting text or comment the driver keeps.
inline constexpr std::int32_t kMaxMultiLineBytes = 4096;

// What the export and import work on: the printer and its model, and the
// current settings of the page (the model check and the base of reads).
struct FavoriteFileContext {
  HANDLE printer = nullptr;
  DddContext* model = nullptr;
  void* currentDevmode = nullptr;
  void* printerData = nullptr;
  int maxFavorites = 0;
};

}  // namespace tarnui

namespace tarnui {
// A setting of an export file that an import refuses: its section name in
// the file (the setting's number there) and the value the file gives (a
// text in quotes).
struct ImportRefusal {
  std::u16string setting;
  std::u16string value;
};

// What fav_WriteExportFile answers: the file was written; the file could
// not be written at the path; the favourite's settings could not be read or
// named in a file.
inline constexpr int kExportWritten = 1;
inline constexpr int kExportFileFailed = 0;
inline constexpr int kExportSettingsFailed = -1;
}  // namespace tarnui

// Writes favourite `number`'s file: `settings` are the favourite's (a whole
// DriverDevmode), name and comment as shown (cut to 32 and 255 characters),
// the margins those stored for the number. Answers one of the kExport*
// values; on a failure no file is left at the path (a partial file would
// import as another favourite). A setting that is a secret (a PIN) is never
// written: the file is plain text, and the favourite it imports to has the
// secret empty.
int fav_WriteExportFile(const tarnui::FavoriteFileContext& context, const void* settings, WORD number, LPCWSTR name,
                        LPCWSTR comment, LPCWSTR path);

// Reads a file and stores it as a new user favourite under the smallest
// number 1..maximum that `order` (maximum entries, a 0 ends it) does not
// hold and no stored favourite has; the number is not added to the order
// list. `settings` receives the
// favourite (a whole DriverDevmode), `name` 33 and `comment` 256 characters.
// 1 stored; 0 refused (nothing is left stored, *number is 0 when no number
// was free). A refusal of one of the file's settings is named in *refusal
// when given (left as it was for a file refused for anything else).
int fav_ReadExportFile(const tarnui::FavoriteFileContext& context, const WORD* order, LPCWSTR path,
                       void* settings, WCHAR* name, WCHAR* comment, WORD* number,
                       tarnui::ImportRefusal* refusal = nullptr);
// Whether the file names a model and it is not the model of the current
// settings: the reason a refused import gives the user.
bool fav_IsFileOfOtherModel(const tarnui::FavoriteFileContext& context, LPCWSTR path);

// Removes favourite n's store key and its margin key (a favourite that the
// order list does not hold, such as one whose import was dropped).
void fav_RemoveStoredFavorite(HANDLE printer, DddContext* model, WORD n);

// Whether an export ever records the setting: never log fonts, the
// printer's own name and state, the selected favourite or the margin page's
// working values (the stamp settings are recorded only with a stamp name).
bool fav_IsExportedSetting(std::uint16_t id, std::uint16_t valueType);

// A text setting (value type 6) or comment as a multi-line value in its own
// section of the file being made: Size, the pieces, Num. 1 written.
int fav_WriteMultiLineValue(LPCWSTR section, std::uint16_t valueType, LPCWSTR text, TarnProfileText* file);
// The text of a multi-line value (pieces joined by CR LF) as a new
// GlobalAlloc text; null when absent or malformed: Size or Num not a number
// in range, a piece missing, or pieces longer than Size says.
WCHAR* fav_ReadMultiLineValue(LPCWSTR section, LPCWSTR path);
// A key's value as a whole 32-bit number (optional sign, 1-10 digits, up to
// 4294967295 kept as its bits). 1 read.
int fav_ReadIntKey(LPCWSTR section, LPCWSTR key, LPCWSTR path, std::int32_t* out);
// The number after the first `letter` of a margin value, up to the next ','
// or the end. 1 read.
int fav_ParseMarginLetter(LPCWSTR value, WCHAR letter, std::int32_t* out);
