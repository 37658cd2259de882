// Message texts, shared folders, temporary names, stored strings, COM probe.
#include "tarncore/messages.h"

#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/utils.h"
#include "tarndm/scrambler.h"
#include "tarnmodel/ddd_caps.h"

using tarncore::FormatArg;
using tarncore::FormatPiece;

namespace {

bool IsPlaceholderLetter(WCHAR c) { return c == u's' || c == u'S' || c == u'd' || c == u'D'; }

}  // namespace

// Splits a format into pieces that point into the format string itself, so the string must outlive
// them. Kind 0 is literal text, 1 a text placeholder and 2 a number placeholder. The pieces array
// must hold kMaxFormatPieces entries. The return value counts pieces, while argCount counts
// placeholders only.
int utl_ParseFormat(const WCHAR* format, FormatPiece* pieces, int* argCount) {
  if (argCount != nullptr) *argCount = 0;
  if (format == nullptr || pieces == nullptr) return 0;
  int count = 0;
  int placeholders = 0;
  const WCHAR* p = format;
  while (*p != 0) {
    // Placeholders stop being recognised when one slot is left. That slot then takes the rest of
    // the format as literal text, so nothing at the end is lost.
    if (count < tarncore::kMaxFormatPieces - 1 && *p == u'%') {
      const WCHAR c1 = p[1];
      if (c1 >= u'1' && c1 <= u'9' && IsPlaceholderLetter(p[2])) {
        const WCHAR letter = p[2];
        // "%2d" becomes kind 2 with index 1 and length 3. A capital letter clears print: the
        // placeholder still takes its argument but writes nothing.
        pieces[count++] = FormatPiece{static_cast<std::uint8_t>(letter == u's' || letter == u'S' ? 1 : 2),
                                      static_cast<std::uint16_t>(c1 - u'1'), p, 3,
                                      letter == u's' || letter == u'd'};
        ++placeholders;
        p += 3;
        continue;
      }
      if (IsPlaceholderLetter(c1)) {
        // Without a digit the index is the number of placeholders seen so far, so the second of
        // two plain "%s" gets index 1.
        pieces[count++] = FormatPiece{static_cast<std::uint8_t>(c1 == u's' || c1 == u'S' ? 1 : 2),
                                      static_cast<std::uint16_t>(placeholders), p, 2, c1 == u's' || c1 == u'd'};
        ++placeholders;
        p += 2;
        continue;
      }
      if (c1 == u'%') {
        // The piece covers one '%' while p moves on by two. The text that follows is therefore not
        // adjacent to it and starts a piece of its own.
        pieces[count++] = FormatPiece{0, 0, p, 1, true};
        p += 2;
        continue;
      }
    }
    FormatPiece* last = count > 0 ? &pieces[count - 1] : nullptr;
    // Adjacent literal characters grow one piece, so "abc" costs one slot and not three.
    if (last != nullptr && last->kind == 0 && last->start + last->length == p) {
      ++last->length;
    } else if (count < tarncore::kMaxFormatPieces) {
      pieces[count++] = FormatPiece{0, 0, p, 1, true};
    }
    ++p;
  }
  if (argCount != nullptr) *argCount = placeholders;
  return count;
}

