// Texts shown to the user and files the driver creates: the positional
// message formatter, message boxes that follow a right-to-left UI language,
// the shared-documents folders, temporary file names, custom paper names,
// the coder of stored secret-like texts and the probe of an optional COM
// component.
#pragma once

#include <cstdint>
#include <span>

#include "tarncore/typed_format.h"
#include "tarnmodel/ddd_file.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/windows.h"

namespace tarncore {

// One piece of a positional format.
struct FormatPiece {
  std::uint8_t kind;    // 0 literal, 1 text argument, 2 number argument
  std::uint16_t index;  // argument index of a placeholder
  const WCHAR* start;   // into the format
  std::uint16_t length; // characters
  bool print;           // upper-case placeholders consume their argument silently
};

inline constexpr int kMaxFormatPieces = 20;
inline constexpr int kMaxFormatArguments = 10;

// Resource string ids used here.
inline constexpr UINT kIdsCustomPaper = 16;
inline constexpr UINT kIdsSharedFolder = 9374;
inline constexpr UINT kIdsSharedSubfolder1 = 9377;
inline constexpr UINT kIdsSharedSubfolder2 = 9378;
inline constexpr UINT kIdsSharedSubfolder3 = 9379;

// The optional in-process component probed at document start.
inline constexpr CLSID kProbeComponentClass = {
    0x4E56916C, 0x3A2D, 0x4FA5, {0xB4, 0x1A, 0x64, 0xB5, 0x4A, 0xF7, 0x01, 0x6A}};
inline constexpr IID kProbeComponentInterface = {
    0x9D8DF2AE, 0x3846, 0x46A3, {0x8D, 0x73, 0x64, 0xDB, 0xBC, 0x95, 0xCE, 0x8E}};

}  // namespace tarncore

// Splits a format into at most 20 pieces; `argCount` receives the number of
// text and number placeholders.
int utl_ParseFormat(const WCHAR* format, tarncore::FormatPiece* pieces, int* argCount);

// Formats into `output` (capacity in characters, NUL included) and returns
// the result's length. Arguments are typed: a text placeholder takes only a
// text argument and a number placeholder only a number; a placeholder without
// a matching argument is written as its own format characters. Capacity 0
// writes nothing and gives 0.
int utl_FormatPositionalV(WCHAR* output, std::size_t capacity, const WCHAR* format,
                          std::span<const tarncore::FormatArg> args);

template <typename... Args>
int utl_FormatPositional(WCHAR* output, std::size_t capacity, const WCHAR* format, const Args&... args) {
  const tarncore::FormatArg list[] = {tarncore::FormatArg(args)..., tarncore::FormatArg(0)};
  return utl_FormatPositionalV(output, capacity, format,
                               std::span<const tarncore::FormatArg>(list, sizeof...(Args)));
}

int utl_MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);

int utl_AppendResourcePathPart(WCHAR* path, UINT id, int* remaining);
int utl_GetSharedDocumentsPath(int kind, WCHAR* output, std::size_t capacity);
WCHAR* utl_DupSharedFolderPath();

// A new temporary file in the first location that works (temporary, Windows,
// system, current directory); `output` holds MAX_PATH characters. 0, with an
// empty output, when none works. Without a prefix the driver's own is used,
// which gives "QVP<1-4 hex digits of a 16-bit number>.tmp".
int utl_MakeTempFileName(WCHAR* output, LPCWSTR prefix);
namespace tarncore {
inline constexpr WCHAR kDriverTempPrefix[] = u"QVP";
// The prefix of the file a document sheet keeps a document's device
// settings in (also a driver temporary file).
inline constexpr WCHAR kDocumentTempPrefix[] = u"QVF";
}  // namespace tarncore

// "<string 16 without trailing digits><slot + 1>"; capacity in characters.
int utl_FormatCustomPaperName(int slot, WCHAR* output, std::size_t capacity);

// Mode 1 scrambles `text`, any other mode unscrambles it; the new text is
// freed by the caller with GlobalFree.
int utl_CodeStoredString(int mode, LPCWSTR text, WCHAR** out);
namespace tarncore {
inline constexpr int kCodeStore = 1;  // utl_CodeStoredString: scramble for storing
inline constexpr int kCodeShow = 2;   // utl_CodeStoredString: unscramble for showing
}  // namespace tarncore
std::int32_t utl_ScrambleEncode(const std::uint8_t* bytes, std::int32_t length, char* output,
                                std::int32_t* outLength, std::int32_t capacity);
std::int32_t utl_ScrambleDecode(const char* text, std::int32_t length, std::uint8_t* output,
                                std::int32_t* outLength, std::int32_t capacity);

// The model's feature bit 43 decides whether the component is probed. 1, or
// 0 for null arguments; `present` (when given) is always set: 1 when the
// component exists, else 0.
int utl_CheckComComponent(DddFile* model, int* present);
