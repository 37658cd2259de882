// The stamp (watermark) store of one user and print queue: REG_BINARY values
// under HKEY_CURRENT_USER\<per-user key>\Stamps, one per stamp, named by the
// stamp's name and holding its 832-byte definition; "Stamps\Others" holds
// the store's version. The first use copies the model's template key
// (HKEY_LOCAL_MACHINE\<model section 30>Stamps) or, without one, writes the
// six built-in stamps. A value that is not REG_BINARY of exactly 832 bytes
// is not a stamp.
#pragma once

#include <cstdint>

#include "tarndm/dma_api.h"
#include "tarnplat/windows.h"

struct DddContext;

namespace tarnstore {

// The stored form of a stamp: the settings record followed by setting 1856
// and the bitmap file path (empty for a text stamp).
struct StampDefinition {
  StampRecord record;     // 0: name (setting 297), text (299), ..., font (304) at 216
  WORD setting0740;       // 308: setting 1856
  WCHAR bitmapPath[261];  // 310: setting 1857
};
static_assert(sizeof(StampDefinition) == 832 && offsetof(StampDefinition, setting0740) == 308 &&
                  offsetof(StampDefinition, bitmapPath) == 310,
              "StampDefinition layout");

inline constexpr DWORD kStampDefinitionSize = sizeof(StampDefinition);
inline constexpr int kStampNameChars = 33;
inline constexpr int kStampTextChars = 65;
inline constexpr int kMaxStamps = 32;
inline constexpr int kBuiltinStampCount = 6;

// Result codes of the stamp operations.
enum StampResult : int {
  kStmDone = 1,
  kStmNameInUse = 2,
  kStmBuiltinName = 3,
  kStmStoreFull = 4,
  kStmNotStored = 6,        // comparison: no stored stamp of that name
  kStmDiffers = 7,          // comparison
  kStmNoStore = 8,          // the store cannot be opened or created, or no path
  kStmEnumFailed = 9,
  kStmWriteFailed = 10,
  kStmDeleteFailed = 11,
  kStmBufferTooSmall = 12,
  kStmTextStampNameInUse = 15,  // name check kind 1: a stored text stamp has the name
  kStmBitmapNameInUse = 16,     // name check kind 2: a stored bitmap stamp has the name
  kStmBuiltinTextName = 17,     // name check kind 1: a built-in name
  kStmNotFound = 99,            // also a bad argument
};

// Kinds of stm_CheckStampName.
enum StampCheckKind : int { kStampCheckNew = 0, kStampCheckText = 1, kStampCheckBitmap = 2 };

// One font row of the built-in table; fields given as a string ID are read
// from the resource file as decimal numbers.
struct StampFontRow {
  UINT heightId;
  LONG width;
  UINT escapementId;
  UINT orientationId;
  LONG weight;
  BYTE italic, underline, strikeOut;
  UINT charSetId;
  BYTE outPrecision, clipPrecision, quality, pitchAndFamily;
  UINT faceId;
};

// One row of the built-in table.
struct StampRow {
  UINT nameId;
  UINT textId;
  DWORD setting012D;  // 301
  BYTE setting012C;   // 300
  DWORD bit0507;      // 1287
  BYTE setting012E;   // 302
  WORD setting012F;   // 303
  DWORD bit0508;      // 1288
  StampFontRow font;
  WORD setting0740;  // 1856
};

// Row 0 is the default row (a stamp without a name); rows 1-6 the built-ins.
const StampRow& BuiltinStampRow(int row);

inline constexpr const WCHAR* kStampVersionValue = u"Stamp Version";
inline constexpr const WCHAR* kUndefinedText = u"Undefined";

}  // namespace tarnstore

int stm_OpenStore(HKEY* key, HANDLE printer, DddContext* ctx);
int stm_CreateStore(HKEY* key, HANDLE printer, DddContext* ctx);
int stm_CountStamps(HANDLE printer, int* count, DddContext* ctx);
int stm_ReadStamp(HANDLE printer, LPCWSTR name, tarnstore::StampDefinition* out, bool builtinsOnly,
                  DddContext* ctx);
// Double-NUL list of at most 32 names; *byteSize is the buffer's size on
// entry and the size the list needs on return. Without a store, the
// built-in names.
int stm_ListStampNames(HANDLE printer, WCHAR* buffer, int* count, DWORD* byteSize, DddContext* ctx);
int stm_ListBuiltinNames(WCHAR* buffer, int* count, DWORD* byteSize);
int stm_UserStampExists(HANDLE printer, LPCWSTR name, DddContext* ctx);
int stm_DeleteStamp(HANDLE printer, LPCWSTR name, DddContext* ctx);
int stm_CheckStampName(HANDLE printer, LPCWSTR name, DddContext* ctx, int kind);
int stm_SaveStamp(HANDLE printer, const tarnstore::StampDefinition* definition, DddContext* ctx);
int stm_CompareWithStored(HANDLE printer, const tarnstore::StampDefinition* definition, DddContext* ctx);
bool stm_IsBuiltinName(LPCWSTR name);
// A new GlobalAlloc path of the template key "Stamps" (0) or "Stamps\Others" (1).
int stm_GetTemplateKeyPath(int selector, DddContext* ctx, WCHAR** path);
// Fills the definition from a row of the built-in table (0 default, 1-6); 0
// for another row.
int stm_LoadBuiltinStamp(tarnstore::StampDefinition* out, int row);
int stm_LoadFontSpec(LOGFONTW* out, const tarnstore::StampFontRow& row);
int stm_LoadDefaultFontSpec(LOGFONTW* out);