// Writes the pieces one after another and returns the length without the NUL. The output is
// terminated from the start and after each piece, so it is a valid string at every exit that had a
// buffer.
int utl_FormatPositionalV(WCHAR* output, std::size_t capacity, const WCHAR* format,
                          std::span<const FormatArg> args) {
  if (output == nullptr || capacity == 0) return 0;
  output[0] = 0;
  if (format == nullptr) return 0;
  FormatPiece pieces[tarncore::kMaxFormatPieces];
  int argCount = 0;
  const int count = utl_ParseFormat(format, pieces, &argCount);

  // Hand the arguments out in order of the placeholders' indices.
  const FormatArg* bound[tarncore::kMaxFormatPieces] = {};
  // For "%2s %1d" with the arguments 5 and "a", the number is bound first because its index is 0,
  // and the output is "a 5". Two placeholders with the same index take two successive arguments.
  std::size_t next = 0;
  for (int index = 0; index < tarncore::kMaxFormatArguments; ++index)
    for (int i = 0; i < count; ++i)
      if (pieces[i].kind != 0 && pieces[i].index == index && next < args.size()) bound[i] = &args[next++];

  std::size_t length = 0;
  for (int i = 0; i < count; ++i) {
    const FormatPiece& piece = pieces[i];
    std::u16string text;
    if (piece.kind == 0) {
      text.assign(piece.start, piece.length);
    } else {
      const FormatArg* arg = bound[i];
      // The index must also lie below the number of placeholders: a lone "%3s" has index 2 against
      // a count of 1 and is written out unchanged.
      const bool matches = arg != nullptr && piece.index < argCount &&
                           (piece.kind == 1 ? arg->IsText() : arg->IsNumber());
      if (!matches) {
        text.assign(piece.start, piece.length);  // written as it stands, never guessed at
      } else if (piece.print) {
        if (piece.kind == 1) {
          if (arg->Wide() != nullptr) text = arg->Wide();
          else if (arg->Narrow() != nullptr)
            for (const char* s = arg->Narrow(); *s != 0; ++s)
              text.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
        } else {
          text = tarncore::Format(u"%d", static_cast<std::int32_t>(arg->AsSigned()));
        }
      }
    }
    // The >= keeps one unit for the NUL. With capacity 10 and 7 units written, a piece of 3 is
    // left out whole and a later piece of 2 still fits.
    if (length + text.size() >= capacity) continue;  // does not fit; a later piece may
    for (char16_t c : text) output[length++] = c;
    output[length] = 0;
  }
  return static_cast<int>(length);
}

int utl_MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  if (utl_IsRightToLeftUi()) style |= MB_RTLREADING | MB_RIGHT;
  return MessageBoxW(owner, text, caption, style);
}

// Appends a backslash and a string resource to path. Remaining counts the free units after the
// current text, including the one for the NUL, and is lowered only on success. On failure path is
// left as it was.
int utl_AppendResourcePathPart(WCHAR* path, UINT id, int* remaining) {
  if (path == nullptr || remaining == nullptr || id == 0) return 0;
  HMODULE resources = utl_GetResourceModule();
  if (resources == nullptr) return 0;
  WCHAR part[MAX_PATH + 1] = {};
  const int n = LoadStringW(resources, id, part, MAX_PATH + 1);
  if (n <= 0) return 0;
  // The backslash, n characters and the NUL need n + 2 units: with 10 remaining, a part of 8 fits
  // and one of 9 does not.
  if (n + 1 >= *remaining) return 0;
  const std::size_t at = utl_WideLength(path);
  path[at] = u'\\';
  for (int i = 0; i < n; ++i) path[at + 1 + i] = part[i];
  path[at + 1 + n] = 0;
  *remaining -= n + 1;
  return 1;
}

namespace {

// Kind 0 is the shared folder itself; 1 to 3 add one subfolder. Only the text is built here, no
// folder is created. The "C:" fallback has no backslash because the append step puts one in front
// of each part.
bool BuildSharedPath(int kind, WCHAR (&path)[MAX_PATH + 1]) {
  if (kind < 0 || kind > 3) return false;
  path[0] = 0;
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, path)))
    lstrcpynW(path, u"C:", MAX_PATH + 1);
  int remaining = static_cast<int>(MAX_PATH + 1 - utl_WideLength(path));
  if (!utl_AppendResourcePathPart(path, tarncore::kIdsSharedFolder, &remaining)) return false;
  static constexpr UINT kSub[] = {0, tarncore::kIdsSharedSubfolder1, tarncore::kIdsSharedSubfolder2,
                                  tarncore::kIdsSharedSubfolder3};
  if (kind > 0 && !utl_AppendResourcePathPart(path, kSub[kind], &remaining)) return false;
  return true;
}

}  // namespace

int utl_GetSharedDocumentsPath(int kind, WCHAR* output, std::size_t capacity) {
  if (output == nullptr) return 0;
  WCHAR path[MAX_PATH + 1] = {};
  if (!BuildSharedPath(kind, path)) return 0;
  const std::size_t len = utl_WideLength(path);
  // A buffer that is too small is left untouched rather than given a cut path.
  if (len >= capacity) return 0;
  for (std::size_t i = 0; i <= len; ++i) output[i] = path[i];
  return 1;
}

// Returns the kind 1 path with a closing backslash in memory from GlobalAlloc, which the caller
// must release with GlobalFree. The two extra units hold the backslash and the NUL.
WCHAR* utl_DupSharedFolderPath() {
  WCHAR path[MAX_PATH + 1] = {};
  if (!BuildSharedPath(1, path)) return nullptr;
  const std::size_t len = utl_WideLength(path);
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (len + 2) * sizeof(WCHAR)));
  if (copy == nullptr) return nullptr;
  for (std::size_t i = 0; i < len; ++i) copy[i] = path[i];
  copy[len] = u'\\';
  copy[len + 1] = 0;
  return copy;
}

// Tries the temp folder, the Windows folder, the system folder and the current directory in that
// order. The output must hold MAX_PATH units. With a unique number of 0, GetTempFileNameW also
// creates the file, so on success an empty file exists that the caller has to remove.
int utl_MakeTempFileName(WCHAR* output, LPCWSTR prefix) {
  if (output == nullptr) return 0;
  output[0] = 0;
  if (prefix == nullptr) prefix = tarncore::kDriverTempPrefix;
  std::vector<std::u16string> places;
  WCHAR dir[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  // GetTempPathW returns the size it needs when the buffer is too small, so a result above
  // MAX_PATH means that dir holds no path.
  if (n > 0 && n <= MAX_PATH) places.emplace_back(dir);
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, dir))) places.emplace_back(dir);
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_SYSTEM, nullptr, SHGFP_TYPE_CURRENT, dir))) places.emplace_back(dir);
  places.emplace_back(u".");
  for (const std::u16string& place : places) {
    WCHAR name[MAX_PATH + 1] = {};
    if (GetTempFileNameW(place.c_str(), prefix, 0, name) != 0) {
      lstrcpynW(output, name, MAX_PATH);
      return 1;
    }
  }
  // No location works: report it rather than hand out one fixed shared name
  // that every caller (and anyone else) would then write to.
  output[0] = 0;
  return 0;
}

// Slots count from 0 and names from 1. Digits at the end of the resource text are cut first, so
// "Custom1" with slot 2 gives "Custom3" and not "Custom13". A name too long for the output is
// truncated.
int utl_FormatCustomPaperName(int slot, WCHAR* output, std::size_t capacity) {
  if (output == nullptr || capacity == 0) return 0;
  WCHAR base[32] = {};
  HMODULE resources = utl_GetResourceModule();
  if (resources == nullptr || LoadStringW(resources, tarncore::kIdsCustomPaper, base, 32) <= 0)
    lstrcpynW(base, u"Custom", 32);
  std::size_t len = utl_WideLength(base);
  while (len > 0 && base[len - 1] >= u'0' && base[len - 1] <= u'9') base[--len] = 0;
  const std::u16string text = tarncore::Format(u"%s%d", static_cast<const char16_t*>(base), slot + 1);
  lstrcpynW(output, text.c_str(), static_cast<int>(capacity < 0x7FFFFFFF ? capacity : 0x7FFFFFFF));
  return 1;
}

// Scrambles into a work buffer first and then writes that as Base64, so the output is plain text.
// Returns a kScr code, or -10 when the work buffer cannot be allocated.
std::int32_t utl_ScrambleEncode(const std::uint8_t* bytes, std::int32_t length, char* output,
                                std::int32_t* outLength, std::int32_t capacity) {
  if (bytes == nullptr || output == nullptr || outLength == nullptr) return tarndm::kScrNullArgument;
  if (length <= 0 || capacity <= 0) return tarndm::kScrBadLength;
  auto* work = static_cast<std::uint8_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(length) + 1));
  if (work == nullptr) return -10;
  std::int32_t written = 0;
  std::int32_t r = tarndm::scr_XorScramble(bytes, length, work, &written, length + 1);
  if (r == tarndm::kScrOk) r = tarndm::scr_Base64Encode(work, written, output, outLength, capacity);
  GlobalFree(work);
  return r;
}

// Undoes utl_ScrambleEncode in reverse order: Base64 first, then the same scr_XorScramble call,
// which serves both directions.
std::int32_t utl_ScrambleDecode(const char* text, std::int32_t length, std::uint8_t* output,
                                std::int32_t* outLength, std::int32_t capacity) {
  if (text == nullptr || output == nullptr || outLength == nullptr) return tarndm::kScrNullArgument;
  if (length <= 0 || capacity <= 0) return tarndm::kScrBadLength;
  const std::int32_t workSize = (length / 4 + 1) * 3 + 1;  // every group of four gives at most three bytes
  auto* work = static_cast<std::uint8_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(workSize)));
  if (work == nullptr) return -10;
  std::int32_t decoded = 0;
  std::int32_t r = tarndm::scr_Base64Decode(text, length, work, &decoded, workSize);
  if (r == tarndm::kScrOk) {
    // Text that decodes to no bytes counts as success with length 0, and the scrambler is not
    // called.
    if (decoded == 0) {
      *outLength = 0;
    } else {
      r = tarndm::scr_XorScramble(work, decoded, output, outLength, capacity);
    }
  }
  GlobalFree(work);
  return r;
}

// Mode 1 encodes and any other mode decodes. Both go through ANSI: the wide text is narrowed,
// coded and widened again into a new string that the caller owns. Null or empty text returns 0
// before *out is touched; later failures leave *out null.
int utl_CodeStoredString(int mode, LPCWSTR text, WCHAR** out) {
  if (text == nullptr || text[0] == 0 || out == nullptr) return 0;
  *out = nullptr;
  char* ansi = nullptr;
  int ansiLength = 0;
  if (!utl_WideToMultiByteAlloc(text, &ansi, &ansiLength, CP_ACP) || ansiLength <= 0) {
    utl_GlobalFreeIfSet(ansi);
    return 0;
  }
  int result = 0;
  if (mode == 1) {
    const std::int32_t size = utl_Base64EncodedSize(ansiLength);
    auto* coded = size > 0 ? static_cast<char*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(size))) : nullptr;
    std::int32_t written = 0;
    // Offering one byte less than was allocated keeps room for the NUL at coded[written].
    if (coded != nullptr &&
        utl_ScrambleEncode(reinterpret_cast<const std::uint8_t*>(ansi), ansiLength, coded, &written, size - 1) ==
            tarndm::kScrOk) {
      coded[written] = 0;
      int count = 0;
      result = utl_MultiByteToWideAlloc(coded, out, &count, CP_ACP);
    }
    utl_GlobalFreeIfSet(coded);
  } else {
    // Four characters give three bytes: 8 characters make size 7, a buffer of 10 and an offered
    // capacity of 9, which leaves the last byte for the NUL.
    const std::int32_t size = ansiLength / 4 * 3 + 1;
    auto* plain = static_cast<char*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(size) + 3));
    std::int32_t written = 0;
    if (plain != nullptr && utl_ScrambleDecode(ansi, ansiLength, reinterpret_cast<std::uint8_t*>(plain), &written,
                                               size + 2) == tarndm::kScrOk && written < size + 3) {
      plain[written] = 0;
      int count = 0;
      result = utl_MultiByteToWideAlloc(plain, out, &count, CP_ACP);
    }
    utl_GlobalFreeIfSet(plain);
  }
  GlobalFree(ansi);
  if (!result) *out = nullptr;
  return result;
}

// The return value tells whether the check could be made, not its result: it is 0 only for null
// arguments. A model without the feature gives 1 with *present at 0, and COM is not started for
// it.
int utl_CheckComComponent(DddFile* model, int* present) {
  if (present != nullptr) *present = 0;
  if (model == nullptr || present == nullptr) return 0;
  constexpr DWORD kProbeFeature = FeatureBit(43);
  if (!utl_HasModelFeature(model, kProbeFeature)) return 1;
  const HRESULT init = CoInitialize(nullptr);
  void* object = nullptr;
  if (SUCCEEDED(CoCreateInstance(tarncore::kProbeComponentClass, nullptr,
                                 CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                 tarncore::kProbeComponentInterface, &object)) &&
      object != nullptr) {
    static_cast<IUnknown*>(object)->Release();
    *present = 1;
  }
  // Each successful CoInitialize needs its CoUninitialize, also when COM was already running on
  // this thread. A failed one must not be balanced, though the probe above is still tried, since
  // the thread may already be in another apartment.
  if (SUCCEEDED(init)) CoUninitialize();
  return 1;
}
